// The manager polls the service's state every 100 ms during a wait, so one
// read must stay far below that (target: under 5 ms) on the direct backend:
// a registered service whose process runs (record, status and PID read, the
// process checked in /proc).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "platform/service/service_backend.h"

extern char** environ;

static void BM_GetServiceStateDirect(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("dvstate-bench-" + std::to_string(::getpid()));
  ::setenv("DV_REGISTRY_ROOT", root.c_str(), 1);
  ::setenv("DV_SERVICE_BACKEND", "direct", 1);
  std::string error;
  TService::Install("Dorvik7", "Dorvik 7", "/bin/sleep", error);
  char arg0[] = "/bin/sleep", arg1[] = "600";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ);
  TRegistry().WriteString(kDVServiceKey, "PID", std::to_string(pid));
  TRegistry().WriteString(kDVServiceKey, "Status", "Running");
  auto backend = MakeServiceBackend();
  if (backend->State() != scRunning) state.SkipWithError("the service does not read as running");
  for (auto _ : state) benchmark::DoNotOptimize(backend->State());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  fs::remove_all(root);
}
BENCHMARK(BM_GetServiceStateDirect)->Unit(benchmark::kMicrosecond);
