// Crash files that fail to land while Accounts.db goes on taking bookings
// (a full crash folder, or a full disk whose store still has room in its
// log): the test seam's own contract, then a table's money across a save
// that failed, a kill and the real recovery.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/ring/crash_file_faults.h"
#include "server/ring/ring_files.h"
#include "server/core/tests/support/log_test_support.h"

namespace {

struct TSeamCase {
  TCrashFileOp Op;
  bool OldFileStays;  // false: the new file is in place, not yet safe
};

class CrashFileSeam : public ::testing::TestWithParam<TSeamCase> {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "crash_file_seam_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    ClearCrashFileFault();
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

}  // namespace

// Each operation in turn: the one failed reports the system's error, the
// file on disk is the old one or (only the folder's flush failed) the new
// one, no ".tmp" is left, and a transient fault passes the next write.
TEST_P(CrashFileSeam, EachOperationFailsInTurn) {
  const std::string path = folder_ + "Ring-P-T.dat", oldBytes = CrashListBytes({"Ann=100"}),
                    newBytes = CrashListBytes({"Ann=121"});
  WriteFileAtomic(path, oldBytes);
  ClearCrashFileFault();
  WriteFileAtomic(path, oldBytes);
  ASSERT_EQ(CrashFileOpsSeen(), 4);  // write, fsync, rename, folder fsync

  const int at = static_cast<int>(GetParam().Op);
  ArmCrashFileFault(at, false, ENOSPC);
  try {
    WriteFileAtomic(path, newBytes);
    ADD_FAILURE() << "no failure at operation " << at;
  } catch (const TFileNotDurable& e) {
    EXPECT_FALSE(GetParam().OldFileStays) << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(GetParam().OldFileStays) << e.what();
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(dvtest::ReadFile(path), GetParam().OldFileStays ? oldBytes : newBytes);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  WriteFileAtomic(path, newBytes);  // transient: the next one passes
  EXPECT_EQ(dvtest::ReadFile(path), newBytes);
  EXPECT_EQ(CrashFileOpsSeen(), at + 1 + 4);
}

INSTANTIATE_TEST_SUITE_P(Ops, CrashFileSeam,
                         ::testing::Values(TSeamCase{TCrashFileOp::Write, true}, TSeamCase{TCrashFileOp::Fsync, true},
                                           TSeamCase{TCrashFileOp::Rename, true},
                                           TSeamCase{TCrashFileOp::DirFsync, false}));

// A persistent fault on one kind of operation fails every later one of that
// kind and counts only that kind (a full disk seen by the renames alone).
TEST_F(CrashFileSeam, PersistentFaultOfOneKind) {
  const std::string path = folder_ + "Ring-P-T.dat";
  ArmCrashFileFault(1, true, EIO, TCrashFileOp::Rename);
  WriteFileAtomic(path, CrashListBytes({"Ann=1"}));
  for (int i = 0; i < 3; ++i)
    EXPECT_THROW(WriteFileAtomic(path, CrashListBytes({"Ann=2"})), std::runtime_error);
  EXPECT_EQ(CrashFileOpsSeen(), 4);
  EXPECT_EQ(dvtest::ReadFile(path), CrashListBytes({"Ann=1"}));
  ClearCrashFileFault();
  WriteFileAtomic(path, CrashListBytes({"Ann=3"}));
  EXPECT_EQ(dvtest::ReadFile(path), CrashListBytes({"Ann=3"}));
  EXPECT_EQ(CrashFileOpsSeen(), 4);
}
