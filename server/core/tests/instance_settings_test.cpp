// Instance settings in the registry store: a missing key is created with
// ProgramPath and the default DataFolder, the fifteen values read with their
// defaults (an empty value stays empty), a DataFolder without its trailing
// '/' is used with one and left as written, an empty one is replaced by the
// default and written back, the folder tree is made, the data-folder lock
// admits one holder at a time (whatever becomes of its file), and an install
// is made private at start.
#include "server/core/instance_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/registry.h"
#include "platform/shell/special_folders.h"

namespace fs = std::filesystem;

namespace {

class InstanceSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dv_instance_XXXXXX";
    dir_ = mkdtemp(tmpl);
    reg_ = std::make_unique<TRegistry>(dir_ + "/reg");
    def_ = dir_ + "/share/Quennel/Dorvik 7/";
  }
  void TearDown() override {
    fs::remove_all(dir_);
  }
  std::string dir_;
  std::unique_ptr<TRegistry> reg_;
  std::string def_;
};

TEST_F(InstanceSettingsTest, MissingKeyGetsProgramPathDataFolderAndDefaults) {
  TManagerSettings s;
  std::string folder = ReadManagerSettings(*reg_, s, def_);
  EXPECT_EQ(folder, def_);
  EXPECT_EQ(reg_->ReadString(kDVRegistryKey, "DataFolder", "?"), def_);
  EXPECT_EQ(reg_->ReadString(kDVRegistryKey, "ProgramPath", "?"), ProgramFilePath());
  EXPECT_EQ(s.AdminPath, "admin");
  EXPECT_EQ(s.HTTPPort, "80");
  EXPECT_EQ(s.WSPort, "8080");
  EXPECT_EQ(s.HTTPSPort, "443");
  EXPECT_EQ(s.WSSPort, "8443");
  EXPECT_EQ(s.SSL, "No");
  EXPECT_EQ(s.SSLRedirect, "No");
  EXPECT_EQ(s.LocalIP, "All");
  EXPECT_EQ(s.AdminTimeout, "0");
  EXPECT_EQ(s.AdminHash, "");
  for (const char* sub : kDataSubFolders) EXPECT_TRUE(fs::is_directory(folder + sub)) << sub;
  ASSERT_EQ(s.Pairs().size(), 15u);
  EXPECT_EQ(s.Pairs().front().first, "AdminHash");
  EXPECT_EQ(s.Pairs().back().first, "LocalIP");
}

TEST_F(InstanceSettingsTest, DataFolderWithoutSlashIsUsedWithOneAndNotRewritten) {
  reg_->WriteString(kDVRegistryKey, "DataFolder", dir_ + "/data");
  reg_->WriteString(kDVRegistryKey, "HTTPPort", "8081");
  reg_->WriteString(kDVRegistryKey, "LocalIP", "");
  TManagerSettings s;
  EXPECT_EQ(ReadManagerSettings(*reg_, s, def_), dir_ + "/data/");
  EXPECT_EQ(reg_->ReadString(kDVRegistryKey, "DataFolder", "?"), dir_ + "/data");
  EXPECT_EQ(s.HTTPPort, "8081");
  EXPECT_EQ(s.LocalIP, "");  // present but empty stays empty
  EXPECT_TRUE(fs::is_directory(dir_ + "/data/TourneyResults"));
}

TEST_F(InstanceSettingsTest, EmptyDataFolderIsReplacedByTheDefault) {
  reg_->WriteString(kDVRegistryKey, "DataFolder", "");
  TManagerSettings s;
  EXPECT_EQ(ReadManagerSettings(*reg_, s, def_), def_);
  EXPECT_EQ(reg_->ReadString(kDVRegistryKey, "DataFolder", "?"), def_);
}

TEST_F(InstanceSettingsTest, DataFolderLockAdmitsOneHolder) {
  std::string folder = dir_ + "/";
  TDataFolderLock first, second;
  std::string error;
  ASSERT_TRUE(first.Acquire(folder, error)) << error;
  EXPECT_FALSE(second.Acquire(folder, error));
  EXPECT_NE(error.find("in use by another DVService"), std::string::npos) << error;
  // Replaced (as a rename over it would) or removed, the file frees nothing:
  // the folder itself is held.
  std::ofstream(folder + "new.lock") << "0";
  fs::rename(folder + "new.lock", folder + "DVService.lock");
  EXPECT_FALSE(second.Acquire(folder, error));
  EXPECT_NE(error.find("in use by another DVService"), std::string::npos) << error;
  fs::remove(folder + "DVService.lock");
  EXPECT_FALSE(second.Acquire(folder, error));
  first.Release();
  EXPECT_TRUE(second.Acquire(folder, error)) << error;
}

