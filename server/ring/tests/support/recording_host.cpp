/*
 * Runs hand-engine tests without a real table: engine callbacks are turned into text lines and
 * click answers are fed back into the engine. Buttons notes in pending_ which seat has an open
 * turn, a later ProcessQueue pass picks the answer from that seat's script or the actor, and
 * ProcessButtonClick hands it over. Card callbacks also gather card codes in privateCards and
 * boardCards, so a test can check the cards as numbers instead of parsing the lines.
 */
#include "server/ring/tests/support/recording_host.h"

#include <atomic>

#include "server/core/clock.h"
#include "server/core/random_source.h"

TRecordingHost::TRecordingHost() {
  stakes.SmallBlind = WholeMoney(1);
  stakes.BigBlind = WholeMoney(2);
  stakes.SmallBet = WholeMoney(2);
  stakes.BigBet = WholeMoney(4);
  settings.TurnClock = 20;
  settings.TurnWarning = 10;
  settings.ForcedSitOut = true;
  state.MinChip = WholeMoney(1);
  state.MixCap = 1;
  // Comes last so that whatever the reset reads from the stakes, the settings or the state is
  // already filled in.
  engine.ResetTable();
}

void TRecordingHost::Sit(int n, const std::string& name, TMoney chips) {
  // Clearing has to come before the fields are written, or it could wipe the new player's values.
  engine.ClearSeat(n);
  THandSeat& s = seat[n];
  s.Player = name;
  s.Chips = chips;
  s.Status = ssPlaying;
  s.Hands = 1;
}

TMoney TRecordingHost::TotalChips() const {
  TMoney t = 0;
  for (int n = 1; n <= seats; ++n) t += seat[n].Chips;
  return t;
}

// The two vectors grow together, so eventMs[i] is the time of events[i]. When depends on this; an
// event added without Push would shift the times.
void TRecordingHost::Push(const std::string& e) {
  events.push_back(e);
  eventMs.push_back(Clock().NowMs());
}

int64_t TRecordingHost::When(const std::string& prefix) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].compare(0, prefix.size(), prefix) == 0) return eventMs[i];
  return -1;
}

bool TRecordingHost::Has(const std::string& event) const {
  for (const auto& e : events)
    if (e == event) return true;
  return false;
}

// Matches by prefix, so Count("Bet") also counts "BetCollection" lines; "Bet " with the trailing
// space counts the bets alone.
int TRecordingHost::Count(const std::string& prefix) const {
  int c = 0;
  for (const auto& e : events)
    if (e.compare(0, prefix.size(), prefix) == 0) ++c;
  return c;
}

void TRecordingHost::ProcessQueue() {
  // Runs before pending_ is read, so a turn opened by the callback is answered in this same pass.
  if (onQueue) onQueue();
  if (pending_ == 0) return;
  const int n = pending_;
  std::string button, amount;
  auto& q = script[n];
  if (!q.empty()) {
    const std::string step = q.front();
    // The step is taken off even when it is "Wait", so each "Wait" uses up one pass while the turn
    // stays open; the next pass takes the following step.
    q.pop_front();
    // "Raise:30" splits at position 5 into "Raise" and "30"; "Call" has no colon, so substr takes
    // the whole text and the amount stays empty.
    const auto colon = step.find(':');
    button = step.substr(0, colon);
    if (colon != std::string::npos) amount = step.substr(colon + 1);
    if (button == "Wait") {  // let the clock run this pass
      return;
    }
  } else if (actor) {
    auto a = actor(n, pendingPacket_);
    button = a.first;
    amount = a.second;
  } else {
    return;  // nobody clicks: the clock decides
  }
  if (button.empty()) return;
  // Cleared before the click, because the engine may send the next Buttons packet from inside it;
  // clearing afterwards would lose that new turn.
  pending_ = 0;
  engine.ProcessButtonClick(seat[n].Player, button, amount);
}

int64_t TRecordingHost::SendPing(const std::string&, bool Send) {
  if (Send) ++pings;
  Push(std::string("Ping ") + (Send ? "send" : "check"));
  return pingAnswer;
}

void TRecordingHost::ActionChips(int s, const std::string& sound, TMoney chips, int ms, TPlayerAction a1,
                                 TPlayerAction a2) {
  Push("ActionChips " + std::to_string(s) + " " + sound + " " + CurrToText(chips) + " " +
                   std::to_string(ms) + " " + std::to_string(a1) + " " + std::to_string(a2));
}

