// The tournament table as the hand engine's host: the steps before a hand
// (the waits between hands, balancing, sit-out requests), the game flags and
// short words, and the policy values the engine reads (whole chips, the
// level's stakes, the tournament's clock and waits, no rake, no straddle, no
// second board).
#include <algorithm>

#include "server/core/clock.h"
#include "server/core/game_types.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {
constexpr std::string_view kT = "T";

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }
bool Begins(std::string_view s, std::string_view what) { return s.substr(0, what.size()) == what; }
}  // namespace

// ---- Game flags and short words -----------------------------------------------------------

void ApplyGameFlags(TTourneyGameFlags& F, std::string_view G) {
  F.Is7Card = Contains(G, "Stud") || Contains(G, "Razz");
  F.IsRazz = Contains(G, "Razz");
  F.IsHiLo = Contains(G, "Hi-Lo");
  F.IsHoldem = Contains(G, "Hold'em");
  F.IsLimitGame = Begins(G, "Limit");
  F.IsOmaha = Contains(G, "Omaha") || Contains(G, "Courchevel");
  if (F.IsOmaha) F.OmahaCards = Contains(G, "Omaha-6") ? 6 : (Contains(G, "Omaha-5") || Contains(G, "Courchevel")) ? 5 : 4;
  // 6+ and Courchevel by the catalogue's own rule, as the ring engine decides them.
  F.IsHoldem6 = IsSixPlusHoldem(G);
  F.IsCourchevel = IsCourchevel(G);
}

std::string TourneyShortType(std::string_view Game) {
  int i = GameTypeIndex(Game);
  if (i < 0) return "error";
  if (i <= 6) return "holdem";
  if (i <= 14) return "omaha";
  if (i <= 22) return "omaha5";
  if (i <= 30) return "omaha6";
  if (i <= 38) return "omaha5";
  if (i == 39) return "razz";
  if (i <= 41) return "stud";
  return "error";
}

std::string TourneyShortLimit(std::string_view Game) {
  if (Begins(Game, "Limit")) return "fixed";
  if (Begins(Game, "Pot")) return "pot";
  if (Begins(Game, "No")) return "no";
  if (Begins(Game, "Cap")) return "cap";
  return {};
}

void TTourneyTableImpl::NewGameType(const std::string& GT) {
  ApplyGameFlags(flags_, GT);
  shortType_ = TourneyShortType(GT);
  TWriteGuard g(Lock);
  FCurrentGame = GT;
  lockedFlags_ = flags_;
}

std::string TTourneyTableImpl::ShortType() const { return TourneyShortType(CurrentGame()); }
std::string TTourneyTableImpl::ShortLimit() const { return TourneyShortLimit(CurrentGame()); }

// ---- The steps before a hand ----------------------------------------------------------------

bool TTourneyTableImpl::HandPrologue() {
  // A seat the engine sat out (a time-out) stays in the tournament's hands:
  // it is dealt in and acts on its own until its player presses "Ready". The
  // time-out set his sit-out time and offered "Ready"; a time that is empty
  // again means he pressed it before this hand, so he plays it himself
  // (sitting him out again here would leave him without the offer).
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    if (!p || p->Status != ssSitOut) continue;
    TWriteGuard g(tourney_.TrnyLock());  // the player list reads the status under it
    p->Status = ssPlaying;
    p->Action = p->SitoutStart == TDateTime{} ? paNone : paSit;
  }
  if (!BeforeHand()) return false;
  // The chop vote before a hand: an accepted chop finishes the table.
  if (DealsHands() && Players(true) >= 2 && ChopBeforeHand()) return false;
  if (OnHandStep) OnHandStep();
  return DealsHands();
}

