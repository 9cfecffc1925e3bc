#include "platform/service/service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>

#include "platform/process/run_program.h"
#include "platform/registry/registry.h"
#include "platform/service/service_backend.h"

extern char** environ;

namespace {

std::string ServiceKey(const std::string& name) { return std::string("SYSTEM/CurrentControlSet/Services/") + name; }

int g_stop_pipe[2] = {-1, -1};

void OnSignal(int) {
  int saved = errno;
  char c = 's';
  [[maybe_unused]] ssize_t n = ::write(g_stop_pipe[1], &c, 1);
  errno = saved;
}

// The program a live process runs: its program file, also once that file was
// replaced by rename while it runs (an upgrade: the link then reads "<path>
// (deleted)"); when that link cannot be read (another user's process), the
// path it was started with. "" when neither can be read.
std::string ProcessProgram(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink(proc + "/exe", ec).string();
  if (!ec) {
    static constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
    return exe;
  }
  std::ifstream in(proc + "/cmdline", std::ios::binary);
  std::string argv0;
  std::getline(in, argv0, '\0');
  return argv0;
}

// The record's process: pid alive and running the program `image` (by its
// name: a program moved with its record still counts). A PID left by a
// crash and reused by another program reads as no process.
bool ProcessRuns(pid_t pid, const std::string& image) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
  if (image.empty()) return true;
  const std::filesystem::path runs = ProcessProgram(pid);
  if (runs.empty()) return true;  // cannot tell: trust the record
  std::error_code ec;
  const auto want = std::filesystem::weakly_canonical(image, ec);
  return runs == want || runs.filename() == want.filename();
}

// The record's PID when ProcessRuns holds for it, else 0.
pid_t RecordedProcess(const TRegistry& reg, const std::string& key) {
  auto pid_text = reg.ReadString(key, "PID");
  if (!pid_text) return 0;
  pid_t pid = static_cast<pid_t>(std::atoi(pid_text->c_str()));
  return ProcessRuns(pid, reg.ReadString(key, "ImagePath", "")) ? pid : 0;
}

}  // namespace

const char* ServiceStateText(TServiceState s) {
  switch (s) {
    case svNotInstalled: return "NotInstalled";
    case svStopped: return "Stopped";
    case svStartPending: return "StartPending";
    case svRunning: return "Running";
    case svStopPending: return "StopPending";
  }
  return "Stopped";
}

TService::TService(std::string name, std::string displayName)
    : name_(std::move(name)), displayName_(std::move(displayName)) {}

