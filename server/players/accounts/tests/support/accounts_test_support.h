// Shared fixture pieces of the accounts tests: a temporary data folder, the
// captured event, error, transaction and callback lines, and a clean slate
// of the account globals around each test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "server/players/accounts/accounts_db.h"

struct TCaptured {
  std::mutex m;
  std::vector<std::string> events;        // category + "|" + text
  std::vector<std::string> errors;
  std::vector<std::string> transactions;  // player|currency|change|balance|source
  std::vector<std::string> callbacks;
  void Clear();
  std::vector<std::string> Events();
  std::vector<std::string> Errors();
  std::vector<std::string> Transactions();
  std::vector<std::string> Callbacks();
  bool HasErrorStartingWith(const std::string& prefix);
};

TCaptured& Captured();

// Installs capturing hooks and resets the globals; removes the folder after.
class AccountsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads (creating) Accounts.db in the fixture's folder.
  bool Load();
  // Closes the store and loads it again from the same folder.
  bool Restart();
  std::string DbPath() const { return folder_ + "/Accounts.db"; }
  // Runs the sqlite3 tool on the file; answers its standard output.
  std::string Sql(const std::string& sql) const;
  // Waits (bounded) until the writer has emptied the queue and committed.
  bool WaitWritten(int timeoutMs = 5000);
  // Copies a store as a kill leaves it on disk: the file with its
  // write-ahead log (commits not yet folded into the file). No connection
  // may be open on To.
  static void CopyStore(const std::string& From, const std::string& To);

  std::string folder_;
};

// A CrashMarks query's condition leaving out the seals' records.
inline constexpr const char* kNoSeals = " WHERE Name NOT LIKE '%|seal'";

// A crash file's bytes without its seal line (the line must be there, of
// the seal's form, right after the byte-order mark); "" when missing.
std::string CrashFileText(const std::string& Path);
