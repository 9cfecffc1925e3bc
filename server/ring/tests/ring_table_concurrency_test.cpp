// Model: a few tables live in RingGameList. One controller thread starts
// them, closes them now or after the hand, deletes some and creates them
// again under the same name, while reader threads look tables up as the
// sessions do and read every cached packet and seat query, and writer
// threads queue commands. Properties: no data race (this file also runs
// under ThreadSanitizer), no use of a freed table, every table thread ends,
// and a table's status is always one of the six values. Two tables have
// players, so hands are being dealt (blinds, cards, packets) meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/blocking_check.h"
#include "server/core/dv_object_list.h"
#include "server/core/tests/support/thread_wakes.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"

class RingTableConcurrency : public RingFixture {
 protected:
  // Whether done() holds within a generous deadline, looked at every ms.
  template <class TDone>
  static bool WaitFor(TDone&& done) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(10);
    while (!done() && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    return done();
  }
  // Stops a started table when the test ends, whatever it found, and waits
  // past its thread's last touch of the table (the hold it lets go after
  // reporting its end), which the count of running table threads shows.
  struct TStopAtEnd {
    RingTableConcurrency& Test;
    TRingGame& Game;
    ~TStopAtEnd() {
      Game.StopGameNow("test");
      Test.WaitThreadEnded(Game);
      WaitRingGamesClosed(5000);
    }
  };
};

namespace {
TRingGame* NewTable(const std::string& id) {
  auto* g = new TRingGame(id, "");
  g->SetSeats(6);
  g->Seat[1].Player = "Ann" + id;
  g->Seat[1].Status = ssSitOut;
  g->Seat[1].IP = "10.0.0.1";
  g->Seat[1].Chips = WholeMoney(10);
  // Two tables have two players each, so the hand engine deals there while
  // the readers read.
  if (id == "T0" || id == "T1") {
    g->Seat[1].Status = ssPlaying;
    g->Seat[1].Chips = WholeMoney(500);
    g->Seat[3].Player = "Bob" + id;
    g->Seat[3].Status = ssPlaying;
    g->Seat[3].Chips = WholeMoney(500);
  }
  g->UpdatePackets();
  return g;
}
}  // namespace

