// The write-behind writer: rows whose last value wins are coalesced at the
// swap (only the last of each key is written, other kinds keep every record
// and their order); records queued together land in the same pass; a file
// locked by another process only delays the writer and, while the backlog
// grows, writes one line a minute with its length; a dead writer makes the
// store not ready, takes no more records and names itself in
// StoreFatalError, and the game server then refuses to start. A row the
// file refuses for a constraint refuses its own add alone and the writer goes
// on; a ticket's wait answers for its own add, across a close and reopen
// too, and false when the store no longer knows it; once the service's stop
// has begun, a file that stays busy is waited for until the bound, then the
// writer gives up and names what it leaves.
#include "server/core/write_behind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/sqlite/sqlite_db.h"
#include "server/core/clock.h"
#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "support/server_hooks_fixture.h"
#include "support/store_test_support.h"

namespace {

using namespace std::chrono_literals;

const std::string kSchema[] = {"CREATE TABLE T (K TEXT PRIMARY KEY, V TEXT)",
                               "CREATE TABLE L (N INTEGER PRIMARY KEY AUTOINCREMENT, K TEXT, V TEXT)"};

class WriteBehind : public ::testing::Test {
 protected:
  void SetUp() override { ClearStoreFatalError(); }
  void TearDown() override {
    store_.Close();
    ClearStoreFatalError();
    ClearStoresStop();
  }
  void Open(std::vector<TWriteCommand> Commands = {
                {"Set", "REPLACE INTO T (K, V) VALUES(?, ?)", true},
                {"Log", "INSERT INTO L (K, V) VALUES(?, ?)", false}}) {
    ASSERT_EQ(store_.OpenFile(dir_.Path(), kSchema, true), "");
    store_.StartWriter(std::move(Commands));
  }
  bool Drained(std::chrono::milliseconds Timeout = 5s) {
    auto until = std::chrono::steady_clock::now() + Timeout;
    while (store_.QueueCount() != 0)
      if (std::chrono::steady_clock::now() > until) return false;
      else std::this_thread::sleep_for(5ms);
    return true;
  }
  std::string Sql(const std::string& Query) { return SQLiteTool(dir_.File("Test.db"), Query); }