mode_t Mode(const std::string& Path) {
  struct stat st {};
  EXPECT_EQ(::lstat(Path.c_str(), &st), 0) << Path;
  return st.st_mode & 07777;
}

TEST_F(InstanceSettingsTest, AnInstallIsMadePrivateWithoutFollowingLinks) {
  const std::string data = dir_ + "/data/", reg = dir_ + "/reg/", outside = dir_ + "/outside.txt";
  fs::create_directories(data + "Logs/old");
  fs::create_directories(data + "Snapshots");
  fs::create_directories(reg + "Software");
  for (const std::string& f : {data + "System.db", data + "Logs/old/e.txt", data + "Snapshots/download_X",
                               reg + "Software/AdminHash", outside})
    std::ofstream(f) << "x";
  fs::create_symlink(outside, data + "link.txt");
  for (const std::string& p : {data, data + "Logs", data + "Logs/old", reg, reg + "Software"}) ::chmod(p.c_str(), 0755);
  for (const std::string& p : {data + "System.db", data + "Logs/old/e.txt", reg + "Software/AdminHash", outside})
    ::chmod(p.c_str(), 0644);
  MakeDataFolderPrivate(data, reg);
  EXPECT_FALSE(fs::exists(data + "Snapshots"));
  for (const std::string& p : {data, data + "Logs", data + "Logs/old", reg, reg + "Software"})
    EXPECT_EQ(Mode(p), 0700u) << p;
  for (const std::string& p : {data + "System.db", data + "Logs/old/e.txt", reg + "Software/AdminHash"})
    EXPECT_EQ(Mode(p), 0600u) << p;
  EXPECT_EQ(Mode(outside), 0644u);  // reached only through a link
}

// The data folder may be a shared place: the start makes private what the
// server owns and leaves the operator's own entries as it found them. A
// sub-folder already private is not walked (its content is the server's,
// written private), so a start costs the same however many files it holds.
TEST_F(InstanceSettingsTest, TheStartMakesPrivateOnlyWhatTheServerOwns) {
  const std::string data = dir_ + "/shared/";
  fs::create_directories(data + "Photos/2026");
  fs::create_directories(data + "HandHistory");
  fs::create_directories(data + "Logs");
  struct Entry {
    std::string path;
    mode_t before, after;
  } entries[] = {
      // The operator's.
      {data + "notes.txt", 0644, 0644},
      {data + "run.sh", 0755, 0755},
      {data + "Photos", 0775, 0775},
      {data + "Photos/2026", 0755, 0755},
      {data + "Photos/2026/a.jpg", 0664, 0664},
      {data + "System.db.bak", 0644, 0644},
      // The server's.
      {data + "System.db", 0644, 0600},
      {data + "Accounts.db", 0644, 0600},
      {data + "Accounts.db-wal", 0644, 0600},
      {data + "Accounts.db-shm", 0644, 0600},
      {data + "PlayerData.db-journal", 0644, 0600},
      {data + "DVService.lock", 0644, 0600},
      {data + "Logs", 0755, 0700},
      {data + "Logs/EventLog2026-12-15.txt", 0644, 0600},  // an older release's, in an open folder
      // A private folder is not walked: what is in it stays as it is.
      {data + "HandHistory", 0700, 0700},
      {data + "HandHistory/HH2026-12-15 Table.txt", 0640, 0640},
  };
  for (const Entry& e : entries) {
    if (!fs::exists(e.path)) std::ofstream(e.path) << "x";
    ASSERT_EQ(::chmod(e.path.c_str(), e.before), 0) << e.path;
  }
  ::chmod(data.c_str(), 0755);
  MakeDataFolderPrivate(data, "");
  EXPECT_EQ(Mode(data), 0700u);
  for (const Entry& e : entries) EXPECT_EQ(Mode(e.path), e.after) << e.path;
}

}  // namespace