bool TTourneyTableImpl::BeforeHand() {
  TTournament& t = tourney_;
  // 1. Day roll-over: the next line opens the new day's file.
  const std::string today = DateTimeText(10, Clock().Wall());
  if (today != HHDate()) {
    SetHHDate(today);
    CloseHHFile();
  }
  // 2. The first wait.
  if (!Delay(100) || StopRequested() || Players(false) == 0) return false;
  // 3. The last player of the tournament.
  // He is finished as a hand's winner is (own bounty, place 1 with his
  // prize and ticket), so the run ends with nobody left and is not aborted.
  if (Players(false) == 1 && t.PlayersRemaining() == 1) {
    while (SeatQueuedPlayer()) {
    }
    FinishWinner();
    return false;
  }
  // 4. Pause after hand. The wait ends when the tournament closes too (a
  // stop leaves PauseAfterHand on).
  if (t.PauseAfterHand()) {
    SetOnPause(true);
    TLangTexts texts;
    LangFillArray(texts, lkDealerGamePaused, {});
    Out().Chat(false, texts, false);
    LevelTimerPacket(true);
    while (t.PauseAfterHand() && WaitForWake()) {
    }
    LevelTimerPacket(false);
    SetOnPause(false);
    if (!Delay(10)) return false;
  }
  // 5. Synchronisation with the other tables.
  if (t.GameStatus() == tsSync) {
    SetOnSync(true);
    SendTableBanners(tableID_, kT);
    while (t.GameStatus() == tsSync) {
      ServeQueues();
      if (!WaitForWake()) break;
    }
    SetOnSync(false);
    SendTableBanners(tableID_, kT);
    if (!Delay(10)) return false;
  }
  // 6. Break.
  if (t.GameStatus() == tsBreak) {
    SetOnBreak(true);
    SendTableBanners(tableID_, kT);
    LevelTimerPacket(true);
    ClearEndBreak();
    EndBreakUpdate();
    while (t.GameStatus() == tsBreak) {
      ServeQueues();
      ExecuteAddOns();
      if (!WaitForWake()) break;
    }
    SetOnBreak(false);
    EndBreakUpdate();
    SendTableBanners(tableID_, kT);
    LevelTimerPacket(false);
    if (!Delay(10)) return false;
  }
  // 7. Shoot-out rounds, or balancing (no table lock held: these take the
  // tournament's lock and may call back into this table).
  if (t.Shootout()) {
    if (int rw = RoundWinner()) {
      if (TTourneyPlayer* w = SeatPlayer(rw)) NextRound(t, *this, *w);
    } else if (Players(false) == 1) {
      for (int s = 1; s <= seats_; ++s)
        if (TTourneyPlayer* p = SeatPlayer(s)) {
          SetRoundWinner(s);
          TLangTexts texts;
          LangFillArray(texts, lkDealerWinsRound, {p->Player});
          Out().Chat(false, texts, false);
          SendHistoryLine(texts);
          SendHistoryLine(TLangTexts{});
          break;
        }
    }
  } else {
    std::vector<TTourneyPlayer*> list;
    BalanceTables(t, *this, list);
    // A moved player's TableNum is read under the tournament's lock: his new
    // table's thread may already be moving him on. The lines go out after it.
    std::vector<std::pair<std::string, int>> moved;
    {
      TReadGuard g(t.TrnyLock());
      for (TTourneyPlayer* p : list)
        if (p && p->TableNum != tableNum_) moved.emplace_back(p->Player, p->TableNum);
    }
    for (const auto& [name, dest] : moved) AnnounceMove(name, dest);
  }
  // 8.
  if (!Delay(10)) return false;
  // 9. Sit-out requests.
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    if (!p || !p->SitoutNextHand) continue;
    p->SitoutNextHand = false;
    {
      TWriteGuard g(tourney_.TrnyLock());
      p->SitoutStart = Clock().Wall();
    }
    p->Action = paSit;
    TButtonsInfo b;
    b.Button2 = "Ready";
    SendButtons(p->Player, tableID_, kT, b);
    SendSitOut(p->Player, tableID_, kT, false);
    SetTablePacket();
    SendActionChips(tableID_, kT, "", 0, WholeMoney(p->Chips), s, p->Action, p->Action);
  }
  // 10. The start's countdown, and a paused tournament: commands are served
  // as they come, and the status change itself ends the wait.
  while (t.GameStatus() == tsStarting) {
    ServeQueues();
    if (!WaitForWake()) return false;
  }
  if (t.GameStatus() == tsPaused) {
    LevelTimerPacket(true);
    while (t.GameStatus() == tsPaused) {
      ServeQueues();
      if (!WaitForWake()) return false;
    }
    LevelTimerPacket(false);
  }
  // 11. The seated count.
  if (Players(true) < 2) return false;
  // The lines written since the last hand open this hand's cache.
  TWriteGuard g(Lock);
  hhCache_.clear();
  return true;
}

