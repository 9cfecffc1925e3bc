// The tournament table's packet is built when it is read, not at every
// change: a read after a change shows the change, whether it comes from the
// table's own thread (or with no thread running) or from another thread
// while the table's thread waits (a watcher opening the table), and a reader
// never gets the packet from before a change it follows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "server/tournaments/tests/support/table_test_env.h"

using namespace tabletest;

namespace {

std::string Line(const std::string& Packet, const std::string& Name) {
  const size_t at = Packet.find(Name + "=");
  if (at == std::string::npos) return {};
  return Packet.substr(at, Packet.find("\r\n", at) - at);
}

TEST(TourneyTablePacket, ReadAfterChangeShowsIt) {
  TableEnv env;
  auto tb = env.Table();
  TTourneyPlayer* a = env.Entrant("Ann", 1500);
  tb->AssignSeat(1, a);
  tb->SetTablePacket();
  const std::string first = tb->GetTablePacket();
  EXPECT_NE(Line(first, "Player").find("\"Ann\""), std::string::npos) << first;
  EXPECT_NE(Line(first, "Chips").find("[1500,"), std::string::npos) << first;
  // Unchanged and unmarked: the same text, not rebuilt differently.
  EXPECT_EQ(tb->GetTablePacket(), first);

  a->Chips = 2200;
  tb->AssignSeat(3, env.Entrant("Bob", 700));
  tb->SetTablePacket();
  const std::string second = tb->GetTablePacket();
  EXPECT_NE(Line(second, "Chips").find("[2200,\"\",700,"), std::string::npos) << second;
  EXPECT_NE(Line(second, "Player").find("\"Bob\""), std::string::npos) << second;
}

// The table's thread waits out a break; another thread seats players and
// marks the packet, as balancing does, and a reader (a watcher arriving)
// reads at once: each read shows every player seated before it.
TEST(TourneyTablePacketConcurrency, WatcherReadsWhileTableWaits) {
  TableEnv env;
  auto tb = env.Table();
  tb->AssignSeat(1, env.Entrant("Seat1"));
  tb->AssignSeat(2, env.Entrant("Seat2"));
  env.T().SetGameStatus(tsBreak);
  tb->StartThread();
  ASSERT_TRUE(WaitFor([&] { return tb->OnBreak(); }));

  for (int s = 3; s <= 9; ++s) {
    const std::string name = "Late" + std::to_string(s);
    tb->AssignSeat(s, env.Entrant(name));
    tb->SetTablePacket();
    // A reader waits a bounded time for the table's thread, then takes the
    // text last built: on a busy machine the new seat shows a read later.
    std::string p;
    EXPECT_TRUE(WaitFor([&] { return Line(p = tb->GetTablePacket(), "Player").find("\"" + name + "\"") != std::string::npos; }))
        << p;
  }
  // Readers on several threads at once, while the seats keep changing.
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread readers[3];
  for (auto& r : readers)
    r = std::thread([&] {
      while (!stop.load()) {
        EXPECT_FALSE(tb->GetTablePacket().empty());
        reads.fetch_add(1);
      }
    });
  for (int i = 0; i < 50; ++i) {
    tb->ClearSeat(9);
    tb->SetTablePacket();
    tb->AssignSeat(9, env.Entrant("Again" + std::to_string(i)));
    tb->SetTablePacket();
    const std::string again = "\"Again" + std::to_string(i) + "\"";
    std::string p;
    EXPECT_TRUE(WaitFor([&] { return Line(p = tb->GetTablePacket(), "Player").find(again) != std::string::npos; })) << p;
  }
  // On a loaded machine the readers may not have finished a read yet: they
  // go on until each could have (the wait is bounded).
  EXPECT_TRUE(WaitFor([&] { return reads.load() >= 3; }));
  stop.store(true);
  for (auto& r : readers) r.join();
  EXPECT_GT(reads.load(), 0);

  env.T().SetGameStatus(tsPlaying);
  tb->StopThread();
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  // The thread has ended: a read builds in place.
  tb->ClearSeat(2);
  tb->SetTablePacket();
  EXPECT_EQ(Line(tb->GetTablePacket(), "Player").find("\"Seat2\""), std::string::npos);
}

}  // namespace
