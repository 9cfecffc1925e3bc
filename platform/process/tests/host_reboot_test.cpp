// The host restart is opt-in: without either variable nothing reaches the
// system call; the record file takes one line per request and nothing more;
// with the switch on, the call's refusal comes back as its reason.
#include "platform/process/host_reboot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class HostReboot : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DV_REBOOT_RECORD");
    unsetenv("DV_ALLOW_HOST_REBOOT");
    SetHostRebootCall([this] {
      ++calls_;
      return result_;
    });
  }
  void TearDown() override {
    SetHostRebootCall(nullptr);
    unsetenv("DV_REBOOT_RECORD");
    unsetenv("DV_ALLOW_HOST_REBOOT");
  }
  int calls_ = 0;
  int result_ = 0;
};

TEST_F(HostReboot, RefusedUnlessAllowed) {
  std::string error;
  for (const char* allow : {static_cast<const char*>(nullptr), "", "0", "yes"}) {
    if (allow != nullptr) setenv("DV_ALLOW_HOST_REBOOT", allow, 1);
    EXPECT_FALSE(RequestHostReboot(error));
    EXPECT_EQ(error, "host restart is not enabled (DV_ALLOW_HOST_REBOOT)");
  }
  EXPECT_EQ(calls_, 0);
}

TEST_F(HostReboot, AllowedCallsTheSystemAndReportsItsRefusal) {
  setenv("DV_ALLOW_HOST_REBOOT", "1", 1);
  std::string error;
  EXPECT_TRUE(RequestHostReboot(error));
  EXPECT_EQ(error, "");
  result_ = EPERM;
  EXPECT_FALSE(RequestHostReboot(error));
  EXPECT_EQ(error, "Operation not permitted");
  EXPECT_EQ(calls_, 2);
}

TEST_F(HostReboot, RecordTakesOneLineAndRestartsNothing) {
  const std::string file = testing::TempDir() + "reboot_record.txt";
  std::remove(file.c_str());
  setenv("DV_REBOOT_RECORD", file.c_str(), 1);
  setenv("DV_ALLOW_HOST_REBOOT", "1", 1);
  std::string error;
  EXPECT_TRUE(RequestHostReboot(error));
  std::ifstream in(file);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(calls_, 0);
  std::remove(file.c_str());
}

}  // namespace
