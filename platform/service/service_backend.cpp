/*
 * Turns start, stop and status requests either into calls on TServiceControl, which works from the
 * registration record, or into runs of systemctl whose printed properties are mapped to the same
 * state codes. MakeServiceBackend chooses between the two by asking UseSystemdBackend. Under
 * systemd the start arguments travel by file: Start writes start.env, the unit text from
 * SystemdUnitText loads it as environment, and SystemdNotifyReady deletes it once the service
 * reports ready. The unit, its drop-in and start.env are all written by one helper that renames a
 * finished temporary into place.
 */
#include "platform/service/service_backend.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/process/run_program.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnitName = "Dorvik7.service";

std::string EnvOr(const char* name, const char* def) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string(def);
}

// Writes a temporary in the target's own folder and renames it over the target, so a reader such
// as systemd sees the old file or the new one, but no half-written text.
bool WriteWholeFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  std::error_code ec;
  // The error code is not looked at: a folder that could not be made shows up as a failed open
  // just below.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "Cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The mode given to open is cut by the umask and has no effect on a .tmp file that already
  // exists, so it is set again here. "&& ok" stands last so that this call and close run even
  // after an earlier step failed.
  ok = ::fchmod(fd, mode) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "Cannot write " + path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Waits for systemctl to end. Output is filled on failure too, while error is touched only then.
// args must not be empty, since its first word names the failed command in the message.
bool Systemctl(const std::vector<std::string>& args, std::string& error, std::string* output = nullptr) {
  std::vector<std::string> argv{"systemctl"};
  argv.insert(argv.end(), args.begin(), args.end());
  TProgramRun run = RunProgram(argv);
  if (output) *output = run.Output;
  if (run.Succeeded()) return true;
  error = "systemctl " + args.front() + ": " + run.FailureText();
  return false;
}

