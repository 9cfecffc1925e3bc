// The ring table's command dispatcher and the commands that only resend or
// vote: Reconnect, RunItTwice and the run-it-twice vote.
//
// A table command is one text of Name=Value pairs joined by "|"
// ("Command=SeatRequest|Player=Bob|Seat=3|IP=10.0.0.7"). The table's thread
// takes the commands off its queue (QueueAdd, ring_thread.cpp) inside its
// waits and executes them here one by one, so nothing outside the table's
// thread ever changes its seats. Pair names and the command name are compared
// without regard to case; the first occurrence of a pair wins, so a value
// cannot add a pair behind one read earlier. The seat of a command's player is
// found by exact name.
//
// The engine's own commands (ButtonClick, SitOut, Straddle, MixedChoice) are
// applied by the hand engine (CommandEngine); the seating commands live in
// ring_seating.cpp.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/clock.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/ring/hand_engine.h"
#include "server/ring/ring_seat_sends.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

// Two pair or command names without regard to case. While both are ASCII
// (every client's names are) they are compared byte by byte; from the first
// other byte on, the full case folding decides, where a non-ASCII letter may
// fold to an ASCII one.
bool SameName(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    char a = A[i], b = B[i];
    if (static_cast<unsigned char>(a | b) >= 0x80) return SameText(A, B);
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  // Equal ASCII so far: the longer name has a code point more.
  return A.size() == B.size();
}

