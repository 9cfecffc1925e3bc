// The console's grid rows of ring tables and tournaments, and the blacklist
// and e-mail list pushes, over real tables, tournaments, entries and lists:
// each row carries its Values object keyed by the grid's column names, "?"
// where the reader may not read the column, only to readers that pass the
// creator test, and one shared text per distinct rights; "Del" reaches
// everyone; nothing reaches a console before its area's init.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/blacklist_edit.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tournament.h"
#include "shared/json_text.h"

namespace {

// Holds a set of console sessions whose queues the tests read directly, on one thread. Add creates
// a console, Init gives it an area's first snapshot, a push fills its queue and Drain empties it,
// so what Drain returns is exactly what arrived since the last Drain.
class RowPushes : public RingFixture {
 protected:
  // The reference stays valid until TearDown, because held_ keeps a handle to the session. Without
  // Rights the session keeps what it has after SetUserName; a list such as "acctEmail=ReadOnly" is
  // set after the name.
  TAdminSession& Add(const std::string& ID, const std::string& User, const char* Rights = nullptr) {
    AdminSessions().AddKeyObject(ID, new TAdminSession(nullptr, ID, "127.0.0.1", ""));
    ids_.push_back(ID);
    held_.push_back(AdminSessions().GetKeyObject<TAdminSession>(ID));
    TAdminSession& s = *held_.back();
    s.SetUserName(User);
    if (Rights) s.SetRights(TStringList(Rights));
    return s;
  }
  // The handles go first, so that no session is still held here when its key is removed from the
  // list.
  void TearDown() override {
    held_.clear();
    for (const auto& id : ids_) AdminSessions().RemoveKey(id);
    TournamentList().Clear(true);
    RingFixture::TearDown();
  }
  static std::vector<TSharedText> Drain(TAdminSession& S) {
    std::vector<TSharedText> out;
    while (S.QueueCount() > 0) out.push_back(S.ReleasePacket());
    return out;
  }
  // Runs an empty init from start to finish, which opens the area for pushes to this console. The
  // snapshot itself is drained, so later counts see pushed rows only.
  static void Init(TAdminSession& S, TAdminArea Area) {
    TInitScope(S, Area).Finish(TStringList("X=1"));
    Drain(S);
  }
  std::vector<std::string> ids_;
  std::vector<DVHandle<TAdminSession>> held_;
};

// One table of cases per grid: the administrator, a second administrator
// (the same rights: the same text), a clerk who may read only the name
// column and no other creator's rows, and a console without the area's init.
TEST_F(RowPushes, RingAndTournamentRows) {
  // The two pushes share one signature, key then action, so a plain function pointer lets the same
  // cases run over both grids.
  struct Grid {
    TAdminArea area;
    const char* command;
    const char* clerkRights;
    void (*push)(const std::string&, const std::string&);
  };
  const Grid grids[] = {
      {TAdminArea::RingGames, "RingGamesUpdate", "ringGameID=ReadOnly", &AdminPush::RingGamesUpdate},
      {TAdminArea::Tournaments, "TournamentsUpdate", "trnyGameID=ReadOnly", &AdminPush::TournamentsUpdate},
  };
  // Each grid gets one row the clerk created and one he did not, which is what separates the
  // clerk's expected counts below.
  for (const char* creator : {"Clerk", "Administrator"}) {
    const std::string key = std::string(creator) == "Clerk" ? "Mine" : "Theirs";
    auto* ring = new TRingGame(key, "test");
    ring->SetCreator(creator);
    ASSERT_TRUE(RingGameList().AddKeyObject(key, ring));
    auto* trny = new TTournament(key, "test");
    trny->SetCreator(creator);
    ASSERT_TRUE(TournamentList().AddKeyObject(key, trny));
  }
  for (const Grid& g : grids) {
    // Sessions live until TearDown, so each grid needs its own IDs: 1 to 4 for ring games, 5 to 8
    // for tournaments.
    TAdminSession& admin = Add(std::string("A-0000000") + (g.area == TAdminArea::RingGames ? "1" : "5"), "Administrator");
    TAdminSession& admin2 = Add(std::string("A-0000000") + (g.area == TAdminArea::RingGames ? "2" : "6"), "Administrator");
    TAdminSession& clerk =
        Add(std::string("A-0000000") + (g.area == TAdminArea::RingGames ? "3" : "7"), "Clerk", g.clerkRights);
    TAdminSession& noInit = Add(std::string("A-0000000") + (g.area == TAdminArea::RingGames ? "4" : "8"), "Administrator");
    // noInit is left out on purpose: it has the administrator's name, so only the missing init can
    // explain its empty queue.
    for (TAdminSession* s : {&admin, &admin2, &clerk}) Init(*s, g.area);
    struct Case {
      const char* key;
      const char* action;
      int toAdmin, toClerk;
    };
    // "Theirs" with "Add" carries column values and skips the clerk, while its "Del" reaches him.
    // "Gone" names no object, so a "Ref" for it sends nothing to anyone.
    const Case cases[] = {
        {"Mine", "Ref", 1, 1}, {"Theirs", "Add", 1, 0}, {"Theirs", "Del", 1, 1}, {"*", "Resume", 1, 1}, {"Gone", "Ref", 0, 0},
    };
    for (const Case& c : cases) {
      g.push(c.key, c.action);
      // All three queues are emptied before any check, so a packet from one case cannot be counted
      // in the next.
      const auto a = Drain(admin), a2 = Drain(admin2), k = Drain(clerk);
      const std::string what = std::string(g.command) + " " + c.key + " " + c.action;
      ASSERT_EQ(a.size(), static_cast<size_t>(c.toAdmin)) << what;
      ASSERT_EQ(k.size(), static_cast<size_t>(c.toClerk)) << what;
      EXPECT_TRUE(Drain(noInit).empty()) << what;
      if (a.empty()) continue;
      EXPECT_EQ(a2.size(), 1u) << what;
      const std::string head = std::string(R"({"Command":")") + g.command + R"(","GameID":")" + c.key +
                               R"(","Action":")" + c.action + "\"";
      EXPECT_EQ(a[0]->rfind(head, 0), 0u) << *a[0];
      // These two actions carry no Values object: the text closes right after the action.
      if (std::string(c.action) == "Del" || std::string(c.action) == "Resume") {
        EXPECT_EQ(*a[0], head + "}");
        continue;
      }
      // Compares the pointers, not the characters: both administrators must hold the same shared
      // text, not two equal copies.
      EXPECT_EQ(a[0].get(), a2[0].get()) << "one text per distinct rights";
      // Values is an object nested in the packet, so it takes a second parse of the member's text.
      const TStringList values = JSONToList(JSONToList(*a[0], false).Values("Values"), false);
      EXPECT_EQ(values.Values("Name"), c.key);
      EXPECT_EQ(values.Values("Creator"), std::string(c.key) == "Mine" ? "Clerk" : "Administrator");
      if (k.empty()) continue;
      const TStringList seen = JSONToList(JSONToList(*k[0], false).Values("Values"), false);
      // A column the clerk may not read stays in the row with "?" as its value. Even on his own
      // row the creator is masked, since his only right is the name column.
      EXPECT_EQ(seen.Count(), values.Count()) << "every member kept";
      EXPECT_EQ(seen.Values("Name"), c.key);
      EXPECT_EQ(seen.Values("Creator"), "?");
    }
    // A row changed while the console's init builds its snapshot follows it.
    {
      // While the scope is open the pushed row is held back, so the queue is still empty. Finish
      // then releases the snapshot first and the row second, two packets in all.
      TInitScope scope(admin, g.area);
      g.push("Mine", "Ref");
      EXPECT_TRUE(Drain(admin).empty());
      scope.Finish(TStringList("Command=\"Snapshot\""));
    }
    const auto after = Drain(admin);
    ASSERT_EQ(after.size(), 2u) << g.command;
    EXPECT_EQ(*after[0], R"({"Command":"Snapshot"})");
    EXPECT_NE(after[1]->find(g.command), std::string::npos);
  }
}

TEST_F(RowPushes, BlacklistAndEMailLists) {
  TAdminSession& admin = Add("A-00000001", "Administrator");
  // This console completes both inits, so its empty queue at the end comes from its rights alone.
  TAdminSession& blind = Add("A-00000002", "Clerk", "acctEmail=ReadOnly");
  TAdminSession& noInit = Add("A-00000003", "Administrator");
  for (TAdminSession* s : {&admin, &blind}) {
    Init(*s, TAdminArea::Blacklist);
    Init(*s, TAdminArea::EMailLists);
  }
  // The API's edits reach the consoles through the same push.
  SetBlacklistBroadcast([](const std::string& Action, const std::string& ID) { AdminPush::BlacklistUpdate(ID, Action); });
  GlobalVar.SetDataFolder(folder_);
  const std::string id = "B-TEST";
  // Added straight to the list, which pushes nothing; the two packets expected below come from the
  // edit and the delete.
  ASSERT_TRUE(BlacklistEntries.AddKeyObject(id, new TBlacklistData(id, "2026-01-02 03:04", "Ann", "", "PC1", "Any", "")));
  // Only IP and Note are set. The pushed row still shows Ann, PC1 and Any, so the edit keeps the
  // fields left unset. The quote inside the note checks the JSON escaping.
  TBlacklistValues v;
  v.IP = "10.0.0.1";
  v.Note = "n\"ote";
  ASSERT_TRUE(BlacklistEditEntry(id, v));
  ASSERT_TRUE(BlacklistDeleteEntry(id));
  // The hook outlives this test unless it is reset, and would go on pushing for later edits.
  SetBlacklistBroadcast(nullptr);
  const auto a = Drain(admin);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(*a[0], R"({"Command":"BlacklistUpdate","ID":")" + id +
                       R"(","Action":"Ref","Player":"Ann","Date":"2026-01-02 03:04","IP":"10.0.0.1","PC":"PC1",)"
                       R"("Match":"Any","Note":"n\"ote"})");
  EXPECT_EQ(*a[1], R"({"Command":"BlacklistUpdate","ID":")" + id + R"(","Action":"Del"})");
  EXPECT_TRUE(Drain(blind).empty());
  AdminPush::BlacklistUpdate(id, "Ref");  // gone meanwhile: nothing
  EXPECT_TRUE(Drain(admin).empty());

  ASSERT_TRUE(EMailLists.AddKeyObject("News", new TEMailData("News", "a@x\nb@x")));
  AdminPush::EMailListsUpdate("News", "Add");
  // No list named "Old" was added here: a "Del" needs only the name, unlike a "Ref" or "Add",
  // which reads the object.
  AdminPush::EMailListsUpdate("Old", "Del");
  const auto m = Drain(admin);
  ASSERT_EQ(m.size(), 2u);
  // The addresses are stored one per line and sent as a JSON array, so "a@x\nb@x" becomes two
  // elements.
  EXPECT_EQ(*m[0], R"({"Command":"EMailListsUpdate","Name":"News","Action":"Add","List":["a@x","b@x"]})");
  EXPECT_EQ(*m[1], R"({"Command":"EMailListsUpdate","Name":"Old","Action":"Del"})");
  EMailLists.RemoveKey("News");
  EXPECT_TRUE(Drain(blind).empty());
  EXPECT_TRUE(Drain(noInit).empty());
}

}  // namespace
