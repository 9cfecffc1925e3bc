// A stand-in for DVService in the manager's tests: the same service framework
// (status and PID in the record, SIGTERM to stop), with misbehaviour on
// demand through its environment:
//   DV_FAKE_FAIL_START=1   stays "starting" for a second, then fails its start
//   DV_FAKE_HANG_START=1   never finishes its start (stays "starting")
//   DV_FAKE_HANG_STOP=1    never finishes its stop (stays "stopping")
//   DV_FAKE_IGNORE_STOP=1  ignores the stop signal (stays "running")
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/service/service.h"

namespace {
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && std::string(v) == "1";
}
}  // namespace

int main(int argc, char** argv) {
  TService service("Dorvik7", "Dorvik 7");
  service.OnStart = [](const std::vector<std::string>&) {
    if (Set("DV_FAKE_IGNORE_STOP")) ::signal(SIGTERM, SIG_IGN);
    while (Set("DV_FAKE_HANG_START")) ::pause();
    if (Set("DV_FAKE_FAIL_START")) {
      ::sleep(1);
      throw std::runtime_error("fake start failure");
    }
  };
  service.OnStop = [] {
    while (Set("DV_FAKE_HANG_STOP")) ::pause();
  };
  return service.Run(argc, argv);
}
