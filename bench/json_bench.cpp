// Times the two JSON paths that run per message: reading a client message
// (every frame) and joining a packet (once per receiver).
#include <benchmark/benchmark.h>

#include <string>

#include "shared/json_text.h"

namespace {

// A betting action as the browser sends it, about 200 bytes.
const std::string kClientMessage =
    R"({"Response":"Button","Table":"Table 1 - High Stakes NL","Type":"R","Button":"Raise",)"
    R"("Amount":"12.50","ID":"0000001A","PNum":123,"Seat":4,"Auto":false,)"
    R"("Note":"call \"any\" \/ raise","Ts":"2024-05-17 21:04:33"})";

TStringList TenMemberPacket() {
  TStringList p;
  PacketAddText(p, "Command", "Bet");
  PacketAddText(p, "Table", "Table 1 - High Stakes NL");
  PacketAddText(p, "Type", "R");
  p.AddPair("Seat", "4");
  p.AddPair("Bet", "12.50");
  p.AddPair("Chips", "1487.25");
  PacketAddText(p, "Player", "Some Player");
  PacketAddText(p, "Action", "Raise to 12.50");
  p.AddPair("Sitting", "true");
  p.AddPair("Cards", R"(["Ah","Kd","??","??","7c"])");
  return p;
}

void BM_JSONToList_ClientMessage(benchmark::State& state) {
  for (auto _ : state) {
    TStringList l = JSONToList(kClientMessage, false);
    benchmark::DoNotOptimize(l);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClientMessage.size()));
  state.counters["bytes"] = static_cast<double>(kClientMessage.size());
}
BENCHMARK(BM_JSONToList_ClientMessage);

void BM_PacketToJSON_TenMembers(benchmark::State& state) {
  const TStringList p = TenMemberPacket();
  size_t size = 0;
  for (auto _ : state) {
    std::string s = PacketToJSON(p);
    size = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PacketToJSON_TenMembers);

}  // namespace
