// Proves the registry store's contract with operators and the other program:
// one folder per key, one file per value holding exactly the text, secrets not
// readable by others, atomic replacement, and names that cannot escape a key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/registry/registry.h"

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dvreg-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(RegistryTest, LayoutIsFolderPerKeyFilePerValue) {
  TRegistry reg(root_.string());
  EXPECT_FALSE(reg.KeyExists(kDVRegistryKey));
  EXPECT_EQ(reg.ReadString(kDVRegistryKey, "HTTPPort", "80"), "80");
  reg.WriteString(kDVRegistryKey, "AdminHash", "0A1B2C3D-ABC");
  reg.WriteString("Software\\Quennel\\Dorvik 7", "LocalIP", "127.0.0.1\r\n127.0.0.2");
  fs::path file = root_ / "Software/Quennel/Dorvik 7/AdminHash";
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "0A1B2C3D-ABC");  // no line end added
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*reg.ReadString(kDVRegistryKey, "LocalIP"), "127.0.0.1\r\n127.0.0.2");
  EXPECT_EQ(reg.ValueNames(kDVRegistryKey), (std::vector<std::string>{"AdminHash", "LocalIP"}));
  // An empty value exists and reads as empty, not as the default.
  reg.WriteString(kDVRegistryKey, "AdminPath", "");
  EXPECT_EQ(reg.ReadString(kDVRegistryKey, "AdminPath", "admin"), "");
  EXPECT_TRUE(reg.DeleteValue(kDVRegistryKey, "AdminPath"));
  EXPECT_FALSE(reg.ValueExists(kDVRegistryKey, "AdminPath"));
  EXPECT_TRUE(reg.DeleteKey(kDVRegistryKey));
  EXPECT_FALSE(reg.KeyExists(kDVRegistryKey));
}

TEST_F(RegistryTest, RootFromEnvironment) {
  ::setenv("DV_REGISTRY_ROOT", root_.c_str(), 1);
  EXPECT_EQ(TRegistry::RegistryRoot(), root_.string());
  ::unsetenv("DV_REGISTRY_ROOT");
}

TEST_F(RegistryTest, NamesCannotEscapeTheKey) {
  TRegistry reg(root_.string());
  for (const char* bad : {"", "..", "a/b", ".tmp.x"})
    EXPECT_THROW(reg.WriteString(kDVRegistryKey, bad, "x"), ERegistryError) << bad;
  EXPECT_THROW(reg.WriteString("Software/../../etc", "x", "y"), ERegistryError);
}

TEST_F(RegistryTest, ReadersNeverSeeHalfAValue) {
  TRegistry reg(root_.string());
  const std::string a(100000, 'a'), b(100000, 'b');
  reg.WriteString(kDVRegistryKey, "AdminHash", a);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) reg.WriteString(kDVRegistryKey, "AdminHash", i % 2 ? a : b);
    done = true;
  });
  while (!done) {
    auto v = reg.ReadString(kDVRegistryKey, "AdminHash");
    ASSERT_TRUE(v.has_value());
    ASSERT_TRUE(*v == a || *v == b);
  }
  writer.join();
  EXPECT_EQ(reg.ValueNames(kDVRegistryKey).size(), 1u);  // no temporary files left
}