  TTempDataFolder dir_;
  TStoreErrorCapture errors_;
  TWriteBehindStore store_{"Test.db", "DV_Test"};
};

TEST_F(WriteBehind, LastValueRowsAreCoalescedAndOtherKindsKeptInOrder) {
  Open();
  // An outside lock holds the writer off, so that all land in one batch.
  TSQLite3Database other;
  other.Open(dir_.File("Test.db"), false);
  other.Execute("BEGIN EXCLUSIVE");
  for (int i = 1; i <= 5; ++i) {
    store_.QueueAdd({"Set", "a", std::to_string(i)});
    store_.QueueAdd({"Log", "a", std::to_string(i)});
    std::this_thread::sleep_for(30ms);
  }
  store_.QueueAdd({"Set", "b", "x"});
  std::this_thread::sleep_for(150ms);
  other.Execute("COMMIT");
  other.Close();
  ASSERT_TRUE(Drained());
  EXPECT_EQ(Sql("SELECT K, V FROM T ORDER BY K"), "a|5\nb|x\n");
  EXPECT_EQ(Sql("SELECT group_concat(V, ',') FROM (SELECT V FROM L ORDER BY N)"), "1,2,3,4,5\n");
}

TEST_F(WriteBehind, RecordsQueuedTogetherLandInOnePass) {
  Open();
  const uint64_t before = store_.CommittedPasses();
  ASSERT_TRUE(store_.QueueAddAll({{"Set", "x", "1"}, {"Set", "y", "1"}, {"Log", "x", "moved"}}));
  ASSERT_TRUE(Drained());
  EXPECT_EQ(store_.CommittedPasses(), before + 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM T"), "2\n");
}

TEST_F(WriteBehind, ALockedFileReportsAGrowingBacklogOnceAMinute) {
  TManualClock clock;
  TScopedClock use(&clock);
  Open();
  TSQLite3Database other;
  other.Open(dir_.File("Test.db"), false);
  other.Execute("BEGIN EXCLUSIVE");
  int queued = 0;
  // Queues a record every 50 ms for Ms milliseconds, or until Lines lines
  // were reported: the writer meets the lock on each of its passes.
  auto grow = [&](int Ms, size_t Lines = 99) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (std::chrono::steady_clock::now() < until && errors_.Lines().size() < Lines) {
      store_.QueueAdd({"Log", "k", std::to_string(queued++)});
      std::this_thread::sleep_for(50ms);
    }
  };
  grow(800);
  EXPECT_TRUE(errors_.Lines().empty());  // not yet a minute
  clock.Advance(60'000);
  grow(5000, 1);
  auto lines = errors_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Test.db is locked by another process, ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" records waiting"), std::string::npos);
  clock.Advance(30'000);
  grow(1000);
  EXPECT_EQ(errors_.Lines().size(), 1u);  // at most one a minute
  clock.Advance(30'000);
  grow(5000, 2);
  EXPECT_EQ(errors_.Lines().size(), 2u);  // still growing a minute later
  other.Execute("COMMIT");
  other.Close();
  ASSERT_TRUE(Drained());
  EXPECT_EQ(Sql("SELECT count(*) FROM L"), std::to_string(queued) + "\n");
  EXPECT_TRUE(store_.WriterRunning());
  EXPECT_EQ(StoreFatalError(), "");
}

class WriteBehindFatal : public GameServerFixture {};

TEST_F(WriteBehindFatal, ADeadWriterTakesNothingMoreAndTheServerWillNotStart) {
  TTempDataFolder dir;
  TStoreErrorCapture errors;
  TWriteBehindStore store("Test.db", "DV_Test");
  ASSERT_EQ(store.OpenFile(dir.Path(), kSchema, true), "");
  store.StartWriter({{"Set", "REPLACE INTO T (K, V) VALUES(?, ?)", true},
                     {"Bad", "INSERT INTO Missing (K) VALUES(?)", false}});  // cannot be prepared
  auto until = std::chrono::steady_clock::now() + 5s;
  while (store.WriterRunning() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(store.WriterRunning());
  EXPECT_FALSE(store.Ready());
  EXPECT_FALSE(store.QueueAdd({"Set", "a", "1"}));
  EXPECT_EQ(store.QueueCount(), 0u);
  const std::string fatal = StoreFatalError();
  EXPECT_EQ(fatal.rfind("FATAL DATABASE ERROR - Restart Server: Test.db write error: ", 0), 0u) << fatal;
  EXPECT_EQ(store.FatalError(), fatal);

  EXPECT_EQ(StartServer(), fatal);
  EXPECT_FALSE(GlobalVar.Running());
  EXPECT_FALSE(StopServerOnStoreFault());  // not running: nothing to stop

  ClearStoreFatalError();
  ASSERT_EQ(StartServer(), "");
  store.Close();
  TWriteBehindStore again("Test.db", "DV_Test");
  ASSERT_EQ(again.OpenFile(dir.Path(), kSchema, true), "");
  again.StartWriter({{"Bad", "INSERT INTO Missing (K) VALUES(?)", false}});
  until = std::chrono::steady_clock::now() + 5s;
  while (StoreFatalError().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(StopServerOnStoreFault());  // the GUI thread's check stops a running server
  EXPECT_FALSE(GlobalVar.Running());
  ClearStoreFatalError();
}

}  // namespace

// The bounded flush-and-wait: it answers true only once what was queued
// before the call is in the file, waits no longer than asked while an outside
// lock holds the writer off (the records stay queued and are written later),
// and answers false on a store that is not ready.
TEST_F(WriteBehind, FlushAndWaitConfirmsTheFileWithinItsBound) {
  Open();
  EXPECT_TRUE(store_.FlushAndWait(0));  // nothing waiting
  store_.QueueAdd({"Set", "a", "1"});
  ASSERT_TRUE(store_.FlushAndWait(5000));
  EXPECT_EQ(Sql("SELECT V FROM T WHERE K='a'"), "1\n");

  TSQLite3Database other;
  other.Open(dir_.File("Test.db"), false);
  other.Execute("BEGIN EXCLUSIVE");
  store_.QueueAdd({"Set", "a", "2"});
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(store_.FlushAndWait(300));
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 3s);
  other.Execute("COMMIT");
  other.Close();
  ASSERT_TRUE(store_.FlushAndWait(5000));
  EXPECT_EQ(Sql("SELECT V FROM T WHERE K='a'"), "2\n");

  store_.Close();
  EXPECT_FALSE(store_.FlushAndWait(100));
}

namespace {

const std::vector<TWriteCommand> kWithInsert = {{"Set", "REPLACE INTO T (K, V) VALUES(?, ?)", true},
                                                {"Log", "INSERT INTO L (K, V) VALUES(?, ?)", false},
                                                {"Ins", "INSERT INTO T (K, V) VALUES(?, ?)", false, true}};

// Queues Recs together on a thread of its own and waits for the file there:
// what a producer's own wait answers.
std::future<bool> AddAndWait(TWriteBehindStore& Store, std::vector<TWriteRecord> Recs) {
  return std::async(std::launch::async, [&Store, Recs = std::move(Recs)]() mutable {
    const TWriteTicket ticket = Store.QueueAddAll(std::move(Recs));
    return Store.WaitWritten(ticket, 60'000, {});
  });
}

}  // namespace

// One add whose row the file refuses (its key is there already) is left out
// with every record queued with it; the adds of the same pass around it land,
// their producers are answered true, its producer false, the writer goes on.
TEST_F(WriteBehind, ARefusedRowIsRefusedAloneAndTheWriterGoesOn) {
  Open(kWithInsert);
  ASSERT_TRUE(store_.WaitWritten(store_.QueueAdd({"Ins", "a", "1"}), 60'000, {}));
  // An outside lock holds the writer off, so that all land in one batch.
  TSQLite3Database other;
  other.Open(dir_.File("Test.db"), false);
  other.Execute("BEGIN EXCLUSIVE");
  auto first = AddAndWait(store_, {{"Set", "b", "1"}, {"Log", "b", "first"}});
  while (store_.QueueCount() < 2) std::this_thread::sleep_for(5ms);
  auto clash = AddAndWait(store_, {{"Log", "a", "moved"}, {"Ins", "a", "2"}, {"Set", "c", "lost"}});
  while (store_.QueueCount() < 5) std::this_thread::sleep_for(5ms);
  auto last = AddAndWait(store_, {{"Ins", "d", "1"}, {"Log", "d", "last"}});
  while (store_.QueueCount() < 7) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(300ms);
  other.Execute("COMMIT");
  other.Close();
  ASSERT_EQ(clash.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(clash.get());
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(last.get());
  EXPECT_EQ(Sql("SELECT K, V FROM T ORDER BY K"), "a|1\nb|1\nd|1\n");
  EXPECT_EQ(Sql("SELECT group_concat(V, ',') FROM (SELECT V FROM L ORDER BY N)"), "first,last\n");
  EXPECT_TRUE(store_.WriterRunning());
  EXPECT_TRUE(store_.Ready());
  EXPECT_EQ(StoreFatalError(), "");
  const auto lines = errors_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Test.db refused a change (code 1555): Log a, Ins a, Set c; it is not written, "
                      "the rest is");
  // The writer goes on, and each add answers for itself.
  const TWriteTicket set = store_.QueueAdd({"Set", "e", "1"});
  ASSERT_NE(set, 0u);
  EXPECT_TRUE(store_.WaitWritten(set, 60'000, {}));
  const TWriteTicket ins = store_.QueueAdd({"Ins", "e", "2"});
  ASSERT_NE(ins, 0u);
  EXPECT_FALSE(store_.WaitWritten(ins, 60'000, {}));
  EXPECT_EQ(Sql("SELECT V FROM T WHERE K = 'e'"), "1\n");
  EXPECT_TRUE(store_.WriterRunning());
}

// On one thread, as on a pool's thread that runs many requests: one request
// queues an add and has not waited yet when the next queues an add the file
// refuses (or the other way round), and a plain flush runs in between. Each
// wait answers for its own add: the refusal reaches the request that made it
// and no other, the plain flush is not refused, and a dropped add (ticket 0)
// is never answered true.
TEST_F(WriteBehind, EachWaitOnOneThreadAnswersForItsOwnAdd) {
  Open(kWithInsert);
  ASSERT_TRUE(store_.WaitWritten(store_.QueueAdd({"Ins", "taken", "0"}), 60'000, {}));
  struct TCase {
    bool refusedFirst;
  };
  for (const TCase c : {TCase{false}, TCase{true}}) {
    SCOPED_TRACE(c.refusedFirst ? "the refused add first" : "the refused add second");
    const std::string ok = c.refusedFirst ? "second" : "first";
    TWriteTicket refused = 0, written = 0;
    if (c.refusedFirst) refused = store_.QueueAddAll({{"Log", "taken", "lost"}, {"Ins", "taken", "1"}});
    written = store_.QueueAddAll({{"Set", ok, "1"}, {"Log", ok, "kept"}});
    if (!c.refusedFirst) refused = store_.QueueAddAll({{"Log", "taken", "lost"}, {"Ins", "taken", "1"}});
    ASSERT_NE(refused, 0u);
    ASSERT_NE(written, 0u);
    EXPECT_TRUE(store_.FlushAndWait(60'000));  // neither add is this caller's
    // The earlier add's request asks first, the later one's after it.
    const TWriteTicket earlier = c.refusedFirst ? refused : written, later = c.refusedFirst ? written : refused;
    EXPECT_EQ(store_.WaitWritten(earlier, 60'000, {}), earlier == written);
    EXPECT_EQ(store_.WaitWritten(later, 60'000, {}), later == written);
    // Asked again, each answer is the same.
    EXPECT_FALSE(store_.FlushAndWait(refused, 60'000));
    EXPECT_TRUE(store_.FlushAndWait(written, 60'000));
    EXPECT_EQ(Sql("SELECT V FROM T WHERE K = '" + ok + "'"), "1\n");
  }
  EXPECT_EQ(Sql("SELECT V FROM T WHERE K = 'taken'"), "0\n");
  EXPECT_EQ(Sql("SELECT group_concat(V, ',') FROM (SELECT V FROM L ORDER BY N)"), "kept,kept\n");
  EXPECT_FALSE(store_.WaitWritten(0, 60'000, {}));
  EXPECT_FALSE(store_.FlushAndWait(0, 60'000));
  EXPECT_TRUE(store_.WriterRunning());
}

namespace {

// Both waits for a ticket, each as a case expects.
struct TTicketCase {
  const char* name;
  TWriteTicket ticket;
  bool written;
};
void ExpectTicketAnswers(TWriteBehindStore& Store, std::initializer_list<TTicketCase> Cases) {
  for (const TTicketCase& c : Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Store.WaitWritten(c.ticket, 60'000, {}), c.written);
    EXPECT_EQ(Store.FlushAndWait(c.ticket, 60'000), c.written);
  }
}

}  // namespace

// The adds the store will never write are remembered up to a bound. A wait
// for an add whose outcome fell out of that memory cannot know it and
// answers false, never true; an add outside what was forgotten keeps its own
// answer. The file refuses the bound's worth of adds and two more, so the
// two oldest refusals (and the add committed between them) are forgotten.
TEST_F(WriteBehind, AWaitForAnAddNoLongerKnownAnswersFalse) {
  Open(kWithInsert);
  ASSERT_TRUE(store_.WaitWritten(store_.QueueAdd({"Ins", "taken", "0"}), 60'000, {}));
  const TWriteTicket before = store_.QueueAdd({"Set", "before", "1"});
  ASSERT_TRUE(store_.WaitWritten(before, 60'000, {}));
  const TWriteTicket forgottenRefused = store_.QueueAdd({"Ins", "taken", "1"});
  const TWriteTicket between = store_.QueueAdd({"Set", "between", "1"});
  store_.QueueAdd({"Ins", "taken", "2"});
  TWriteTicket lastRefused = 0;
  for (size_t i = 1; i <= TWriteBehindStore::kUnwrittenKept; ++i) {
    lastRefused = store_.QueueAdd({"Ins", "taken", "later"});
    // Passes of a few dozen adds: each refusal tries its pass again.
    if (i % 64 == 0) {
      ASSERT_TRUE(store_.FlushAndWait(60'000));
    }
  }
  const TWriteTicket after = store_.QueueAdd({"Set", "after", "1"});
  ASSERT_TRUE(store_.FlushAndWait(60'000));
  EXPECT_EQ(Sql("SELECT K, V FROM T ORDER BY K"), "after|1\nbefore|1\nbetween|1\ntaken|0\n");
  ExpectTicketAnswers(store_, {{"committed before any forgotten refusal", before, true},
                               {"refused, then forgotten", forgottenRefused, false},
                               {"committed between forgotten refusals", between, false},
                               {"refused, still remembered", lastRefused, false},
                               {"committed after them", after, true}});
}

// A ticket carried across a close and a new open of the store keeps its
// answer: the adds committed before the close true, the refused ones and
// those the close dropped unwritten false, though the new open commits later
// adds.
TEST_F(WriteBehind, ATicketKeepsItsAnswerAcrossACloseAndReopen) {
  Open(kWithInsert);
  ASSERT_TRUE(store_.WaitWritten(store_.QueueAdd({"Ins", "taken", "0"}), 60'000, {}));
  const TWriteTicket committed = store_.QueueAdd({"Set", "a", "1"});
  ASSERT_TRUE(store_.WaitWritten(committed, 60'000, {}));
  const TWriteTicket refused = store_.QueueAdd({"Ins", "taken", "1"});
  ASSERT_FALSE(store_.WaitWritten(refused, 60'000, {}));
  // Another process holds the file through the close: the add is dropped.
  TSQLite3Database other;
  other.Open(dir_.File("Test.db"), false);
  other.Execute("BEGIN EXCLUSIVE");
  const TWriteTicket dropped = store_.QueueAdd({"Set", "b", "1"});
  ASSERT_NE(dropped, 0u);
  BoundStoresStop(0);
  store_.Close();
  ClearStoresStop();
  other.Execute("COMMIT");
  other.Close();
  Open(kWithInsert);
  const TWriteTicket later = store_.QueueAdd({"Set", "c", "1"});
  ASSERT_TRUE(store_.WaitWritten(later, 60'000, {}));
  EXPECT_EQ(Sql("SELECT K, V FROM T ORDER BY K"), "a|1\nc|1\ntaken|0\n");
  ExpectTicketAnswers(store_, {{"committed before the close", committed, true},
                               {"refused before the close", refused, false},
                               {"dropped by the close", dropped, false}});
}

// The stop's bound: while another process holds the file, a writer waits no
// longer than the bound once the stop has begun. It names what it leaves,
// answers every waiter false, takes nothing more, and what it left never
// lands; what was answered true before is in the file.
TEST_F(WriteBehind, AStopWhileTheFileIsHeldEndsWithinItsBound) {
  Open();
  ASSERT_TRUE(store_.WaitWritten(store_.QueueAdd({"Set", "kept", "1"}), 60'000, {}));
  TSQLite3Database other;
  other.Open(dir_.File("Test.db"), false);
  other.Execute("BEGIN EXCLUSIVE");
  auto waiting = AddAndWait(store_, {{"Set", "a", "2"}, {"Log", "a", "moved"}});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);  // the file is held: it waits
  BoundStoresStop(300);
  // A generous deadline: without the bound it would wait as long as the hold.
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  store_.StopWriter();
  EXPECT_FALSE(store_.Ready());
  EXPECT_FALSE(store_.QueueAdd({"Set", "late", "1"}));
  const auto lines = errors_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Test.db is locked by another process: the service stops with 2 changes unwritten (Set a, "
                      "Log a)");
  other.Execute("COMMIT");
  other.Close();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Sql("SELECT K, V FROM T ORDER BY K"), "kept|1\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM L"), "0\n");
  EXPECT_EQ(StoreFatalError(), "");
}