void TRecordingHost::BetCollection(int pot, const std::vector<std::pair<int, TMoney>>& lines) {
  std::string e = "BetCollection " + std::to_string(pot);
  for (auto& l : lines) e += " Seat" + std::to_string(l.first) + "=" + CurrToText(l.second);
  Push(e);
}

void TRecordingHost::PotRake(int pot, TMoney value, TMoney total, TMoney rake) {
  Push("PotRake " + std::to_string(pot) + " " + CurrToText(value) + " " + CurrToText(total) + " " +
                   CurrToText(rake));
}

void TRecordingHost::PotAward(int pot, int board, const std::vector<TPotAwardLine>& lines) {
  // The callback runs before the award is stored, so during it the awards list does not yet hold
  // this pot.
  if (onAward) onAward(pot, board);
  awards.push_back({pot, board, lines});
  std::string e = "PotAward " + std::to_string(pot) + " " + std::to_string(board);
  for (auto& l : lines) e += " Seat" + std::to_string(l.Seat) + "=" + CurrToText(l.Amount);
  Push(e);
}

void TRecordingHost::Cards(int s, const THoleCards& shown) {
  Push("Cards " + std::to_string(s) + " " + CardsText(shown));
}

void TRecordingHost::ECards(int s, const THoleCards& own, const std::string&) {
  for (TCard c : own)
    if (IsRealCard(c)) privateCards[s].insert(c);
  Push("ECards " + std::to_string(s) + " " + CardsText(own));
}

void TRecordingHost::PreFlop(TCard c) {
  boardCards.insert(c);
  Push("PreFlop " + CardText(c));
}

void TRecordingHost::Flop(int stage, bool, TCard a, TCard b, TCard c) {
  for (TCard x : {a, b, c})
    if (IsRealCard(x)) boardCards.insert(x);
  Push("Flop " + std::to_string(stage) + " " + CardText(a) + " " + CardText(b) + " " + CardText(c));
}

void TRecordingHost::Turn(int stage, TCard c) {
  boardCards.insert(c);
  Push("Turn " + std::to_string(stage) + " " + CardText(c));
}

void TRecordingHost::River(int stage, TCard c) {
  boardCards.insert(c);
  Push("River " + std::to_string(stage) + " " + CardText(c));
}

void TRecordingHost::Street(int street, const std::array<TCard, 8>& up) {
  std::string e = "Street " + std::to_string(street);
  // Slot i belongs to seat i + 1. Codes that are not real cards still appear in the text but stay
  // out of the seat's set.
  for (int i = 0; i < 8; ++i) {
    if (IsRealCard(up[i])) privateCards[i + 1].insert(up[i]);
    e += " " + std::to_string(up[i]);
  }
  Push(e);
}

void TRecordingHost::Buttons(int s, const TButtonsPacket& p) {
  buttonsOf[s].push_back(p);
  Push("Buttons " + std::to_string(s) + " " + p.Button1 + "|" + p.Button2 + "|" + p.Button3 + "|" +
                   p.Button4 + " call=" + CurrToText(p.Call) + " min=" + CurrToText(p.MinRaise) +
                   " max=" + CurrToText(p.MaxRaise) + " inc=" + CurrToText(p.IncRaise) +
                   " bank=" + std::to_string(p.TimeBank));
  // Packets whose first button is neither "Fold" nor "Bring" are recorded but open no turn.
  if (p.Button1 == "Fold" || p.Button1 == "Bring") {
    // A turn opens (a repeat of the same turn's packet keeps it open).
    if (pending_ != s || state.Turn == s) {
      pending_ = s;
      pendingPacket_ = p;
    }
  }
}

void TRecordingHost::TimeLeft(int s, bool beep, int secs) {
  Push("TimeLeft " + std::to_string(s) + (beep ? " beep " : " ") + std::to_string(secs));
}

void TRecordingHost::Chat(bool dealer, const TLangTexts& t, bool chips, bool) {
  if (dealer) dealerChat.push_back(t[0]);
  Push(std::string(dealer ? "Dealer: " : "System: ") + t[0] + (chips ? " [chips]" : ""));
}

namespace {
// Shared by every scope and never reset, so the first number is 1001 and a later scope continues
// the count instead of repeating numbers.
std::atomic<int64_t> gHandNo{1000};
}

THandNumberScope::THandNumberScope() {
  SetHandNumberSource([] { return ++gHandNo; });
}
THandNumberScope::~THandNumberScope() { SetHandNumberSource(nullptr); }
