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
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/clock.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/ring/command_pairs.h"
#include "server/ring/hand_engine.h"
#include "server/ring/ring_seat_sends.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "server/ring/same_bytes.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

using namespace table_command;

enum TRingCommand {
  rcSeatRequest, rcRegister, rcUnregister, rcSeatPlayer, rcUnseatPlayer, rcAddChips,
  rcButtonClick, rcSitOut, rcReconnect, rcStraddle, rcMixedChoice, rcRunItTwice, rcUnknown
};

constexpr std::array<std::string_view, rcUnknown> kCommands = {
    "SeatRequest", "Register", "Unregister", "SeatPlayer", "UnseatPlayer", "AddChips",
    "ButtonClick", "SitOut",   "Reconnect",  "Straddle",   "MixedChoice", "RunItTwice"};

TRingCommand FindCommand(const TCommandPairs& Pairs, std::string_view Name) {
  // The click of every turn first (no name is two of them, so the order
  // does not decide the answer).
  if (Pairs.Same(Name, kCommands[rcButtonClick])) return rcButtonClick;
  for (size_t i = 0; i < kCommands.size(); ++i)
    if (Pairs.Same(Name, kCommands[i])) return static_cast<TRingCommand>(i);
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
  const TRingCommand cmd = FindCommand(p, p.View(pnCommand));
  if (cmd == rcUnknown) return;
  // The click of every turn reads its values in place (the text is the
  // command's own while it runs).
  if (cmd == rcButtonClick) {
    CommandEngine().ProcessButtonClick(p.View(pnPlayer), p.View(pnButton), p.View(pnAmount));
    return;
  }
  const std::string player = p.Value(pnPlayer);
  // A slot outside the six languages reads as the default one.
  auto lang = [&p] {
    const int l = p.Int(pnLang, 0);
    return l < 0 || l >= kLanguageSlots ? 0 : l;
  };
  switch (cmd) {
    case rcSeatRequest: ProcessSeatRequest(player, p.Int(pnSeat, 0), p.Value(pnIP)); break;
    case rcRegister: ProcessRegister(player, p.Value(pnIP), lang()); break;
    case rcUnregister: ProcessUnregister(player, lang()); break;
    case rcSeatPlayer:
      ProcessSeatPlayer(player, p.Value(pnAutoRebuy), lang(), TextToCurr(p.Value(pnBuyIn), 0));
      break;
    case rcUnseatPlayer: ProcessUnseatPlayer(player); break;
    case rcAddChips: ProcessAddChips(player, p.Value(pnAmount), p.Value(pnAutoRebuy)); break;
    case rcButtonClick: break;  // above
    case rcSitOut: CommandEngine().ProcessSitOut(player, p.Value(pnBox), p.Value(pnChecked)); break;
    case rcReconnect: ProcessReconnect(player); break;
    case rcStraddle: CommandEngine().ProcessStraddle(player, p.Value(pnChecked)); break;
    case rcMixedChoice: CommandEngine().ProcessMixedChoice(player, p.Value(pnChoice)); break;
    case rcRunItTwice: ProcessRunItTwice(player, p.Value(pnChecked)); break;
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
