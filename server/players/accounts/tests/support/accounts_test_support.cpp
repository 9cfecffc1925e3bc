#include "server/core/write_behind.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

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

void AccountsFixture::SetUp() {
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
  // The crash-file seals this process drew for an earlier test's store are
  // recorded in that store only: a table of this test reusing a file name
  // would write the old seal without recording it in the new store, and its
  // recovery would refuse the file. The service's start forgets them in its
  // recovery; so does this one, with no store open and no folder to read.
  RecoverCrashFiles(folder_ + "/CrashProtect/", nullptr);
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

void AccountsFixture::CopyStore(const std::string& From, const std::string& To) {
  namespace fs = std::filesystem;
  fs::copy_file(From, To, fs::copy_options::overwrite_existing);
  if (fs::exists(From + "-wal"))
    fs::copy_file(From + "-wal", To + "-wal", fs::copy_options::overwrite_existing);
  else
    fs::remove(To + "-wal");
  fs::remove(To + "-shm");  // rebuilt from the log at the next open
}
