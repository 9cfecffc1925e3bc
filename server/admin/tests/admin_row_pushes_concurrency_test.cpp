// The grid and list pushes racing their snapshots, run under
// ThreadSanitizer.
//
// Model, per area (ring games, tournaments, blacklist, e-mail lists): a
// writer thread changes the pushed object under its own lock (a table's and
// a tournament's status, an entry's note, a list's addresses); a pusher
// thread plays the GUI pass and the commands, pushing the object's row again
// and again; three consoles re-send the area's init command from their own
// threads while a reader per console drains its queue. It shows no data race
// and no deadlock within a bound, and on every console no row arrives before
// the area's first snapshot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <cstdlib>
#include <vector>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/core/dv_object_list.h"
#include "server/players/accounts/account_data.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tournament.h"
#include "shared/json_text.h"

namespace {

class RowPushRace : public RingFixture {};

TEST_F(RowPushRace, NoRowBeforeItsSnapshot) {
  ASSERT_TRUE(RingGameList().AddKeyObject("T", new TRingGame("T", "Administrator")));
  ASSERT_TRUE(TournamentList().AddKeyObject("T", new TTournament("T", "Administrator")));
  ASSERT_TRUE(BlacklistEntries.AddKeyObject("BL1", new TBlacklistData("BL1", "", "Ann", "", "", "Any", "")));
  ASSERT_TRUE(EMailLists.AddKeyObject("News", new TEMailData("News", "a@x")));
  struct Area {
    const char* init;
    const char* update;
    std::function<void(int)> change;
    std::function<void()> push;
  };
  const Area areas[] = {
      {"RingGamesInit", "RingGamesUpdate",
       [](int i) { RingGameList().GetKeyObject<TRingGame>("T")->SetGameStatus(i % 2 ? rsPaused : rsClosed); },
       [] { AdminPush::RingGamesUpdate("T", "Ref"); }},
      {"TournamentsInit", "TournamentsUpdate",
       [](int i) { TournamentList().GetKeyObject<TTournament>("T")->SetGameStatus(i % 2 ? tsPaused : tsClosed); },
       [] { AdminPush::TournamentsUpdate("T", "Ref"); }},
      {"BlacklistInit", "BlacklistUpdate",
       [](int i) { BlacklistEntries.GetKeyObject<TBlacklistData>("BL1")->SetNote(std::to_string(i)); },
       [] { AdminPush::BlacklistUpdate("BL1", "Ref"); }},
      {"EMailListsInit", "EMailListsUpdate",
       [](int i) { EMailLists.GetKeyObject<TEMailData>("News")->SetEList("a" + std::to_string(i) + "@x"); },
       [] { AdminPush::EMailListsUpdate("News", "Ref"); }},
  };
  constexpr int kConsoles = 3, kRounds = 150;
  for (const Area& area : areas) {
    std::vector<std::string> ids;
    for (int c = 0; c < kConsoles; ++c) {
      ids.push_back("A-0000D00" + std::to_string(c));
      AdminSessions().AddKeyObject(ids.back(), new TAdminSession(nullptr, ids.back(), "127.0.0.1", ""));
      AdminSessions().GetKeyObject<TAdminSession>(ids.back())->SetUserName("Administrator");
    }
    std::atomic<bool> stop{false};
    std::atomic<int> violations{0}, rows{0};
    std::vector<std::thread> workers, readers;
    workers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) area.change(i);
    });
    workers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) area.push();
    });
    const TAdminCommandRow* init = FindAdminCommand(area.init);
    ASSERT_NE(init, nullptr);
    for (const std::string& id : ids) {
      workers.emplace_back([&, id] {
        auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
        for (int n = 0; n < 10; ++n) ((*s).*(init->Method))(TStringList());
      });
      readers.emplace_back([&, id] {
        auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
        bool snapshotSeen = false;
        while (!stop.load() || s->QueueCount() > 0) {
          TSharedText t = s->ReleasePacket();
          if (!t) {
            std::this_thread::yield();
            continue;
          }
          if (t->find(area.init) != std::string::npos) snapshotSeen = true;
          if (t->find(area.update) == std::string::npos) continue;
          ++rows;
          if (!snapshotSeen) ++violations;
        }
      });
    }
    for (auto& t : workers) t.join();
    area.push();  // after every init: reaches every console
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(violations.load(), 0) << area.update;
    EXPECT_GE(rows.load(), kConsoles) << area.update;
    for (const std::string& id : ids) AdminSessions().RemoveKey(id);
  }
  TournamentList().Clear(true);
  BlacklistEntries.RemoveKey("BL1");
  EMailLists.RemoveKey("News");
}

}  // namespace

