// Test seam: forced failures of the files under every SQLite connection.
//
// InstallSQLiteFaults() registers, as the process's default, a file layer that
// passes every call to the real one until a fault is armed; then writes to the
// database and journal files fail with that fault (disk full, I/O error), as a
// full or failing disk would make them fail. Used by tests to prove that a
// store rolls back, logs, and leaves no open transaction behind.
//
// Thread-safety: arming and clearing are atomic and may race with I/O on any
// thread; installation is once per process.
#pragma once

enum class TSQLiteFault {
  None,
  DiskFull,  // writes answer SQLITE_FULL
  IOError,   // writes and syncs answer SQLITE_IOERR_WRITE / _FSYNC
};

// Installs the file layer (idempotent; answers false when SQLite refused it).
bool InstallSQLiteFaults();

// Arms `fault` for every write after the next `skipWrites` writes.
void ArmSQLiteFault(TSQLiteFault fault, int skipWrites = 0);
void ClearSQLiteFault();

// Commits, counted across every connection of the process: a commit is a run
// of writes to a write-ahead log ended by that log's sync (every commit of a
// store opened with synchronous=FULL). The first `skipCommits` commits from
// now pass; the next one's first write fails with `fault` and, when
// `persistent`, every later write and sync as with ArmSQLiteFault (a full
// disk), else only that write (the disk has room again at once).
// ClearSQLiteFault ends it.
void ArmSQLiteCommitFault(int skipCommits, bool persistent, TSQLiteFault fault = TSQLiteFault::DiskFull);
// The commits begun since the process started.
int SQLiteCommitsSeen();
// The writes, commits and syncs failed by an armed fault since the process
// started: a test that arms one can tell that it struck.
int SQLiteFaultsFired();

// RAII arming for a test scope.
class TSQLiteFaultScope {
 public:
  explicit TSQLiteFaultScope(TSQLiteFault fault, int skipWrites = 0) { ArmSQLiteFault(fault, skipWrites); }
  ~TSQLiteFaultScope() { ClearSQLiteFault(); }
  TSQLiteFaultScope(const TSQLiteFaultScope&) = delete;
  TSQLiteFaultScope& operator=(const TSQLiteFaultScope&) = delete;
};
