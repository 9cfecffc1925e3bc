// Shared pieces of the ring-table tests: a sender that records what a table
// sends, and a fixture with a temporary data folder, recorded console
// pushes, the file settings on, and an empty RingGameList afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/tests/support/log_test_support.h"
#include "server/ring/ring_sends.h"

class TRingGame;

class RecordingSends : public TRingSends {
 public:
  void SendTable(const std::string& GameID, bool Closed) override;
  void SendChat(const std::string& GameID, bool System, const TLangTexts& Text) override;
  void SendTablesWaitingRemove(const std::string& Player, const std::string& GameID) override;
  void SendTablesSittingRemove(const std::string& Player, const std::string& GameID) override;
  void SendPlayerInfo(const std::string& GameID) override;
  void SendWaiting(const std::string& GameID, const std::string& Packet) override;
  void SendPlayerPacket(const std::string& Player, const std::string& Packet) override;
  bool PlayerPacketsReachAnybody() const override { return true; }  // every packet is recorded
  void UpdateRingGame(const std::string& GameID) override;
  void RefreshRingGameList() override;

  // Every send as one line: "Table R1 Closed=Yes", "Chat R1 System Hand cancelled", ...
  std::vector<std::string> Lines() const;
  bool Has(const std::string& Line) const;

 private:
  void Add(std::string Line);
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

// The seat tests' table, closed: primary currency, 6 seats, smallest chip 1,
// buy-ins from 40 to 200 (100 by default), its hand's chip as StartGame
// sets it.
std::unique_ptr<TRingGame> NewBuyInTable(const std::string& ID = "R1");
// A new account Name with Balance on its primary balance, saved (queued to
// Accounts.db when it is open) and in AccountList.
void NewRingAccount(const std::string& Name, const std::string& Balance = "1000");

class RingFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Error / event lines pushed to the consoles that contain Part.
  int ErrorsWith(const std::string& Part) const;
  int EventsWith(const std::string& Part) const;
  // Waits (bounded) until the table's thread has ended.
  bool WaitThreadEnded(TRingGame& Game, int TimeoutMs = 5000);

  std::unique_ptr<dvtest::TempDir> dir_;
  std::string folder_;  // ends in '/'
  std::shared_ptr<RecordingSends> sends_;
  std::unique_ptr<dvtest::PushGuard> push_;
};
