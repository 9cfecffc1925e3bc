// Test fixture for the game server's start and stop: fills the hooks with
// recorders and a valid site name, and clears everything again afterwards
// (the hooks, and the ring-game and tournament lists a test filled).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class GameServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Names of the hooks called, in order.
  std::vector<std::string> Calls();
  bool Called(const std::string& Name);

  std::mutex mu_;
  std::vector<std::string> calls_;
  // Set while the server is marked running by the hooks' view: a session
  // clear during that time is a fault.
  std::atomic<bool> sessionsLive_{false};
  std::atomic<int> clearsWhileLive_{0};
};
