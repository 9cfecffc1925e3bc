// Costs of the language table on its hot paths: the "Language" packet texts
// every session start sends (prebuilt per slot, rebuilt after a change), a
// text read and filled by its handle, and Language.db's first start (1029
// rows in one transaction) against a later start that only reads them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/core/language_db.h"
#include "server/core/language_table.h"

namespace {

void BM_LanguagePacketCached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LanguageSendMembers(1));
}
BENCHMARK(BM_LanguagePacketCached);

void BM_LanguagePacketRebuild(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    LangVar(lkDialogOK).SetValue(1, (++i & 1) ? "OK" : "Okay");
    benchmark::DoNotOptimize(LanguageSendMembers(1));
  }
  LangVar(lkDialogOK).SetValue(1, "");
}
BENCHMARK(BM_LanguagePacketRebuild);

void BM_LangTextFill(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(LangText(lkDealerNewBlindsAnte, 0, {"25/50", "5"}));
}
BENCHMARK(BM_LangTextFill);

std::string TempFolder() {
  char dir[] = "/tmp/dv_langbench_XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  return std::string(dir) + "/";
}

void BM_LanguageDBFirstStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = TempFolder();
    state.ResumeTiming();
    {
      TLanguageDB db;
      std::string error;
      InitLanguageSettings(db, folder, error);
    }
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LanguageDBFirstStart)->Unit(benchmark::kMillisecond);

void BM_LanguageDBLaterStart(benchmark::State& state) {
  const std::string folder = TempFolder();
  {
    TLanguageDB db;
    std::string error;
    InitLanguageSettings(db, folder, error);
  }
  for (auto _ : state) {
    TLanguageDB db;
    std::string error;
    InitLanguageSettings(db, folder, error);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LanguageDBLaterStart)->Unit(benchmark::kMillisecond);

}  // namespace
