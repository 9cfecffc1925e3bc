/*
 * Puts a file layer between SQLite and its default one that can fail writes, truncates and syncs
 * on demand. xOpen pairs each wrapper with a real file, and the file methods forward to it. A
 * write passes two gates, first WriteFault for the general fault, then CommitFault for a chosen
 * log commit. The armed state and the counters are shared by the whole process, so a fault strikes
 * whichever connection writes next.
 */
#include "platform/sqlite/sqlite_faults.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::atomic<int> gFault{static_cast<int>(TSQLiteFault::None)};
// Writes still let through. It keeps falling below zero while a fault is armed, so 0 or less means
// that the fault strikes.
std::atomic<int> gSkipWrites{0};
// The commit fault: the commit that fails (-1: none), and how.
std::atomic<int> gFailCommit{-1};
std::atomic<bool> gCommitPersistent{false};
std::atomic<int> gCommitFault{static_cast<int>(TSQLiteFault::None)};
// Commits begun so far, which is also the number that the next commit gets, counted from 0.
std::atomic<int> gCommits{0};
std::atomic<bool> gInCommit{false};  // a log write came since the last log sync
std::atomic<int> gFired{0};  // faults answered

sqlite3_vfs* gReal = nullptr;
// Static because SQLite keeps the pointer after registration.
sqlite3_vfs gVfs;

// The base must stay the first member: SQLite holds a pointer to it, and the methods cast that
// pointer back to FaultFile.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;  // points just past this struct
  bool wal;            // a write-ahead log
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

// The fault to answer for a write now, or SQLITE_OK.
int WriteFault(int ioCode) {
  auto fault = static_cast<TSQLiteFault>(gFault.load());
  if (fault == TSQLiteFault::None) return SQLITE_OK;
  // fetch_sub answers the old value: with 2 writes to skip, the first two see 2 and 1 and pass,
  // the third sees 0 and fails, as do those after it.
  if (gSkipWrites.fetch_sub(1) > 0) return SQLITE_OK;
  gFired.fetch_add(1);
  return fault == TSQLiteFault::DiskFull ? SQLITE_FULL : ioCode;
}

