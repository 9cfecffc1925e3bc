// Proves the service framework's contract: the switches write and remove the
// registration record, a foreground run starts on the calling thread, keeps
// its PID and status in the record while it runs, and runs OnStop exactly once
// when the stop request comes; a failed start gives a non-zero exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/service/service.h"

namespace fs = std::filesystem;

// Points the registry store at a temporary folder named after the test process, so the tests work
// on a record of their own and not on the machine's. The variable is set before a test body
// creates its first registry or service object.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dvsvc-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same PID may have left, so each test begins without
    // a record.
    fs::remove_all(root_);
    ::setenv("DV_REGISTRY_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DV_REGISTRY_ROOT");
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(ServiceTest, InstallAndUninstallSwitches) {
  TService svc("Dorvik7", "Dorvik 7");
  const char* inst[] = {"DVService", "/INSTALL", "/SILENT"};
  EXPECT_EQ(svc.Run(3, const_cast<char**>(inst)), 0);
  TRegistry reg;
  EXPECT_EQ(reg.ReadString(kDVServiceKey, "DisplayName", ""), "Dorvik 7");
  TServiceControl ctl;
  EXPECT_TRUE(ctl.Installed());
  EXPECT_EQ(ctl.Status(), svStopped);
  // The switches are given in lower case here, so this also proves that their case does not
  // matter.
  const char* un[] = {"DVService", "/uninstall", "/silent"};
  EXPECT_EQ(svc.Run(3, const_cast<char**>(un)), 0);
  // The same ctl object reported the service as installed above, so it has to look at the store
  // again on each call.
  EXPECT_FALSE(ctl.Installed());
  EXPECT_EQ(ctl.Status(), svNotInstalled);
  EXPECT_EQ(svc.Run(3, const_cast<char**>(un)), 1);  // nothing to remove
}

TEST_F(ServiceTest, ForegroundRunStopsOnceOnRequest) {
  std::string err;
  // Registers the test program itself as the image. The control side accepts a PID only when its
  // process runs the registered program, and here that process is the test.
  ASSERT_TRUE(TService::Install("Dorvik7", "Dorvik 7", fs::read_symlink("/proc/self/exe").string(), err));
  TService svc("Dorvik7", "Dorvik 7");
  std::vector<std::string> got;
  std::atomic<int> stops{0};
  std::atomic<bool> started{false};
  svc.OnStart = [&](const std::vector<std::string>& a) {
    got = a;
    started = true;
  };
  svc.OnStop = [&] { ++stops; };
  // Run holds the calling thread until the stop request, so a second thread has to watch the
  // record and ask for the stop.
  std::thread stopper([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TServiceControl ctl;
    // The flag is set inside OnStart, possibly before the record says "Running". The wait is
    // limited to 200 rounds of 5 ms, about one second, so a status that does not arrive fails the
    // check below instead of hanging the test.
    for (int i = 0; i < 200 && ctl.Status() != svRunning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ctl.Status(), svRunning);
    EXPECT_EQ(ctl.ProcessId(), ::getpid());
    TService::RequestStop();
    // Asks twice on purpose: OnStop must still run once, which the stops count checks after the
    // join.
    TService::RequestStop();
  });
  const char* argv[] = {"DVService", "ManualStart"};
  EXPECT_EQ(svc.Run(2, const_cast<char**>(argv)), 0);
  stopper.join();
  EXPECT_EQ(got, std::vector<std::string>{"ManualStart"});
  EXPECT_EQ(stops.load(), 1);
  EXPECT_EQ(TServiceControl().Status(), svStopped);
}

TEST_F(ServiceTest, FailedStartExitsNonZero) {
  TService svc("Dorvik7", "Dorvik 7");
  bool stopped = false;
  svc.OnStart = [](const std::vector<std::string>&) { throw std::runtime_error("Unexpected System.db version found: 6.00"); };
  svc.OnStop = [&] { stopped = true; };
  const char* argv[] = {"DVService"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(svc.Run(1, const_cast<char**>(argv)), 1);
  // Looks only for the version number from the exception, so the text printed around it may
  // change.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("6.00"), std::string::npos);
  // A start that was refused has nothing to stop, so OnStop must not have run.
  EXPECT_FALSE(stopped);
}

TEST_F(ServiceTest, StoppedStatusWithALivePidReadsAsStopped) {
  // The moment between a stop's "Stopped" and the removal of its PID.
  std::string error;
  ASSERT_TRUE(TService::Install("Dorvik7", "Dorvik 7", "", error)) << error;
  TRegistry reg;
  // The test's own PID is alive throughout, so the Status text is the only thing that differs
  // between the cases.
  reg.WriteString(kDVServiceKey, "PID", std::to_string(::getpid()));
  const std::pair<const char*, TServiceState> cases[] = {
      {"Stopped", svStopped}, {"StartPending", svStartPending}, {"Running", svRunning}, {"StopPending", svStopPending}};
  for (const auto& [text, state] : cases) {
    reg.WriteString(kDVServiceKey, "Status", text);
    EXPECT_EQ(TServiceControl().Status(), state) << text;
  }
}

TEST_F(ServiceTest, ASecondRunBesideTheRecordsProcessLeavesTheRecordAlone) {
  // The record's process: a live one of this same program.
  const pid_t first = ::fork();
  if (first == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(first, 0);
  std::string error;
  ASSERT_TRUE(TService::Install("Dorvik7", "Dorvik 7", fs::read_symlink("/proc/self/exe").string(), error)) << error;
  TRegistry reg;
  reg.WriteString(kDVServiceKey, "PID", std::to_string(first));
  reg.WriteString(kDVServiceKey, "Status", "Running");
  TService second("Dorvik7", "Dorvik 7");
  // The start is made to fail because a failing run that owned the record would write its own
  // status and error there; the checks below show that the first process's values survive.
  second.OnStart = [](const std::vector<std::string>&) { throw std::runtime_error("The data folder is in use"); };
  const char* argv[] = {"DVService"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(second.Run(1, const_cast<char**>(argv)), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(reg.ReadString(kDVServiceKey, "PID", ""), std::to_string(first));
  EXPECT_EQ(reg.ReadString(kDVServiceKey, "Status", ""), "Running");
  EXPECT_EQ(TServiceControl().ProcessId(), first);
  // Nor can the record be taken away from it.
  TService svc("Dorvik7", "Dorvik 7");
  const char* un[] = {"DVService", "/UNINSTALL", "/SILENT"};
  EXPECT_EQ(svc.Run(3, const_cast<char**>(un)), 1);
  EXPECT_TRUE(TServiceControl().Installed());
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  // A failed start with the record to itself keeps its reason there.
  TService third("Dorvik7", "Dorvik 7");
  // The first process is killed and reaped by now, so its PID names no live process and this run
  // may use the record. Unreaped it would linger as a zombie with a PID that still exists. The
  // handler is the same as before, so only the ownership of the record differs.
  third.OnStart = second.OnStart;
  testing::internal::CaptureStderr();
  EXPECT_EQ(third.Run(1, const_cast<char**>(argv)), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(TServiceControl().StartError(), "The data folder is in use");
  EXPECT_EQ(TServiceControl().Status(), svStopped);
}