namespace {

// Model: one thread logs while holding an account's lock, another while
// holding a tournament's; the tournament's notice copies its player list
// under its lock, releases it and pushes to the consoles viewing it (the
// list carries a rising number); a GUI pass pushes the account's and the
// tournament's rows (each row read under its object's lock); three consoles
// re-send the log, account and tournament inits and open the tournament's
// view, while a reader per console drains its queue. A watchdog ends the
// run as a failure if it does not finish within a generous bound (a
// deadlock). On every console no push of an area arrives before that
// area's snapshot, and the notices' lists arrive in their order.
TEST_F(RowPushRace, PushesFromUnderObjectLocksNeverPassASnapshot) {
  auto* ann = new TAccountData("Ann");
  ann->SetCreator("Administrator");
  ASSERT_TRUE(AccountList.AddKeyObject("Ann", ann));
  ASSERT_TRUE(TournamentList().AddKeyObject("T", new TTournament("T", "Administrator")));
  constexpr int kConsoles = 3, kRounds = 200;
  std::vector<std::string> ids;
  for (int c = 0; c < kConsoles; ++c) {
    ids.push_back("A-0000E00" + std::to_string(c));
    AdminSessions().AddKeyObject(ids.back(), new TAdminSession(nullptr, ids.back(), "127.0.0.1", ""));
    AdminSessions().GetKeyObject<TAdminSession>(ids.back())->SetUserName("Administrator");
  }
  std::atomic<bool> finished{false}, stop{false};
  std::thread watchdog([&finished] {
    for (int i = 0; i < 1200 && !finished.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!finished.load()) {
      ADD_FAILURE() << "no end within 120 s: a deadlock";
      std::abort();
    }
  });
  std::atomic<int> violations{0}, lists{0}, consolesDone{0};
  std::atomic<int> pushed[3] = {};
  std::vector<std::thread> workers, readers;
  // Every pusher goes on until the consoles are done, then pushes once more:
  // a slow machine (or ThreadSanitizer) may finish a fixed count of rounds
  // before any console has its snapshot, and the test wants pushes after one.
  auto untilConsolesDone = [&consolesDone](auto Push) {
    int i = 0;
    while (i < kRounds || consolesDone.load() < kConsoles) Push(i++);
    Push(i);
  };
  workers.emplace_back([untilConsolesDone] {
    untilConsolesDone([](int i) {
      auto a = AccountList.GetKeyObject<TAccountData>("Ann");
      AdminPush::EventLogAdd("account " + std::to_string(i));
    });
  });
  workers.emplace_back([untilConsolesDone] {
    untilConsolesDone([](int i) {
      auto t = TournamentList().GetKeyObject<TTournament>("T");
      AdminPush::ErrorLogAdd("tournament " + std::to_string(i));
    });
  });
  workers.emplace_back([&consolesDone] {  // the tournament's notice, until the consoles are done
    for (int i = 1; i <= kRounds || consolesDone.load() < kConsoles; ++i) {
      TStringList lines;
      {
        auto t = TournamentList().GetKeyObject<TTournament>("T");
        lines.Add("Count=1");
        lines.Add("Player1=P" + std::to_string(i));
      }
      AdminPush::TournamentsPlaying("T", lines);
    }
  });
  workers.emplace_back([untilConsolesDone] {  // the GUI pass
    untilConsolesDone([](int) {
      AdminPush::AccountsUpdate("Ann", "Ref");
      AdminPush::TournamentsUpdate("T", "Ref");
    });
  });
  struct Area {
    const char* init;
    const char* push;
  };
  const Area areas[] = {
      {"EventLogInit", "EventLogAdd"}, {"AccountsInit", "AccountsUpdate"}, {"TournamentsInit", "TournamentsUpdate"}};
  for (const std::string& id : ids) {
    workers.emplace_back([id, &consolesDone] {
      {
        auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
        TStringList view("Action=Open\nTable=T");
        for (int n = 0; n < 10; ++n)
          for (const char* init : {"EventLogInit", "AccountsInit", "TournamentsInit", "TournamentsView"}) {
            const TAdminCommandRow* row = FindAdminCommand(init);
            ((*s).*(row->Method))(std::string(init) == "TournamentsView" ? view : TStringList());
          }
      }
      ++consolesDone;
    });
    readers.emplace_back([&, id] {
      auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
      bool seen[3] = {};
      int lastList = 0;
      while (!stop.load() || s->QueueCount() > 0) {
        TSharedText t = s->ReleasePacket();
        if (!t) {
          std::this_thread::yield();
          continue;
        }
        for (size_t a = 0; a < 3; ++a) {
          const std::string init = std::string("\"Command\":\"") + areas[a].init + "\"";
          const std::string push = std::string("\"Command\":\"") + areas[a].push + "\"";
          if (t->find(init) != std::string::npos) seen[a] = true;
          else if (t->find(push) != std::string::npos && !seen[a]) ++violations;
          else if (t->find(push) != std::string::npos) ++pushed[a];
        }
        const size_t p = t->find("[\"P");
        if (t->find("TournamentsPlaying") != std::string::npos && p != std::string::npos) {
          const int n = std::atoi(t->c_str() + p + 2);
          if (n < lastList) ++violations;
          ++lists;
          lastList = n;
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  stop = true;
  for (auto& t : readers) t.join();
  finished = true;
  watchdog.join();
  EXPECT_EQ(violations.load(), 0);
  for (const auto& n : pushed) EXPECT_GT(n.load(), 0);
  EXPECT_GT(lists.load(), 0);
  for (const std::string& id : ids) AdminSessions().RemoveKey(id);
  TournamentList().Clear(true);
  AccountList.RemoveKey("Ann");
}

}  // namespace
