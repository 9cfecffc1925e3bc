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
#include <vector>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/core/dv_object_list.h"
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