bool TService::Install(const std::string& name, const std::string& displayName, const std::string& imagePath,
                       std::string& error) {
  try {
    TRegistry reg;
    std::string key = ServiceKey(name);
    reg.WriteString(key, "DisplayName", displayName);
    reg.WriteString(key, "ImagePath", imagePath);
    reg.WriteString(key, "Start", "Auto");
    reg.WriteString(key, "Status", ServiceStateText(svStopped));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool TService::Uninstall(const std::string& name, std::string& error) {
  try {
    TRegistry reg;
    if (!reg.KeyExists(ServiceKey(name))) {
      error = "The service is not installed.";
      return false;
    }
    // Without its record nothing could stop the process any more.
    if (const pid_t pid = RecordedProcess(reg, ServiceKey(name)); pid > 0 && pid != ::getpid()) {
      error = "The service is still running (process " + std::to_string(pid) + "): stop it before unregistering it.";
      return false;
    }
    if (!reg.DeleteKey(ServiceKey(name))) {
      error = "Cannot remove the service record.";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

void TService::RequestStop() {
  if (g_stop_pipe[1] >= 0) OnSignal(SIGTERM);
}

void TService::SetStatus(TServiceState s, const std::string& startError) {
  // Only a registered service keeps its status in the record; a foreground
  // run of an unregistered program leaves the registry alone, and so does a
  // second run beside the record's live process (it would hide that one).
  if (!ownsRecord_) return;
  try {
    TRegistry reg;
    std::string key = ServiceKey(name_);
    if (!reg.KeyExists(key)) return;
    if (const pid_t other = s == svStartPending ? RecordedProcess(reg, key) : 0; other > 0 && other != ::getpid()) {
      ownsRecord_ = false;
      return;
    }
    reg.WriteString(key, "Status", ServiceStateText(s));
    if (s == svStopped)
      reg.DeleteValue(key, "PID");
    else
      reg.WriteString(key, "PID", std::to_string(::getpid()));
    // Why the last start failed: a service started detached has no terminal,
    // so the manager and the operator read it here.
    if (!startError.empty())
      reg.WriteString(key, "StartError", startError);
    else if (s == svRunning)
      reg.DeleteValue(key, "StartError");
  } catch (...) {
  }
}

int TService::Run(int argc, char** argv) {
  bool install = false, uninstall = false, silent = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string u = a;
    for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == "/INSTALL" || u == "-INSTALL") install = true;
    else if (u == "/UNINSTALL" || u == "-UNINSTALL") uninstall = true;
    else if (u == "/SILENT" || u == "-SILENT") silent = true;
    else args.push_back(a);
  }
  if (install || uninstall) {
    std::string error;
    const std::string image = std::filesystem::read_symlink("/proc/self/exe").string();
    bool ok = install ? Install(name_, displayName_, image, error) : Uninstall(name_, error);
    // Under systemd the unit is what starts the program; the record stays
    // beside it for the manager's description and the operator.
    if (ok && UseSystemdBackend()) ok = install ? SystemdInstall(image, error) : SystemdUninstall(error);
    if (!silent) {
      if (ok)
        std::cout << "Service " << (install ? "installed" : "uninstalled") << " successfully" << std::endl;
      else
        std::cerr << error << std::endl;
    }
    return ok ? 0 : 1;
  }

  if (::pipe2(g_stop_pipe, O_CLOEXEC) != 0) {
    std::cerr << "Cannot create the stop pipe: " << std::strerror(errno) << std::endl;
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  SetStatus(svStartPending);
  try {
    if (OnStart) OnStart(args);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    SetStatus(svStopped, e.what());
    return 1;
  }
  SetStatus(svRunning);
  SystemdNotifyReady();

  for (;;) {
    pollfd p{g_stop_pipe[0], POLLIN, 0};
    int r = ::poll(&p, 1, -1);
    if (r > 0) break;
    if (r < 0 && errno != EINTR) break;
  }
  SetStatus(svStopPending);
  if (OnStop) OnStop();
  SetStatus(svStopped);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  ::close(g_stop_pipe[0]);
  ::close(g_stop_pipe[1]);
  g_stop_pipe[0] = g_stop_pipe[1] = -1;
  return 0;
}

TServiceControl::TServiceControl(std::string name) : key_(ServiceKey(name)) {}

bool TServiceControl::Installed() const { return TRegistry().KeyExists(key_); }

pid_t TServiceControl::ProcessId() const { return RecordedProcess(TRegistry(), key_); }

std::string TServiceControl::StartError() const { return TRegistry().ReadString(key_, "StartError", ""); }

pid_t FindProgramProcess(const std::string& Image) {
  std::error_code ec;
  const auto want = std::filesystem::weakly_canonical(Image, ec);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (pid != ::getpid() && !want.empty() && ProcessProgram(pid) == want.string()) return pid;
  }
  return 0;
}

TServiceState TServiceControl::Status() const {
  TRegistry reg;
  if (!reg.KeyExists(key_)) return svNotInstalled;
  if (ProcessId() == 0) return svStopped;
  // A stop writes "Stopped" a moment before it removes the PID: that moment
  // reads as stopped, never as running.
  std::string s = reg.ReadString(key_, "Status", "Stopped");
  for (TServiceState st : {svStopped, svStartPending, svRunning, svStopPending})
    if (s == ServiceStateText(st)) return st;
  return svRunning;
}

namespace {

// A service's environment as a service manager gives it: not the desktop
// session's of whoever pressed Start (its display, bus, sudo variables), only
// the user's identity, the search path, language, time zone, temporary
// folder, the sanitizers' options and our own DV_ settings.
std::vector<std::string> ServiceEnvironment() {
  std::vector<std::string> env;
  bool path = false;
  for (char** e = environ; e && *e; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (key == "PATH" || key == "HOME" || key == "USER" || key == "LOGNAME" || key == "LANG" || key == "TZ" ||
        key == "TMPDIR" || key.rfind("LC_", 0) == 0 ||
        key.rfind("DV_", 0) == 0 || key == "ASAN_OPTIONS" || key == "UBSAN_OPTIONS" || key == "LSAN_OPTIONS" ||
        key == "TSAN_OPTIONS") {
      env.push_back(kv);
      path = path || key == "PATH";
    }
  }
  if (!path) env.push_back("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  return env;
}

}  // namespace

bool TServiceControl::Start(const std::vector<std::string>& args, std::string& error) const {
  TRegistry reg;
  if (!reg.KeyExists(key_)) {
    error = "The service is not installed.";
    return false;
  }
  if (ProcessId() != 0) {
    error = "The service is already running.";
    return false;
  }
  std::string image = reg.ReadString(key_, "ImagePath", "");
  std::vector<std::string> argv{image};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = 0;
  if (int rc = SpawnDetached(argv, ServiceEnvironment(), /*SearchPath=*/false, /*NewSession=*/true, pid); rc != 0) {
    error = "Cannot start " + image + ": " + std::strerror(rc);
    return false;
  }
  // Reap it later without blocking: the child is our process until it exits.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

bool TServiceControl::Stop(std::string& error) const {
  pid_t pid = ProcessId();
  if (pid == 0) {
    error = "The service is not running.";
    return false;
  }
  if (::kill(pid, SIGTERM) != 0) {
    error = std::string("Cannot stop the service: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool TServiceControl::Kill(std::string& error) const {
  pid_t pid = ProcessId();
  if (pid == 0) {
    error = "The service is not running.";
    return false;
  }
  if (::kill(pid, SIGKILL) != 0) {
    error = std::string("Cannot end the service process: ") + std::strerror(errno);
    return false;
  }
  return true;
}