// A path in a unit's command line: quoted when it holds blanks, with '\' and
// '"' escaped, and '%' and '$' doubled so systemd takes them literally.
std::string UnitWord(const std::string& path) {
  std::string out;
  // A backslash or a quote mark turns quoting on by itself, so the escapes below only ever land
  // inside quotes. For example, /opt/my app/50% becomes "/opt/my app/50%%", and /opt/app stays as
  // it is.
  bool quote = path.find_first_of(" \t\"'\\") != std::string::npos;
  for (char c : path) {
    if (c == '%' || c == '$') out += c;
    if (quote && (c == '\\' || c == '"')) out += '\\';
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

class TDirectBackend : public TServiceBackend {
 public:
  TServiceStateCode State() const override {
    // The record's folder tells registered from not; any other failure to
    // look at it (a file in its place, no access) is an unreadable store.
    struct stat st {};
    const std::string dir = TRegistry::RegistryRoot() + "/" + kDVServiceKey;
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT ? scNotRegistered : scUnknown;
    if (!S_ISDIR(st.st_mode) || ::access(dir.c_str(), R_OK | X_OK) != 0) return scUnknown;
    switch (control_.Status()) {
      case svNotInstalled: return scNotRegistered;
      case svStopped: return scStopped;
      case svStartPending: return scStarting;
      case svRunning: return scRunning;
      case svStopPending: return scStopping;
    }
    return scUnknown;
  }
  pid_t ProcessId() const override { return control_.ProcessId(); }
  bool Start(const std::vector<std::string>& Args, std::string& Error) const override {
    return control_.Start(Args, Error);
  }
  bool Stop(std::string& Error) const override { return control_.Stop(Error); }

 private:
  TServiceControl control_;
};

class TSystemdBackend : public TServiceBackend {
 public:
  TServiceStateCode State() const override {
    std::string error, out;
    if (!Systemctl({"show", "-p", "LoadState,ActiveState,MainPID", "Dorvik7"}, error, &out)) return scUnknown;
    // For a unit it does not know, systemctl show still succeeds and reports ActiveState=inactive.
    // This test must therefore come before the ones below, or an unregistered service would read
    // as stopped.
    if (Property(out, "LoadState") == "not-found") return scNotRegistered;
    const std::string active = Property(out, "ActiveState");
    // A failed unit has no running service and can be started again, so it counts as stopped.
    if (active == "inactive" || active == "failed") return scStopped;
    if (active == "activating") return scStarting;
    if (active == "active") return scRunning;
    if (active == "deactivating") return scStopping;
    return scUnknown;
  }
  pid_t ProcessId() const override {
    std::string error, out;
    if (!Systemctl({"show", "-p", "MainPID", "Dorvik7"}, error, &out)) return 0;
    // systemd reports MainPID=0 when there is no main process, and atol gives 0 for a missing
    // property, so both read as "none".
    return static_cast<pid_t>(std::atol(Property(out, "MainPID").c_str()));
  }
  bool Start(const std::vector<std::string>& Args, std::string& Error) const override {
    std::string line = "DV_START_ARGS=";
    // {"A", "B"} gives the line DV_START_ARGS=A B. systemd splits it into words again because
    // $DV_START_ARGS stands unquoted and alone in the unit's ExecStart.
    for (size_t i = 0; i < Args.size(); ++i) line += (i ? " " : "") + Args[i];
    // Written before the start is asked for, because systemd reads the environment file when it
    // launches the program.
    if (!WriteWholeFile(SystemdStartEnvFile(), line + "\n", 0644, Error)) return false;
    // With Type=notify a plain start would wait for the service's READY=1; --no-block returns once
    // the job is queued.
    return Systemctl({"start", "--no-block", "Dorvik7"}, Error);
  }
  bool Stop(std::string& Error) const override { return Systemctl({"stop", "--no-block", "Dorvik7"}, Error); }
  bool SetDescription(const std::string& Text, std::string& Error) const override {
    // The record comes first: this call fails when the service is not registered, and then no
    // drop-in is written for it.
    if (!TServiceBackend::SetDescription(Text, Error)) return false;
    // A drop-in overrides the Description= of the main unit without editing it, so a later
    // SystemdInstall, which rewrites only the unit file, leaves this text in force.
    std::string dropIn = SystemdUnitDir() + "/" + kUnitName + ".d/description.conf";
    if (!WriteWholeFile(dropIn, "[Unit]\nDescription=" + Text + "\n", 0644, Error)) return false;
    return Systemctl({"daemon-reload"}, Error);
  }

 private:
  // Compares only at line starts and includes the "=", so a longer property name cannot match. In
  // "LoadState=loaded\nActiveState=active\n" the search for ActiveState moves from 0 to 17,
  // matches 12 characters and returns "active" from 29 on. A missing property gives an empty
  // string, which State() ends up reporting as unknown.
  static std::string Property(const std::string& text, const std::string& name) {
    const std::string head = name + "=";
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (text.compare(at, head.size(), head) == 0) return text.substr(at + head.size(), end - at - head.size());
      at = end + 1;
    }
    return {};
  }
};

}  // namespace

