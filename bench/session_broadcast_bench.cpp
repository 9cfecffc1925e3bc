// Broadcast costs of the player sessions: a table broadcast (one shared
// text), a per-language broadcast (a chat in six slots), with 100 or 10,000
// listed sessions and tables of 10 watchers, and the full ring lobby list of
// 1,000 tables sent to every one of 10,000 sessions (time, and the RSS the
// queued copies add). Sessions have no connection here: the cost measured is
// the whole producer side (finding the watchers, opening them, building the
// text once, queueing it), which is what a table thread pays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/session/player_session.h"
#include "server/players/session/ring_table_intf.h"
#include "server/players/session/table_packets.h"

namespace {

class BenchTable : public TRingTableIntf {
 public:
  explicit BenchTable(std::string id) : id_(std::move(id)) {
    lobby_ = "ID=\"" + id_ + "\"\nGame=\"No Limit Hold'em\"\nGameIndex=1\nPrimary=\"Yes\"\nSeats=10\n"
             "StartCode=\"No\"\nStakesLo=1\nStakesHi=2\nAnte=0\nBuyinMin=20\nBuyinMax=200\nPlayers=7\n"
             "Waiting=0\nPassword=\"No\"\nVisPerm=\"\"";
  }
  std::string GameID() const override { return id_; }
  TRingStatus GameStatus() const override { return rsRunning; }
  std::string Password() const override { return {}; }
  int Players() const override { return 0; }
  bool AutoStart() const override { return false; }
  std::string Validate() const override { return {}; }
  void StartGame(std::string_view) override {}
  void StopGameNow(std::string_view) override {}
  int PlayerToSeat(std::string_view) const override { return 0; }
  int WaitPosition(std::string_view) const override { return 0; }
  int WaitLanguage(std::string_view) const override { return 0; }
  bool IsDupeIP(std::string_view) const override { return false; }
  bool StraddleOk() const override { return false; }
  bool IsPlayerStraddled(std::string_view) const override { return false; }
  bool FullTable() const override { return false; }
  void QueueAdd(std::string_view) override {}
  std::string GetTablePacket() const override { return {}; }
  std::string GetPlayerPacket() const override { return {}; }
  std::string GetWaitPacket() const override { return {}; }
  std::string GetBalancePacket() const override { return {}; }
  std::string GetLobbyPacket(int) const override {
    TReadGuard g(Lock);
    return lobby_;
  }
  std::string GetInfoPacket(int) const override { return {}; }
  std::string GetStakesBanner() const override { return {}; }
  std::string GetHandNumber() const override { return {}; }
  void HandHistory(std::string_view) override {}
  std::string PermPlay() const override { return {}; }
  std::string PermObserve() const override { return {}; }
  std::string PermPlayerChat() const override { return {}; }
  std::string PermObserverChat() const override { return {}; }
  int StartCode() const override { return 0; }
  bool PrivateGame() const override { return false; }
  bool AllowDupeIPs() const override { return false; }
  bool StartByCode() override { return false; }
  int StartMin() const override { return 0; }
  bool PrimaryCurrency() const override { return true; }
  TMoney MinChip() const override { return 0; }
  std::string GraphicID() const override { return {}; }
  std::string TableColorOn() const override { return {}; }
  std::string TableColorOff() const override { return {}; }
  std::string ShortType() const override { return {}; }
  std::string ShortLimit() const override { return {}; }
  std::string ShortMix() const override { return {}; }
  std::string CurrentGame() const override { return {}; }
  TMoney CapLimit() const override { return 0; }

 private:
  std::string id_, lobby_;
};

std::string TableName(int t) { return "Table " + std::to_string(t); }

// `listed` sessions; the first tables*10 of them watch tables of 10.
void MakeSessions(int listed, int tables) {
  PlayerSessions().Clear(true);
  GlobalVar.ResetSessionID();
  for (int i = 0; i < listed; ++i) {
    std::string id = GlobalVar.NextSessionID();
    auto* s = new TPlayerSession(nullptr, id, "10.0.0.1", "");
    s->SetPlayer("P" + std::to_string(i));
    s->SetLanguage(i % 6);
    if (i < tables * 10) s->OpenTable(TableName(i / 10), "R");
    PlayerSessions().AddKeyObject(id, s);
  }
}

void ClearQueues() {
  DVListLock walk(PlayerSessions());
  for (const DVListEntry& e : walk.Entries()) static_cast<TPlayerSession*>(e.Obj)->QueueClear();
}

long RssKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Args: listed sessions, tables the broadcasts rotate over (10 watchers
// each). With the same rotation the two listed counts reach the same
// watchers, so any difference is the cost of the sessions nobody watches.
void BM_TableBroadcast(benchmark::State& state) {
  const int listed = static_cast<int>(state.range(0));
  const int tables = static_cast<int>(state.range(1));
  MakeSessions(listed, tables);
  int t = 0;
  long rounds = 0;
  for (auto _ : state) {
    SendBet(TableName(t), "R", 125000, 3);
    if (++t == tables) {
      t = 0;
      if (++rounds % 400 == 0) {
        state.PauseTiming();
        ClearQueues();
        state.ResumeTiming();
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 10);  // watchers reached
  state.counters["ns_per_watcher"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  PlayerSessions().Clear(true);
}
BENCHMARK(BM_TableBroadcast)->Args({100, 10})->Args({10000, 10})->Args({10000, 1000})->Unit(benchmark::kMicrosecond);

void BM_LanguageBroadcast(benchmark::State& state) {
  const int listed = static_cast<int>(state.range(0));
  const int tables = static_cast<int>(state.range(1));
  MakeSessions(listed, tables);
  TLangTexts texts{"hello", "hallo", "hola", "bonjour", "ciao", "ola"};
  TLangTexts names{"Ann", "Ann", "Ana", "Anne", "Anna", "Ana"};
  Setting::HistoryChat.SetbValue(false);
  int t = 0;
  long rounds = 0;
  for (auto _ : state) {
    SendChat(TableName(t), "R", "#FFFFFF", false, texts, names, "");
    if (++t == tables) {
      t = 0;
      if (++rounds % 400 == 0) {
        state.PauseTiming();
        ClearQueues();
        state.ResumeTiming();
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 10);
  state.counters["ns_per_watcher"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  PlayerSessions().Clear(true);
}
BENCHMARK(BM_LanguageBroadcast)->Args({100, 10})->Args({10000, 10})->Args({10000, 1000})->Unit(benchmark::kMicrosecond);

void BM_LobbyListToEverySession(benchmark::State& state) {
  RingGameList().Clear(true);
  for (int t = 0; t < 1000; ++t) RingGameList().AddKeyObject(TableName(t), new BenchTable(TableName(t)));
  MakeSessions(10000, 1000);
  long most = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearQueues();
    long before = RssKiB();
    state.ResumeTiming();
    SendRingGameLobby("");
    state.PauseTiming();
    most = std::max(most, RssKiB() - before);
    state.ResumeTiming();
  }
  // The most any one send added while every session held its copy, and the
  // size of one slot's text (six are built per send).
  state.counters["rss_added_KiB"] = static_cast<double>(most);
  state.counters["text_KiB"] = static_cast<double>(BuildRingGameLobbyPacket(0, "").size()) / 1024.0;
  PlayerSessions().Clear(true);
  RingGameList().Clear(true);
}
BENCHMARK(BM_LobbyListToEverySession)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