int xClose(sqlite3_file* f) {
  sqlite3_file* r = Real(f);
  int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  return rc;
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), p, n, off); }
// A log write: the first of a commit counts it, and fails when it is the
// commit armed.
int CommitFault(sqlite3_file* f) {
  // The exchange lets just the first log write of a run go on to be counted; later ones return
  // here until a sync clears the flag. Other files return before touching it.
  if (!reinterpret_cast<FaultFile*>(f)->wal || gInCommit.exchange(true)) return SQLITE_OK;
  const int n = gCommits.fetch_add(1);
  int target = n;
  // Matching and disarming are one atomic step, so an armed commit fault strikes once. With 5
  // commits seen and 1 to skip, the target is 6: commit 5 passes and commit 6 fails.
  if (!gFailCommit.compare_exchange_strong(target, -1)) return SQLITE_OK;
  const auto fault = static_cast<TSQLiteFault>(gCommitFault.load());
  // From here the general fault takes over, with no writes to skip, until it is cleared or armed
  // anew.
  if (gCommitPersistent.load()) ArmSQLiteFault(fault, 0);
  gInCommit.store(false);  // the commit ends here, rolled back
  gFired.fetch_add(1);
  return fault == TSQLiteFault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  // The general fault is asked first, so a write that it fails is not counted as the start of a
  // commit.
  if (int rc = WriteFault(SQLITE_IOERR_WRITE); rc != SQLITE_OK) return rc;
  if (int rc = CommitFault(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xWrite(Real(f), p, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = WriteFault(SQLITE_IOERR_TRUNCATE); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  // Cleared ahead of the fault test, so a sync that fails also ends the run and the next log write
  // counts as a new commit.
  if (reinterpret_cast<FaultFile*>(f)->wal) gInCommit.store(false);
  // A sync looks at the skip count without using it up, and it fails for IOError alone; under
  // DiskFull it goes through.
  if (static_cast<TSQLiteFault>(gFault.load()) == TSQLiteFault::IOError && gSkipWrites.load() <= 0) {
    gFired.fetch_add(1);
    return SQLITE_IOERR_FSYNC;
  }
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int xLock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); }
int xUnlock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int xShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), pg, sz, extend, p);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int xShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** pp) { return Real(f)->pMethods->xFetch(Real(f), off, amt, pp); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

const sqlite3_io_methods kMethods = {
    3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap,
    xFetch, xUnfetch};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* ff = reinterpret_cast<FaultFile*>(f);
  // The real file lies right behind the wrapper, in the same block that SQLite allocated from
  // szOsFile.
  ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
  // SQLite's open flag tells a write-ahead log from other files; databases and rollback journals
  // stay out of the commit count.
  ff->wal = (flags & SQLITE_OPEN_WAL) != 0;
  int rc = gReal->xOpen(gReal, name, ff->real, flags, outFlags);
  // SQLite calls xClose only when pMethods is set: set ours exactly when the
  // real layer set its own.
  ff->base.pMethods = ff->real->pMethods ? &kMethods : nullptr;
  return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int sync) { return gReal->xDelete(gReal, name, sync); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gReal->xAccess(gReal, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return gReal->xFullPathname(gReal, name, n, out); }
void* xDlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void xDlError(sqlite3_vfs*, int n, char* msg) { gReal->xDlError(gReal, n, msg); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gReal->xDlSym(gReal, h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { gReal->xDlClose(gReal, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
int xSleep(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
int xCurrentTime(sqlite3_vfs*, double* t) { return gReal->xCurrentTime(gReal, t); }
int xGetLastError(sqlite3_vfs*, int n, char* msg) { return gReal->xGetLastError(gReal, n, msg); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return gReal->xCurrentTimeInt64(gReal, t); }

}  // namespace

bool InstallSQLiteFaults() {
  static std::once_flag once;
  static bool ok = false;
  // The outcome is kept, so a later call repeats the first answer, even a failure, without trying
  // again.
  std::call_once(once, [] {
    // Must come before the registration below: afterwards the default would be this very layer,
    // which would then forward to itself.
    gReal = sqlite3_vfs_find(nullptr);
    if (gReal == nullptr) return;
    std::memset(&gVfs, 0, sizeof gVfs);
    gVfs.iVersion = 2;
    // Room for the wrapper plus whatever the real layer needs for its own file; less would let the
    // real file run past the block.
    gVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + gReal->szOsFile;
    gVfs.mxPathname = gReal->mxPathname;
    gVfs.zName = "dv-faults";
    gVfs.xOpen = xOpen;
    gVfs.xDelete = xDelete;
    gVfs.xAccess = xAccess;
    gVfs.xFullPathname = xFullPathname;
    gVfs.xDlOpen = xDlOpen;
    gVfs.xDlError = xDlError;
    gVfs.xDlSym = xDlSym;
    gVfs.xDlClose = xDlClose;
    gVfs.xRandomness = xRandomness;
    gVfs.xSleep = xSleep;
    gVfs.xCurrentTime = xCurrentTime;
    gVfs.xGetLastError = xGetLastError;
    gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 1 makes this the default layer, so connections opened from now on without a named layer
    // use it, while those already open keep theirs.
    ok = sqlite3_vfs_register(&gVfs, 1) == SQLITE_OK;
  });
  return ok;
}

void ArmSQLiteFault(TSQLiteFault fault, int skipWrites) {
  // The count is stored before the fault, so a write on another thread that sees the new fault
  // does not meet an old count.
  gSkipWrites.store(skipWrites);
  gFault.store(static_cast<int>(fault));
}

void ClearSQLiteFault() {
  // Disarmed first: if this came last, a persistent commit fault could strike in between and arm
  // the general fault again.
  gFailCommit.store(-1);
  gFault.store(static_cast<int>(TSQLiteFault::None));
  gSkipWrites.store(0);
}

void ArmSQLiteCommitFault(int skipCommits, bool persistent, TSQLiteFault fault) {
  // How to fail is stored before which commit fails, since setting the target is what arms the
  // fault.
  gCommitFault.store(static_cast<int>(fault));
  gCommitPersistent.store(persistent);
  // A commit under way is not among those from now.
  gFailCommit.store(gCommits.load() + std::max(0, skipCommits));
}

int SQLiteCommitsSeen() { return gCommits.load(); }

int SQLiteFaultsFired() { return gFired.load(); }
