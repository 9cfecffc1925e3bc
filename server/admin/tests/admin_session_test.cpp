// The console session's transport and its HTTP downloads, in process: the
// command table matches the committed list of console commands; the queue
// keeps 10,000 texts in order and drops the rest; a real socket pair carries
// the pass (one frame each way, refusals before login, frame errors close);
// download keys stream for as long as their session lives; a download holds
// its store's lock, found through the canonical path, until the response
// goes, however it goes; an Accounts.db download stops the writer but not the
// producers; AdminData.db keeps one row per user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "platform/net/connection.h"
#include "platform/net/http_message.h"
#include "platform/sqlite/sqlite_db.h"
#include "server/admin/admin_data.h"
#include "server/admin/admin_hooks.h"
#include "server/admin/admin_http.h"
#include "server/admin/admin_session.h"
#include "server/core/admin_side.h"
#include "server/core/global_var.h"
#include "server/players/accounts/account_hooks.h"
#include "server/core/money.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/tests/support/socket_pair.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/session/player_session.h"
#include "shared/json_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// mkdtemp writes the folder's real name over the X's, so the template must be a writable array and
// not a string literal. The added slash lets callers append a bare file name. Each call makes a
// new folder, which the caller must remove.
std::string TempFolder() {
  char tmpl[] = "/tmp/dv_admin_XXXXXX";
  return std::string(::mkdtemp(tmpl)) + "/";
}

// A session listed in AdminSessions (removed by the guard).
struct TListed {
  // The null default gives a session without a connection, which is enough for tests that only
  // look it up by its ID or its download key.
  explicit TListed(const std::string& id, TSessionLinkPtr link = nullptr) : ID(id) {
    AdminSessions().AddKeyObject(id, new TAdminSession(std::move(link), id, "127.0.0.1", ""));
  }
  ~TListed() { AdminSessions().RemoveKey(ID); }
  // Looks the session up anew on each call. Used as a temporary, the handle ends with its
  // statement, so none is left when the guard removes the key.
  DVHandle<TAdminSession> Open() { return AdminSessions().GetKeyObject<TAdminSession>(ID); }
  std::string ID;
};

TEST(AdminCommands, EveryRegisteredNameIsAConsoleCommand) {
  std::ifstream f(std::string(DV_SOURCE_DIR) + "/server/admin/tests/admin_commands.txt");
  std::set<std::string> listed;
  for (std::string line; std::getline(f, line);)
    if (!line.empty()) listed.insert(line);
  // An unreadable list would leave the set empty and a repeated line would make it smaller, so the
  // count is checked before the names are. A command added to the list needs this number raised
  // too.
  ASSERT_EQ(listed.size(), 88u);
  // The check goes one way: a registered name that is not in the list fails, while a listed name
  // without a table row does not.
  for (const std::string& name : AdminCommandNames()) EXPECT_TRUE(listed.count(name)) << name;
  // Names are found without ASCII case; the session's other methods are none.
  ASSERT_NE(FindAdminCommand("adminrightsinit"), nullptr);
  // The row keeps its registered spelling whatever case was asked for.
  EXPECT_STREQ(FindAdminCommand("adminrightsinit")->Name, "AdminRightsInit");
  for (const char* other : {"SendPacket", "AccountsUpdate", "KillDuplicates", "AdminRead", ""})
    EXPECT_EQ(FindAdminCommand(other), nullptr) << other;
}

TEST(AdminQueue, KeepsTenThousandInOrderAndDropsTheRest) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  // The bound is inclusive, so one text more than the limit is sent: "0" to "10000" for a limit of
  // 10,000. The loop below gets "0" to "9999" back, which shows that the newest text is dropped
  // and not the oldest.
  for (size_t i = 0; i <= kAdminQueueMax; ++i) s.SendText(std::to_string(i));
  EXPECT_EQ(s.QueueCount(), kAdminQueueMax);
  for (size_t i = 0; i < kAdminQueueMax; ++i) ASSERT_EQ(*s.ReleasePacket(), std::to_string(i));
  EXPECT_EQ(s.ReleasePacket(), nullptr);  // the Ping is not due yet
}

