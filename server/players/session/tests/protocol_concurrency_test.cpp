// Model: two players send each other chips at the same time from eight
// connection threads (four sessions each), every transfer through the real
// Transfer handler. Each transfer takes the amount from the sender before it
// credits the recipient, under the paired money move, so however the
// threads interleave no balance goes below zero and players' plus house
// balances never change. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/tests/support/protocol_fixture.h"

namespace {

// The world calls a transfer makes (the recipient's session and message),
// safe from several threads.
class TSharedWorld : public TFakeWorld {
 public:
  std::shared_ptr<TSessionPort> PlayerSession(const std::string&, const std::string&) override { return nullptr; }
  void SendPlayerMessage(const std::string&, const std::string&, const std::string&) override {
    std::lock_guard g(mu);
    ++messages;
  }
  std::mutex mu;
  int messages = 0;
};

}  // namespace

class ProtocolConcurrency : public ProtocolFixture {};

TEST_F(ProtocolConcurrency, RacingTransfersKeepEveryBalanceWhole) {
  auto world = std::make_shared<TSharedWorld>();
  SetProtocolWorld(world);
  Setting::AllowTransfers.SetbValue(true);
  MakeAccount("Bob", "secret", WholeMoney(100));
  MakeAccount("Ann", "secret", WholeMoney(100));
  const TMoney total = MoneyTotal();

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      TFakeSession s("0000000" + std::to_string(t));
      s.player = t % 2 ? "Bob" : "Ann";
      const std::string to = t % 2 ? "Ann" : "Bob";
      for (int i = 0; i < 200; ++i) {
        TStringList p;
        p.AddPair("Response", "Transfer");
        p.AddPair("ID", s.id);
        p.AddPair("PNum", std::to_string(i + 2));
        p.AddPair("Action", "Finish");
        p.AddPair("Recipient", to);
        p.AddPair("Amount", std::to_string(7 + (i % 5) * 3));
        ProcessPacket(s, p, true);
      }
    });
  }
  for (auto& th : threads) th.join();
  auto bob = AccountList.GetKeyObject<TAccountData>("Bob");
  auto ann = AccountList.GetKeyObject<TAccountData>("Ann");
  EXPECT_GE(bob->Balance(), 0);
  EXPECT_GE(ann->Balance(), 0);
  EXPECT_EQ(bob->Balance() + ann->Balance(), WholeMoney(200));
  bob.Release();
  ann.Release();
  EXPECT_EQ(MoneyTotal(), total);
  EXPECT_GT(world->messages, 0);
}