TEST_F(RingTableConcurrency, StartStopDeleteWhileReadersAndQueuersRun) {
  const std::vector<std::string> ids = {"T0", "T1", "T2", "T3"};
  for (const auto& id : ids) ASSERT_TRUE(RingGameList().AddKeyObject(id, NewTable(id)));
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, queued{0};

  auto reader = [&](unsigned seed) {
    std::mt19937 rnd(seed);
    while (!stop) {
      auto g = RingGameList().GetKeyObject<TRingTableIntf>(ids[rnd() % ids.size()]);
      if (!g) continue;
      size_t n = g->GetTablePacket().size() + g->GetLobbyPacket(static_cast<int>(rnd() % 6)).size() +
                 g->GetPlayerPacket().size() + g->GetWaitPacket().size() + g->GetBalancePacket().size() +
                 g->GetInfoPacket(0).size() + g->GetStakesBanner().size() + g->GetHandNumber().size();
      int st = g->GameStatus();
      EXPECT_TRUE(st >= rsClosed && st <= rsWaiting);
      n += static_cast<size_t>(g->Players() + g->PlayerToSeat("AnnT1") + g->WaitPosition("x") + g->FullTable() +
                               g->IsDupeIP("10.0.0.1") + g->IsPlayerStraddled("AnnT2"));
      if (n > 0) ++reads;
    }
  };
  auto queuer = [&](unsigned seed) {
    std::mt19937 rnd(seed);
    while (!stop) {
      auto g = RingGameList().GetKeyObject<TRingTableIntf>(ids[rnd() % ids.size()]);
      if (!g) continue;
      g->QueueAdd("Command=Nothing|Player=P" + std::to_string(rnd() % 100));
      ++queued;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 3; ++i) threads.emplace_back(reader, i + 1);
  for (unsigned i = 0; i < 2; ++i) threads.emplace_back(queuer, i + 10);

  std::mt19937 rnd(99);
  // At least 1.5 s and 60 cycles: a loaded machine (under ThreadSanitizer)
  // ran only 21 in the 1.5 s; the last bound is a generous deadline.
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::milliseconds(1500), last = start + std::chrono::seconds(60);
  int cycles = 0;
  while ((std::chrono::steady_clock::now() < until || cycles < 60) && std::chrono::steady_clock::now() < last) {
    const std::string& id = ids[rnd() % ids.size()];
    switch (rnd() % 5) {
      case 0:
      case 1:
        if (auto g = RingGameList().GetKeyObject<TRingGame>(id)) g->StartGame("ctl");
        break;
      case 2:
        if (auto g = RingGameList().GetKeyObject<TRingGame>(id)) g->StopGameNow("ctl");
        break;
      case 3:
        if (auto g = RingGameList().GetKeyObject<TRingGame>(id)) g->StopGameAfterHand("ctl");
        break;
      case 4:
        // Delete (the running thread keeps its hold) and create again.
        if (auto g = RingGameList().GetKeyObject<TRingGame>(id)) {
          g->StopGameNow("ctl");
          RingGameList().RemoveKey(id);
        }
        if (!RingGameList().IsObject(id)) {
          TRingGame* fresh = NewTable(id);
          if (!RingGameList().AddKeyObject(id, fresh)) delete fresh;
        }
        break;
    }
    ++cycles;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const auto& id : ids)
    if (auto g = RingGameList().GetKeyObject<TRingGame>(id)) g->StopGameNow("end");
  stop = true;
  for (auto& t : threads) t.join();
  WaitRingGamesClosed(10000);
  EXPECT_EQ(RunningRingThreads(), 0);
  EXPECT_GT(cycles, 50);
  EXPECT_GT(reads.load(), 0);
  EXPECT_GT(queued.load(), 0);
}

// The hand's quiet wait steps sleep through the 10 ms passes only while
// nothing can change them: a command queued from another thread ends the
// step, and the step after a pass that executed a command is a plain one.
// The bounds are far apart (a signal or 10 ms against a 30 s step), so a
// loaded machine does not decide the result.
TEST_F(RingTableConcurrency, AQuietWaitStepEndsAtACommandAndTheStepAfterACommandIsShort) {
  using namespace std::chrono;
  TRingGame g("Q1", "");
  g.SetSeats(6);
  g.ProcessQueue();
  g.WaitStep(1);  // takes any signal left from setting the table up
  std::thread queuer([&g] {
    std::this_thread::sleep_for(milliseconds(50));
    g.QueueAdd("Command=Nothing|Player=P1");
  });
  auto t0 = steady_clock::now();
  g.WaitStep(30000);
  const auto quiet = steady_clock::now() - t0;
  queuer.join();
  EXPECT_LT(quiet, seconds(15));
  EXPECT_EQ(g.QueueCount(), 1);
  g.ProcessQueue();  // executes the command
  EXPECT_EQ(g.QueueCount(), 0);
  t0 = steady_clock::now();
  g.WaitStep(30000);
  EXPECT_LT(steady_clock::now() - t0, seconds(15));
}

// A table with a player and no hand to deal (he waits for a second one) has
// nothing due: its thread sleeps through its passes (stepping every 10 ms, it
// would sleep a hundred times a second, and passing every 125 ms still sixteen
// times), and a command and a stop still reach it. The bounds are far apart,
// so a loaded machine does not decide the result.
TEST_F(RingTableConcurrency, ATableWithNothingDueSleepsUntilACommandOrAStop) {
  using namespace std::chrono;
  TRingGame g("N1", "");
  g.SetSeats(6);
  g.Seat[1].Player = "Ann";
  g.Seat[1].Status = ssPlaying;
  g.Seat[1].Chips = WholeMoney(500);
  g.UpdatePackets();
  g.StartGame("test");
  TStopAtEnd atEnd{*this, g};
  const auto sleeps = [] { return testsupport::ThreadSleeps("DV_Ring (N1)"); };
  const auto until = steady_clock::now() + seconds(10);
  while (sleeps() < 0 && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
  std::this_thread::sleep_for(milliseconds(500));  // past the start's first steps
  ASSERT_GE(sleeps(), 0);
  EXPECT_LT(testsupport::SleepsPerWindow("DV_Ring (N1)", seconds(2)), 20);

  g.QueueAdd("Command=SeatRequest|Player=Bob|Seat=2");
  auto t0 = steady_clock::now();
  while (g.Players() < 2 && steady_clock::now() - t0 < seconds(15)) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(g.Players(), 2);  // the reservation counts
  g.StopGameNow("test");
  EXPECT_TRUE(WaitThreadEnded(g, 15000));
}

// The table packet is built when read. A reader on another thread gets the
// table as its own thread left it: the thread builds it at its next step,
// woken by the read even at an idle table, and several readers at once all
// get a packet while the seats keep changing.
TEST_F(RingTableConcurrency, PacketReadFromAnotherThreadShowsTheTablesChanges) {
  using namespace std::chrono;
  auto players = [](const std::string& packet) {
    const std::string line = TStringList(packet).Values("Player");
    return line;
  };
  TRingGame g("P1", "");
  g.SetSeats(6);
  g.StartGame("test");
  TStopAtEnd atEnd{*this, g};  // the thread ends before the table
  for (int s = 1; s <= 3; ++s) {
    const std::string name = "Cy" + std::to_string(s);
    g.QueueAdd("Command=SeatRequest|Player=" + name + "|Seat=" + std::to_string(s));
    ASSERT_TRUE(WaitFor([&] { return g.Players() == s; }));  // the published seat view (a reservation counts)
    EXPECT_NE(players(g.GetTablePacket()).find("\"" + name + "\""), std::string::npos) << g.GetTablePacket();
  }
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        EXPECT_NE(g.GetTablePacket().find("Seats=6"), std::string::npos);
        ++reads;
      }
    });
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Di" + std::to_string(i);
    g.QueueAdd("Command=SeatRequest|Player=" + name + "|Seat=" + std::to_string(4 + i % 3));
    ASSERT_TRUE(WaitFor([&] { return g.Players() == 4; }));
    EXPECT_NE(players(g.GetTablePacket()).find("\"" + name + "\""), std::string::npos);
    g.QueueAdd("Command=UnseatPlayer|Player=" + name);
    ASSERT_TRUE(WaitFor([&] { return g.Players() == 3; }));
    EXPECT_EQ(players(g.GetTablePacket()).find("\"" + name + "\""), std::string::npos);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_GT(reads.load(), 0);
  g.StopGameNow("test");
  ASSERT_TRUE(WaitThreadEnded(g));
  WaitRingGamesClosed(5000);
  // With the thread ended a read builds in place.
  EXPECT_EQ(players(g.GetTablePacket()).find("Cy1"), std::string::npos);
}