TEST(AdminQueue, MessageLinesArriveAsAnArray) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.AdminMessage("one\r\ntwo \"quoted\"");
  EXPECT_EQ(*s.ReleasePacket(), R"({"Command":"AdminMessage","Message":["one","two \"quoted\""]})");
}

// The pass over a real socket pair.
class AdminPass : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = std::make_unique<TConnContext>(*pair_.Server, TListenerKind::lkWS, 0);
    ASSERT_TRUE(AdminConnect(*ctx_, "127.0.0.1", ""));
    // The ID is copied because tests still look it up after AdminDisconnect has ended the session.
    id_ = ctx_->Data->ID;
  }
  void TearDown() override {
    // Also runs after a test that has already disconnected or whose connection was closed by a
    // frame error, so AdminDisconnect must bear a second call on the same context.
    AdminDisconnect(*ctx_);
    ctx_.reset();
  }
  // Passes until the client has a frame (or the deadline).
  std::string Exchange(const std::string& sent = "") {
    if (!sent.empty()) pair_.SendText(sent);
    // One pass may not be enough to read the request and write its answer, so passes and short
    // reads alternate, 50 times at most. An empty result means that no frame came in all of them.
    for (int i = 0; i < 50; ++i) {
      AdminExecute(*ctx_);
      std::string got = pair_.ReadText(20);
      if (!got.empty()) return got;
    }
    return "";
  }
  // Declared before ctx_ and so destroyed after it: the context is built on this pair's server
  // end.
  TSocketPair pair_;
  std::unique_ptr<TConnContext> ctx_;
  std::string id_;
};

TEST_F(AdminPass, ConnectListsTheSessionAndDisconnectRemovesIt) {
  EXPECT_EQ(id_.rfind("A-", 0), 0u);
  // "A-" and eight more characters.
  EXPECT_EQ(id_.size(), 10u);
  EXPECT_TRUE(AdminSessions().IsObject(id_));
  AdminDisconnect(*ctx_);
  EXPECT_FALSE(AdminSessions().IsObject(id_));
}

TEST_F(AdminPass, BeforeLoginOnlyTheThreeLoginCommandsPass) {
  // Dropped without an answer: another command, and a login name in the wrong case.
  for (const char* cmd : {R"({"Command":"AdminRightsInit"})", R"({"Command":"adminloginrequest","UserName":"x"})"}) {
    pair_.SendText(cmd);
    // Several passes, so that the command has surely had its turn and a late answer would be seen.
    // A single pass could look silent merely because the answer was still queued.
    for (int i = 0; i < 5; ++i) AdminExecute(*ctx_);
    EXPECT_TRUE(pair_.Silent(50)) << cmd;
  }
  // The exact spelling passes the login gate, and the answer comes from the command itself, which
  // takes a name of blanks as no name. It also shows that the two dropped commands left the
  // connection open.
  EXPECT_EQ(Exchange(R"({"Command":"AdminLoginRequest","UserName":"  "})"),
            R"({"Command":"AdminMessage","Message":["No user name specified"]})");
}

TEST_F(AdminPass, AFrameErrorClosesTheConnection) {
  // Opcode 2 is a binary frame in the WebSocket protocol; the console's packets are text frames,
  // so the pass treats it as a frame error.
  pair_.Send(ClientFrame(2, true, "binary"));
  auto start = std::chrono::steady_clock::now();
  AdminExecute(*ctx_);
  EXPECT_TRUE(ctx_->Done);
  EXPECT_TRUE(pair_.Server->IsClosed());
  // The clock spans just the one pass, so the pass itself must take 900 ms or more before it
  // returns on a frame error.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
}

TEST_F(AdminPass, QueuedTextsGoOutOnePerPass) {
  auto s = AdminSessions().GetKeyObject<TAdminSession>(id_);
  s->SendText("{\"n\":1}");
  s->SendText("{\"n\":2}");
  AdminExecute(*ctx_);
  EXPECT_EQ(pair_.ReadText(500), "{\"n\":1}");
  // The second text is still queued here; it needs the next pass to go out.
  EXPECT_TRUE(pair_.Silent(30));
  AdminExecute(*ctx_);
  EXPECT_EQ(pair_.ReadText(500), "{\"n\":2}");
}

// ---- Downloads.

class AdminDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TempFolder();
    // The data folder and the open store must name the same place, so that a path under folder_
    // means the live AdminData.db.
    GlobalVar.SetDataFolder(folder_);
    ASSERT_TRUE(AdminData.OpenDB(folder_));
  }
  void TearDown() override {
    AdminData.CloseStore();
    fs::remove_all(folder_);
  }
  // True when a save from another thread finished within Ms.
  bool SaveFinishesWithin(std::chrono::milliseconds Ms) {
    auto done = std::async(std::launch::async, [] { return AdminData.SaveSettings("Administrator", "{}"); });
    bool quick = done.wait_for(Ms) == std::future_status::ready;
    // The future of std::async waits for its task when destroyed. Left as a local, it would block
    // this return until the save ended, while the save waits for a lock the caller still holds: a
    // deadlock. The member keeps it alive until the caller has let go of the lock.
    pending_ = std::move(done);
    return quick;
  }
  std::string folder_;
  std::future<bool> pending_;
};

THTTPRequest DownloadRequest(const std::string& key) {
  THTTPRequest r;
  r.method = "GET";
  r.document = "/AdminDownload";
  r.query = "Key=" + key;
  return r;
}

TEST_F(AdminDownloads, AKeyStreamsUntilItsSessionEnds) {
  TSocketPair pair;
  TConnContext ctx(*pair.Server, TListenerKind::lkHTTP, 0);
  std::string file = folder_ + "report.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // download asks for it.
  std::ofstream(file) << "report";
  {
    TListed listed("A-0000AB01");
    listed.Open()->SetUserName("Administrator");
    // The session holds its download as key, "=" and path; the request carries only the key, here
    // 20 characters.
    listed.Open()->SetDownload("0123456789ABCDEF0123=" + file);
    // Twice, since the first download does not use up the key.
    for (int i = 0; i < 2; ++i) {
      THTTPResponse r;
      AdminCommandGet(ctx, DownloadRequest("0123456789ABCDEF0123"), r, true);
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body_file, file);
      EXPECT_EQ(r.content_type, "application/octet-stream; charset=utf-8");
    }
    // No key, a key one character short and the key in lower case: only the whole key in its exact
    // case matches.
    for (const char* bad : {"", "0123456789ABCDEF012", "0123456789abcdef0123"}) {
      THTTPResponse r;
      AdminCommandGet(ctx, DownloadRequest(bad), r, true);
      EXPECT_EQ(r.status, 404) << bad;
    }
  }
  THTTPResponse r;
  // The guard's destructor has run at the brace above, so the same key no longer finds a session
  // although the file is still there.
  AdminCommandGet(ctx, DownloadRequest("0123456789ABCDEF0123"), r, true);
  EXPECT_EQ(r.status, 404);
}