// The pairs of one command, first occurrence of each name kept. The pairs
// are views of the command's text, which outlives them.
class TCommandPairs {
 public:
  explicit TCommandPairs(std::string_view Text) {
    size_t at = 0;
    while (at <= Text.size()) {
      size_t bar = Text.find('|', at);
      std::string_view pair = Text.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
      size_t eq = pair.find('=');
      if (eq != std::string_view::npos) {
        std::string_view name = pair.substr(0, eq);
        if (!Has(name)) pairs_.emplace_back(name, pair.substr(eq + 1));
      }
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
  }
  bool Has(std::string_view Name) const {
    for (const auto& p : pairs_)
      if (SameName(p.first, Name)) return true;
    return false;
  }
  std::string_view View(std::string_view Own) const {
    for (const auto& p : pairs_)
      if (SameName(p.first, Own)) return p.second;
    return {};
  }
  std::string Value(std::string_view Own) const { return std::string(View(Own)); }
  // A whole number; Default when missing or not a number.
  int Int(std::string_view Own, int Default) const {
    const std::string_view v = View(Own);
    if (v.empty() || v.size() > 10) return Default;
    size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
    if (i == v.size()) return Default;
    long long n = 0;
    for (; i < v.size(); ++i) {
      if (v[i] < '0' || v[i] > '9') return Default;
      n = n * 10 + (v[i] - '0');
    }
    if (v[0] == '-') n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return Default;
    return static_cast<int>(n);
  }

 private:
  std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

enum TRingCommand {
  rcSeatRequest, rcRegister, rcUnregister, rcSeatPlayer, rcUnseatPlayer, rcAddChips,
  rcButtonClick, rcSitOut, rcReconnect, rcStraddle, rcMixedChoice, rcRunItTwice, rcUnknown
};

constexpr std::array<std::string_view, rcUnknown> kCommands = {
    "SeatRequest", "Register", "Unregister", "SeatPlayer", "UnseatPlayer", "AddChips",
    "ButtonClick", "SitOut",   "Reconnect",  "Straddle",   "MixedChoice", "RunItTwice"};

TRingCommand FindCommand(std::string_view Name) {
  for (size_t i = 0; i < kCommands.size(); ++i)
    if (SameName(Name, kCommands[i])) return static_cast<TRingCommand>(i);
  return rcUnknown;
}

void DealerSays(const std::string& GameID, TLangKey Key) {
  TLangTexts text;
  LangFillArray(text, Key, {});
  RingSends()->SendChat(GameID, false, text);
}

}  // namespace

int TRingGame::SeatOfPlayer(std::string_view Player) const {
  if (Player.empty()) return 0;
  const int seats = Seats();
  for (int s = 1; s <= seats; ++s)
    if (Seat[static_cast<size_t>(s)].Player == Player) return s;
  return 0;
}

void TRingGame::DispatchCommand(const std::string& Packet) {
  if (Packet.empty()) return;
  const TCommandPairs p(Packet);
  const TRingCommand cmd = FindCommand(p.View("Command"));
  if (cmd == rcUnknown) return;
  const std::string player = p.Value("Player");
  const std::string ip = p.Value("IP");
  int lang = p.Int("Lang", 0);
  // A slot outside the six languages reads as the default one.
  if (lang < 0 || lang >= kLanguageSlots) lang = 0;
  switch (cmd) {
    case rcSeatRequest: ProcessSeatRequest(player, p.Int("Seat", 0), ip); break;
    case rcRegister: ProcessRegister(player, ip, lang); break;
    case rcUnregister: ProcessUnregister(player, lang); break;
    case rcSeatPlayer:
      ProcessSeatPlayer(player, p.Value("AutoRebuy"), lang, TextToCurr(p.Value("BuyIn"), 0));
      break;
    case rcUnseatPlayer: ProcessUnseatPlayer(player); break;
    case rcAddChips: ProcessAddChips(player, p.Value("Amount"), p.Value("AutoRebuy")); break;
    case rcButtonClick: CommandEngine().ProcessButtonClick(player, p.Value("Button"), p.Value("Amount")); break;
    case rcSitOut: CommandEngine().ProcessSitOut(player, p.Value("Box"), p.Value("Checked")); break;
    case rcReconnect: ProcessReconnect(player); break;
    case rcStraddle: CommandEngine().ProcessStraddle(player, p.Value("Checked")); break;
    case rcMixedChoice: CommandEngine().ProcessMixedChoice(player, p.Value("Choice")); break;
    case rcRunItTwice: ProcessRunItTwice(player, p.Value("Checked")); break;
    case rcUnknown: break;
  }
}

void TRingGame::ProcessReconnect(const std::string& Player) {
  const int n = SeatOfPlayer(Player);
  if (n == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(n)];
  const std::string id = GameID();
  auto sends = SeatSends();
  const bool stud = IsRazz() || Is7Card();
  if (s.Status == ssSitOut) {
    TSeatButtons b;
    if (!stud && (s.OweSB || s.OweBB)) b.Button1 = "Wait";
    b.Button2 = "Ready";
    sends->Buttons(Player, id, b);
    sends->SitOut(Player, id, false);
    return;
  }
  if (s.Cards[0] != kNoCard) sends->ECards(Player, id, GetHandNumber(), ECardValues(OwnCards(s.Cards, stud)));
  sends->SitOut(Player, id, true);
  if (Hand.Turn == n) s.Reconnect = true;
}

void TRingGame::ProcessRunItTwice(const std::string& Player, const std::string& Checked) {
  if (!RunItTwice()) return;
  const int n = SeatOfPlayer(Player);
  if (n > 0) Seat[static_cast<size_t>(n)].RunTwice = YesNoToBool(Checked, false);
  if (!Setting::RunTwiceIcon.bValue()) return;
  std::string json = "[";
  const int seats = Seats();
  for (int s = 1; s <= seats; ++s) {
    if (s > 1) json += ",";
    json += Seat[static_cast<size_t>(s)].RunTwice ? "\"Yes\"" : "\"No\"";
  }
  json += "]";
  SeatSends()->RunItTwice(GameID(), json);
  SetTablePacket();
}

bool TRingGame::RunItTwiceVote(int CardsToCome) {
  if (IsLimitGame() || IsCapGame() || !RunItTwice()) return false;
  const int seats = Seats();
  std::vector<int> voters;
  for (int s = 1; s <= seats; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    if (seat.Cards[0] == kNoCard) continue;
    if (!seat.RunTwice) return false;
    voters.push_back(s);
  }
  if (voters.empty()) return false;
  const std::string id = GameID();
  const int deckEnd = IsHoldem6() ? 37 : 53;
  if (deckEnd < Hand.CardPtr + CardsToCome) {
    DealerSays(id, lkDealerRunTwiceCards);
    return false;
  }
  auto sends = SeatSends();
  TSeatButtons b;
  b.Button1 = "Twice";
  b.Button2 = "Once";
  for (int s : voters) {
    Seat[static_cast<size_t>(s)].Button.clear();
    sends->Buttons(Seat[static_cast<size_t>(s)].Player, id, b);
  }
  DealerSays(id, lkDealerRunTwiceWait);
  Clock().SleepMs(1000);
  const size_t n = voters.size();
  std::vector<bool> answered(seats + 1, false);
  size_t twice = 0;
  bool once = false;
  const int64_t start = Clock().NowMs();
  const int64_t limit = static_cast<int64_t>(Setting::RunTwiceSeconds.iValue()) * 1000;
  while (Clock().NowMs() - start < limit && twice < n && !once) {
    const int64_t before = Clock().NowMs();
    if (!Delay(10)) break;
    // A wait that ends at once (nobody to pace for) still lets the time run.
    if (Clock().NowMs() == before) Clock().SleepMs(10);
    for (int s : voters) {
      if (answered[static_cast<size_t>(s)]) continue;
      const std::string& button = Seat[static_cast<size_t>(s)].Button;
      if (button == "Once") {
        once = true;
        break;
      }
      if (button == "Twice") {
        answered[static_cast<size_t>(s)] = true;
        ++twice;
      }
    }
  }
  const bool result = !once && twice == n;
  for (int s : voters) sends->Clear(Seat[static_cast<size_t>(s)].Player, id);
  DealerSays(id, result ? lkDealerRunTwiceYes : lkDealerRunTwiceNo);
  return result;
}