// A console or API edit of a running table saves its settings and rebuilds
// its packets from the admin's own thread while the table thread seats and
// unseats players. The seats belong to the table thread: the edit must not
// read them behind its back (the seat packets are built by the table's
// thread), and the table still shows its own seats, not a view the edit
// published from an older state.
TEST_F(RingTableConcurrency, AnEditRebuildsThePacketsOfARunningTableWithoutTouchingItsSeats) {
  using namespace std::chrono;
  TRingGame g("E1", "");
  g.SetSeats(6);
  g.StartGame("test");
  TStopAtEnd atEnd{*this, g};
  std::atomic<bool> stop{false};
  std::atomic<long> edits{0};
  std::thread editor([&] {
    while (!stop) {
      g.SetSeats(6);
      g.UpdatePackets();
      ++edits;
      std::this_thread::sleep_for(microseconds(200));
    }
  });
  bool seated = true;
  for (int i = 0; i < 15 && seated; ++i) {
    const std::string name = "Ed" + std::to_string(i);
    g.QueueAdd("Command=SeatRequest|Player=" + name + "|Seat=" + std::to_string(1 + i % 6));
    seated = WaitFor([&] { return g.Players() == 1; });
    EXPECT_TRUE(seated) << name << " seated";
    g.QueueAdd("Command=UnseatPlayer|Player=" + name);
    seated = seated && WaitFor([&] { return g.Players() == 0; });
    EXPECT_TRUE(seated) << name << " unseated";
  }
  g.QueueAdd("Command=SeatRequest|Player=Fay|Seat=4");
  EXPECT_TRUE(WaitFor([&] { return g.Players() == 1; }));
  stop = true;
  editor.join();
  EXPECT_GT(edits.load(), 0);
  // One more edit: the player packet the table's thread builds for it.
  g.UpdatePackets();
  EXPECT_TRUE(WaitFor([&] { return TStringList(g.GetPlayerPacket()).Values("Count") == "1"; })) << g.GetPlayerPacket();
  EXPECT_EQ(TStringList(g.GetTablePacket()).Values("Player"), "[\"\",\"\",\"\",\"Fay\",\"\",\"\"]");
}

// A reader that must never wait (an event loop opening the table for a
// player) asks for the packet and goes on at once; the table's own thread
// builds it and hands it over. Asked with Await instead, the check of a
// debug build would abort here.
TEST_F(RingTableConcurrency, AReaderThatMustNotWaitGetsThePacketFromTheTablesThread) {
  using namespace std::chrono;
  TRingGame g("W1", "");
  g.SetSeats(6);
  g.StartGame("test");
  TStopAtEnd atEnd{*this, g};
  const auto until = steady_clock::now() + seconds(10);
  while (testsupport::ThreadSleeps("DV_Ring (W1)") < 0 && steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(1));
  g.SetTablePacket();  // marked, and nobody watches: built when read
  std::mutex mu;
  std::thread::id builtOn;
  std::string lines;
  std::thread::id loopId;
  std::thread loop([&] {
    MarkThreadNeverWaits();
    loopId = std::this_thread::get_id();
    g.WhenTablePacketReady([&](const std::string& Lines) {
      std::lock_guard lock(mu);
      builtOn = std::this_thread::get_id();
      lines = Lines;
    });
  });
  loop.join();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mu);
    return !lines.empty();
  }));
  std::lock_guard lock(mu);
  EXPECT_NE(builtOn, loopId);
  EXPECT_NE(lines.find("Seats=6"), std::string::npos) << lines;
}