TEST_F(AdminDownloads, ASaveWaitsForADownloadOfTheFile) {
  {
    TDownloadLock lock(folder_ + "AdminData.db");
    EXPECT_EQ(lock.Store(), "AdminData.db");
    EXPECT_FALSE(SaveFinishesWithin(200ms));
  }
  // The lock went with the block above, so the waiting save can now end. The bounded wait comes
  // before get(), which has no time limit.
  ASSERT_EQ(pending_.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(pending_.get());
}

TEST_F(AdminDownloads, TheStoreIsFoundThroughItsCanonicalPath) {
  fs::create_symlink(folder_ + "AdminData.db", folder_ + "link.db");
  // The folder has to exist for "sub/.." to resolve to a real path.
  fs::create_directory(folder_ + "sub");
  for (std::string path : {folder_ + "link.db", folder_ + "./AdminData.db", folder_ + "sub/../AdminData.db"}) {
    TDownloadLock lock(path);
    EXPECT_EQ(lock.Store(), "AdminData.db") << path;
  }
  // Another case or another file takes no lock.
  for (std::string path : {folder_ + "admindata.db", folder_ + "AdminData.db-journal", folder_ + "x.txt"}) {
    TDownloadLock lock(path);
    EXPECT_EQ(lock.Store(), "") << path;
  }
}

TEST_F(AdminDownloads, AThrowingSendReleasesTheLock) {
  try {
    THTTPResponse r;
    // The lock travels with the response: when the throw unwinds the block, r is destroyed and the
    // lock goes with it. A lock left behind would make the save below time out.
    AdminSendDownload("Administrator", folder_ + "AdminData.db", r);
    throw std::runtime_error("the connection broke");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(SaveFinishesWithin(5s));
}

TEST_F(AdminDownloads, AdminDataKeepsOneRowPerUser) {
  // A user without a row reads as an empty JSON object, not as an empty string; the same holds
  // again after the delete below.
  EXPECT_EQ(AdminData.GetSettings("Administrator"), "{}");
  EXPECT_TRUE(AdminData.SaveSettings("Administrator", R"({"AcctFields":["a"]})"));
  EXPECT_TRUE(AdminData.SaveSettings("Administrator", R"({"AcctFields":["b"]})"));
  EXPECT_EQ(AdminData.GetSettings("Administrator"), R"({"AcctFields":["b"]})");
  AdminData.DeleteSettings("Administrator");
  EXPECT_EQ(AdminData.GetSettings("Administrator"), "{}");
}

// The connection grid's row.
TEST(ConnSettings, UnsetTimesShowZeros) {
  TPlayerSession p(nullptr, "S-1", "10.0.0.1", "");
  TConnSettings row;
  row.LoadFrom(p);
  EXPECT_EQ(row.Values[0], "S-1");
  EXPECT_EQ(row.Values[5], "10.0.0.1");
  EXPECT_EQ(row.Values[8], "0000-00-00 00:00");  // Login
  EXPECT_EQ(row.Values[7].size(), 16u);          // Connect: "YYYY-MM-DD HH:MM"
  EXPECT_TRUE(TConnSettings::isNum(3) && TConnSettings::isNum(10) && !TConnSettings::isNum(0));
}

// An Accounts.db download stops the writer, not the balance changes.
class AccountsDownload : public AccountsFixture {};

TEST_F(AccountsDownload, BalanceChangesQueueWhileTheFileIsDownloaded) {
  ASSERT_TRUE(Load());
  GlobalVar.SetDataFolder(folder_ + "/");
  const std::string before = Sql("SELECT Value FROM House WHERE Name = 'EntryFeeAccount'");
  {
    TDownloadLock lock(DbPath());
    ASSERT_EQ(lock.Store(), "Accounts.db");
    // The change must return while the lock is held: it alters the balance in memory and leaves
    // the file to the writer.
    auto change = std::async(std::launch::async, [] { HouseAccounts.IncFeeBalance(WholeMoney(1), "T1"); });
    EXPECT_EQ(change.wait_for(5s), std::future_status::ready);
    // Gives the writer time to write if the lock did not hold it; without the pause the unchanged
    // value below would prove little.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name = 'EntryFeeAccount'"), before);
  }
  EXPECT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name = 'EntryFeeAccount'"), "1\n");
}

// Deleting an account also deletes its console layout, after what the
// players' side deletes.
TEST(AdminHooks, DeletingAnAccountDeletesItsLayout) {
  std::string folder = TempFolder();
  ASSERT_TRUE(AdminData.OpenDB(folder));
  ASSERT_TRUE(AdminData.SaveSettings("Bob", "{}"));
  std::vector<std::string> deleted;
  // Set before RegisterAdminHooks, which wraps the hook it finds. In the reverse order this
  // assignment would replace the console's hook and the layout would stay.
  AccountHooks().DeletePlayerData = [&deleted](const std::string& p) { deleted.push_back(p); };
  RegisterAdminHooks();
  AccountHooks().DeletePlayerData("Bob");
  EXPECT_EQ(deleted, std::vector<std::string>{"Bob"});
  EXPECT_EQ(AdminData.Read([](TSQLite3Database& db) {
              TSQLite3Statement st(db, "SELECT COUNT(*) FROM Settings");
              return st.Next() ? st.ColumnText(0) : std::string();
            }),
            "0");
  RegisterAdminSide(nullptr);
  // The hook is process-wide and its lambda refers to the local vector, so it must not outlive
  // this test.
  AccountHooks().DeletePlayerData = nullptr;
  AdminData.CloseStore();
  fs::remove_all(folder);
}

}  // namespace