bool TServiceBackend::Kill(std::string& Error) const {
  pid_t pid = ProcessId();
  // Must come before kill: a PID of 0 would signal the caller's whole process group, and -1 every
  // process it may signal.
  if (pid <= 0) {
    Error = "The service is not running.";
    return false;
  }
  if (::kill(pid, SIGKILL) != 0) {
    Error = std::string("Cannot end the service process: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Registry exceptions are turned into Error here, which keeps the promise that backend calls do
// not throw.
bool TServiceBackend::SetDescription(const std::string& Text, std::string& Error) const {
  try {
    TRegistry reg;
    if (!reg.KeyExists(kDVServiceKey)) {
      Error = "The service is not installed.";
      return false;
    }
    reg.WriteString(kDVServiceKey, "Description", Text);
    return true;
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
}

bool TServiceBackend::RunInstaller(const std::string& Image, bool Install, std::string& Error) {
  TProgramRun run = RunProgram({Image, Install ? "/INSTALL" : "/UNINSTALL", "/SILENT"});
  if (run.Succeeded()) return true;
  Error = run.FailureText();
  return false;
}

bool UseSystemdBackend() {
  const std::string chosen = EnvOr("DV_SERVICE_BACKEND", "");
  if (chosen == "direct") return false;
  if (chosen == "systemd") return true;  // a contract test on a machine without systemd
  std::error_code ec;
  // This folder exists when systemd is the running init system, not merely installed. The overload
  // with an error code answers false instead of throwing when the path cannot be examined.
  return fs::is_directory("/run/systemd/system", ec);
}

std::unique_ptr<TServiceBackend> MakeServiceBackend() {
  if (UseSystemdBackend()) return std::make_unique<TSystemdBackend>();
  return std::make_unique<TDirectBackend>();
}

std::string SystemdUnitDir() { return EnvOr("DV_SYSTEMD_UNIT_DIR", "/etc/systemd/system"); }

std::string SystemdStartEnvFile() { return EnvOr("DV_SYSTEMD_RUN_DIR", "/run/dorvik7") + "/start.env"; }

std::string SystemdUnitText(const std::string& ImagePath) {
  // The store's root goes into the unit so that the service reads the same
  // store as the installer and the manager that registered it.
  std::string root = TRegistry::RegistryRoot();
  // Type=notify relies on SystemdNotifyReady to end the "activating" state. The "-" before the
  // environment file lets it be absent, as on a boot start; $DV_START_ARGS then expands to no
  // words at all. The whole DV_REGISTRY_ROOT assignment goes through UnitWord, so a root with
  // blanks stays one assignment.
  return "[Unit]\n"
         "Description=Dorvik 7\n"
         "After=network-online.target\n"
         "Wants=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" + UnitWord(ImagePath) + " $DV_START_ARGS\n"
         "EnvironmentFile=-" + SystemdStartEnvFile() + "\n"
         "Environment=DV_ALLOW_HOST_REBOOT=1\n"
         "Environment=" + UnitWord("DV_REGISTRY_ROOT=" + root) + "\n"
         "UMask=0077\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

bool SystemdInstall(const std::string& ImagePath, std::string& Error) {
  if (!WriteWholeFile(SystemdUnitDir() + "/" + kUnitName, SystemdUnitText(ImagePath), 0644, Error)) return false;
  return Systemctl({"daemon-reload"}, Error) && Systemctl({"enable", kUnitName}, Error);
}

bool SystemdUninstall(std::string& Error) {
  // Disabled first, while systemd still knows the unit; a unit that is
  // already gone only makes disable complain.
  std::string ignored;
  Systemctl({"disable", kUnitName}, ignored);
  std::error_code ec;
  fs::remove(SystemdUnitDir() + "/" + kUnitName, ec);
  fs::remove_all(SystemdUnitDir() + "/" + kUnitName + ".d", ec);
  return Systemctl({"daemon-reload"}, Error);
}

bool SystemdNotifyReady() {
  const char* path = std::getenv("NOTIFY_SOCKET");
  // Without a notify socket, as in a run from a shell, it returns before the clean-up below, so
  // start.env is left alone.
  if (!path || !*path) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t len = std::strlen(path);
  // Refuses a path that would not fit with its terminating zero, instead of cutting it to the name
  // of another socket.
  if (len >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path, len);
  if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';  // an abstract socket
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  static constexpr char kReady[] = "READY=1";
  // The address length covers just the path's own bytes. In an abstract name each counted byte is
  // significant, so passing the full struct size would address a different socket. The message
  // goes out as 7 bytes, without the terminating zero.
  bool sent = ::sendto(fd, kReady, sizeof kReady - 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len)) >= 0;
  ::close(fd);
  // The manual start's arguments served this start only.
  std::error_code ec;
  fs::remove(SystemdStartEnvFile(), ec);
  return sent;
}
