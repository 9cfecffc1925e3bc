// The fixture of the protocol handler tests: every setting at its default,
// a manual clock (so the handlers' one-second waits cost nothing), the fake
// world registered, a session double, and accounts made in memory.
#pragma once

#include <memory>
#include <string>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/session/tests/support/protocol_doubles.h"
#include "shared/string_list.h"

class ProtocolFixture : public AccountsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A listed account with password Password and the balances given (booked
  // against the house Master balances, as the console books them).
  void MakeAccount(const std::string& Name, const std::string& Password = "secret", TMoney Balance = 0,
                   TMoney Balance2 = 0);
  // A client message from its pairs; ID and PNum are filled in unless given.
  TStringList Msg(std::initializer_list<std::pair<std::string, std::string>> Pairs);
  // Runs the message through the dispatcher on the session's own connection.
  bool Send(std::initializer_list<std::pair<std::string, std::string>> Pairs);
  // Session, LoginRequest and Login for Name (the client's hash exchange).
  void LogIn(const std::string& Name, const std::string& Password = "secret");
  // The inner hash a client sends for Name's stored salt.
  std::string InnerHash(const std::string& Name, const std::string& Password);
  // Players' plus house Master balances, primary currency.
  TMoney MoneyTotal() const;

  TManualClock clock_{1'000'000};
  std::unique_ptr<TScopedClock> scoped_;
  std::shared_ptr<TFakeWorld> world_;
  std::shared_ptr<TFakeSession> session_;
  int64_t pnum_ = 1;
};