// A wait of a table between hands that only a change can end: the
// tournament's status or pause after hand (TTournament::WakeTables), a
// command, a player to seat, a packet to rebuild or a stop all wake it, so a
// table waiting out a break costs nothing until then. The bound is only a
// safety net. On a test clock it is the former 100 ms step. Answers false
// when the thread must stop or the tournament is closing.
bool TTourneyTableImpl::WaitForWake() {
  constexpr int kPollMs = 100;
  if (!Clock().IsReal()) return SleepTicks(kPollMs);
  if (Closing()) return false;
  wake_.Wait(wakeBoundMs_);  // a stop wakes it too (StopThread)
  ServePacketRequest();
  return !Closing();
}

// ---- Policy values -------------------------------------------------------------------------

std::string TTourneyTableImpl::CurrentGameForHand() const { return CurrentGame(); }

THandStakes TTourneyTableImpl::Stakes() const {
  THandStakes s;
  s.SmallBlind = smallBlind_;
  s.BigBlind = bigBlind_;
  s.Ante = ante_;
  s.BringIn = bringIn_;
  // Fixed-limit bets are the big blind and twice it.
  s.SmallBet = bigBlind_;
  s.BigBet = 2 * bigBlind_;
  return s;  // no cap
}

THandSettings TTourneyTableImpl::Settings() const {
  THandSettings s;
  tourney_.TurnSettings(s);
  // No rake, no straddle, no second board, no forced sit-out of short
  // stacks, no bust wait: the tournament has its own rebuys.
  s.AllowStraddle = false;
  s.RunItTwice = false;
  s.ForcedSitOut = false;
  s.RebuySeconds = 0;
  s.RakeLines = false;  // no rake: the pots' rake lines are the ring's
  // The server's own settings apply at every table.
  s.AutoCheck = Setting::AutoCheck.bValue();
  s.StrictLimitCap = Setting::StrictLimitCap.bValue();
  s.AllInPause = Setting::AllInPause.iValue();
  s.ShowdownSeconds = Setting::ShowdownSeconds.iValue();
  s.HandHighlight = Setting::HandHighlight.bValue();
  return s;
}

THandWaits TTourneyTableImpl::Waits() const {
  THandWaits w;
  w.Start = 0;  // the steps before a hand wait their own Delay(100)
  w.EndOfRound = 500;
  // The next street follows the first round at once, and every later round
  // after a second in which commands are served; the hand closes right
  // after its last pot's own wait.
  w.AfterFirstRoundSleep = 0;
  w.AfterFirstRoundDelay = 0;
  w.AfterRoundSleep = 0;
  w.AfterRoundDelay = 1000;
  w.AfterLastPot = 0;
  w.AroundButtonBlind = 0;  // the 6+ button blind follows the antes' wait; the deal follows it
  return w;
}

TAmountUnit TTourneyTableImpl::AmountUnit() const { return TAmountUnit::Chips; }

bool TTourneyTableImpl::DealsIn(const THandSeat& S) const {
  if (S.Player.empty()) return false;
  const TTourneyPlayer* p = SeatedRecord(S);
  return p && !p->Moved;
}

bool TTourneyTableImpl::Moved(int Seat) const {
  TTourneyPlayer* p = SeatPlayer(Seat);
  return p && p->Moved;
}

void TTourneyTableImpl::ClearMoved(int Seat) {
  if (TTourneyPlayer* p = SeatPlayer(Seat)) p->Moved = false;
}

int64_t TTourneyTableImpl::SendPing(const std::string& Player, bool Send) {
  return ::SendPing(Player, Send).time_since_epoch().count();
}

bool TTourneyTableImpl::ClearPotsOfFoldedSeats() const {
  // Folded seats keep their pot eligibility while every seat sits out.
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s); p && p->SitoutStart == TDateTime{}) return true;
  return false;
}
