// Cost of reading a setting on the hot paths (every hand, every message), of
// the chat filters on a typical chat line, and of one setting write to
// System.db.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "server/core/chat_filters.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"

// Times setting reads by type, one chat line through both filters, and a stored write. The three
// readers change nothing and run with one thread and then eight on the same global setting, so any
// cost of sharing it shows up. The last two change global settings, so each calls
// CreateSystemSettings after its loop.
static void BM_SettingBool(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Setting::AutoCheck.bValue());
}
BENCHMARK(BM_SettingBool)->Threads(1)->Threads(8);

static void BM_SettingInt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Setting::ShowdownSeconds.iValue());
}
BENCHMARK(BM_SettingInt)->Threads(1)->Threads(8);

static void BM_SettingText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Setting::FontFamily.sValue());
}
BENCHMARK(BM_SettingText)->Threads(1)->Threads(8);

static void BM_ChatLine(benchmark::State& state) {
  // Of these five words only "darn" occurs in the line below, so each pass has one match and four
  // misses.
  Setting::ChatFilter.SetsValue(NormalizeFilterList("darn\r\nheck\r\nblast\r\nrats\r\nnuts\r\n"));
  const std::string line = "well  darn it, that river was brutal :) nice hand though :D";
  for (auto _ : state) benchmark::DoNotOptimize(ApplyChatFilter(ApplyEmoticons(line)));
  CreateSystemSettings();
}
BENCHMARK(BM_ChatLine);

static void BM_SettingWrite(benchmark::State& state) {
  char tmpl[] = "/tmp/dv-bench-XXXXXX";
  std::string dir = std::string(mkdtemp(tmpl)) + "/";
  GlobalVar.SetDataFolder(dir);
  if (!InitSystemSettings().empty()) state.SkipWithError("System.db did not open");
  int i = 0;
  // Counting up makes each write store a new value (1, 2, 3), so none repeats the one before.
  for (auto _ : state) Setting::SiteName.SetiValue(++i);
  // The database is closed before its folder is deleted below.
  SystemDB.Close();
  CreateSystemSettings();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SettingWrite);
