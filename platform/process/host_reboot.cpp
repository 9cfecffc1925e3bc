/*
 * Restarts the host on request, subject to environment variables read at each call. With a record
 * file named, a line is appended there and no restart is made; otherwise the restart must be
 * explicitly allowed.
 */
#include "platform/process/host_reboot.h"

#include <sys/reboot.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

namespace {

// reboot does not flush file systems, so sync comes first. Returns 0 or the errno value.
int RealRebootCall() {
  sync();
  return reboot(RB_AUTOBOOT) == 0 ? 0 : errno;
}

std::mutex& CallMutex() {
  static std::mutex m;
  return m;
}

std::function<int()>& Call() {
  static std::function<int()> call = RealRebootCall;
  return call;
}

}  // namespace

void SetHostRebootCall(std::function<int()> C) {
  std::lock_guard<std::mutex> lock(CallMutex());
  // An empty function restores the real call, so the stored one can always be invoked.
  Call() = C ? std::move(C) : std::function<int()>(RealRebootCall);
}

bool RequestHostReboot(std::string& Error) {
  Error.clear();
  if (const char* record = std::getenv("DV_REBOOT_RECORD"); record != nullptr && *record != '\0') {
    std::ofstream out(record, std::ios::app);
    out << "reboot requested at " << std::time(nullptr) << "\n";
    if (!out) {
      Error = std::string("cannot write ") + record;
      return false;
    }
    return true;
  }
  const char* allow = std::getenv("DV_ALLOW_HOST_REBOOT");
  if (allow == nullptr || std::strcmp(allow, "1") != 0) {
    Error = "host restart is not enabled (DV_ALLOW_HOST_REBOOT)";
    return false;
  }
  std::function<int()> call;
  {
    std::lock_guard<std::mutex> lock(CallMutex());
    // Copied so that the call runs without holding the mutex.
    call = Call();
  }
  if (int e = call(); e != 0) {
    Error = std::strerror(e);
    return false;
  }
  return true;
}
