#include "server/core/write_behind.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/core/global_var.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/accounts/house_accounts.h"

void TCaptured::Clear() {
  std::lock_guard g(m);
  events.clear();
  errors.clear();
  transactions.clear();
  callbacks.clear();
}

std::vector<std::string> TCaptured::Events() {
  std::lock_guard g(m);
  return events;
}
std::vector<std::string> TCaptured::Errors() {
  std::lock_guard g(m);
  return errors;
}
std::vector<std::string> TCaptured::Transactions() {
  std::lock_guard g(m);
  return transactions;
}
std::vector<std::string> TCaptured::Callbacks() {
  std::lock_guard g(m);
  return callbacks;
}

bool TCaptured::HasErrorStartingWith(const std::string& prefix) {
  std::lock_guard g(m);
  for (const auto& e : errors)
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

TCaptured& Captured() {
  static TCaptured c;
  return c;
}

namespace {
// The settings the account code reads, back to their defaults.
void DefaultSettings() {
  for (TSysVar* v : {&Setting::BalanceStarting, &Setting::BalanceStarting2, &Setting::PlayerNameMin,
                     &Setting::AllowUnicodeNames, &Setting::AllowDupeTickets, &Setting::ChatFloodMax,
                     &Setting::ChatFloodPeriod, &Setting::ChatFloodPenalty, &Setting::CallbackEnable,
                     &Setting::CallbackBalance, &Setting::CallbackBalance2})
    v->SetsValue(v->Default());
  GlobalVar.SetRunning(false);
}

void CaptureError(const std::string& text) {
  std::lock_guard g(Captured().m);
  Captured().errors.push_back(text);
}
}  // namespace

namespace {
// Tests of crash recovery take the disk a kill leaves by copying Accounts.db
// alone, while the store keeps its commits in the write-ahead log until a
// checkpoint. Every connection opened in these tests folds each commit into
// the main file at once, so that the file alone holds what was committed.
// (The open sets the default checkpoint interval after the extensions run,
// so the interval is set again as each statement starts.)
int FoldEachCommit(sqlite3* DB, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(
      DB, SQLITE_TRACE_STMT,
      [](unsigned, void*, void* Stmt, void*) -> int {
        sqlite3_wal_autocheckpoint(sqlite3_db_handle(static_cast<sqlite3_stmt*>(Stmt)), 1);
        return 0;
      },
      nullptr);
  return SQLITE_OK;
}
}  // namespace

void AccountsFixture::SetUp() {
  static const bool folding =
      sqlite3_auto_extension(reinterpret_cast<void (*)()>(&FoldEachCommit)) == SQLITE_OK;
  ASSERT_TRUE(folding);
  char tmpl[] = "/tmp/dv_accounts_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  folder_ = tmpl;
  Captured().Clear();
  SetStoreErrorSink(&CaptureError);
  auto& h = AccountHooks();
  h = TAccountHooks{};
  h.AddEvent = [](const std::string& c, const std::string& t) {
    std::lock_guard g(Captured().m);
    Captured().events.push_back(c + "|" + t);
  };
  h.AddTransaction = [](const std::string& p, const std::string& c, const std::string& ch, const std::string& b,
                        const std::string& s) {
    std::lock_guard g(Captured().m);
    Captured().transactions.push_back(p + "|" + c + "|" + ch + "|" + b + "|" + s);
  };
  h.QueueCallback = [](const std::string& e) {
    std::lock_guard g(Captured().m);
    Captured().callbacks.push_back(e);
  };
  DefaultSettings();
  AccountsManager.CloseAccounts();
  RegisterAccountsHandNumbers();  // as the service does: shuffles number hands from the house books
  ClearStoreFatalError();  // a writer killed by an earlier test stays dead, not the next store
}

void AccountsFixture::TearDown() {
  AccountsManager.CloseAccounts();
  DefaultSettings();
  AccountHooks() = TAccountHooks{};
  ServerHooks().NextHandNumber = nullptr;
  SetStoreErrorSink(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

bool AccountsFixture::Load() { return AccountsManager.LoadAccounts(folder_); }

bool AccountsFixture::Restart() {
  AccountsManager.CloseAccounts();
  return Load();
}

std::string AccountsFixture::Sql(const std::string& sql) const {
  std::string cmd = "sqlite3 '" + DbPath() + "' \"" + sql + "\" 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

bool AccountsFixture::WaitWritten(int timeoutMs) { return AccountsManager.FlushAndWait(timeoutMs); }

std::string CrashFileText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) return "";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  const std::string bom = "\xEF\xBB\xBF", seal = bom + kCrashSealLine + "=";
  const size_t end = text.find("\r\n");
  EXPECT_EQ(text.compare(0, seal.size(), seal), 0) << Path << " has no seal line";
  EXPECT_EQ(end, seal.size() + 32) << Path;
  if (text.compare(0, seal.size(), seal) != 0 || end == std::string::npos) return text;
  return bom + text.substr(end + 2);
}
