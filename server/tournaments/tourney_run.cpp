// One run of a tournament on its own thread: registration until CheckStart
// starts it, the start and its announcement, the countdown, the play loop
// with its pause timing, the end of late registration, no-shows, the level
// clock, breaks by levels or by the hour and the end of the rebuy levels,
// then the end (abort settlement, results, the tables stopped) and the reset
// wait - with the waiting routine Delay and the dealer texts.
//
// Pacing: the play loop and the countdown pass every 10 ms, a break or a sync
// every 50 ms, the tables' close every 100 ms; registration and the reset
// wait have nothing that time alone changes, so on the real clock they wait
// until the thread is signalled (a command, a status change, a request) or at
// most a second. Every period is measured on the 32-bit tick with unsigned
// differences, so it holds across the tick's wrap. Ticks, the wall clock and
// the sleeps come from the clock seam (server/core/clock.h).
//
// Status: each change the thread makes is a compare-and-set from the status
// it expects; a stop (tsClosing) or a pause set meanwhile by another thread
// stays.
#include "server/tournaments/tourney_run.h"

#include <chrono>
#include <string>
#include <vector>

#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/language_keys.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {

constexpr int64_t kPlayStepMs = 10;
constexpr int64_t kBreakStepMs = 50;
constexpr int64_t kCloseStepMs = 100;
constexpr uint32_t kCloseWaitMs = 10000;
constexpr int64_t kIdleWaitMs = 1000;  // registration / reset wait on the real clock
constexpr uint32_t kLevelGuardMs = 2'000'000'000u;

int64_t IdleStep() { return Clock().IsReal() ? kIdleWaitMs : kPlayStepMs; }

// The text key naming the starter; false for srNone.
bool StartReasonKey(TStartReason R, TLangKey& Key) {
  switch (R) {
    case srTimer: Key = lkTourneyStartTimer; return true;
    case srAdmin: Key = lkTourneyStartAdmin; return true;
    case srCode: Key = lkTourneyStartCode; return true;
    case srNow: Key = lkTourneyStartNow; return true;
    case srFull: Key = lkTourneyStartFull; return true;
    case srRemote: Key = lkTourneyStartRemote; return true;
    case srAPI: Key = lkTourneyStartAPI; return true;
    default: return false;
  }
}

void PostRunEvent(const char* Kind, const std::string& ID, int64_t Number) {
  if (!CallbackWanted(Kind)) return;
  QueueCallback(TCallbackEvent(Kind).Add("Name", ID).Add("Number", static_cast<long long>(Number)));
}

// Seconds since the start of the wall clock's hour.
int SecondsInHour() {
  const TDateTime t = Clock().Wall();
  const auto since = t - std::chrono::floor<std::chrono::hours>(t);
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

void SendChatTexts(TTournament& T, const TLangTexts& Texts, bool History) {
  const std::string id = T.GameID();
  {
    TWriteGuard g(T.TrnyLock());
    T.QueueNotice([id, Texts, History] {
      if (TourneyChatSink()) TourneyChatSink()(id, Texts, History);
    });
  }
  T.FlushNotices();
}

}  // namespace

// ---- Seams --------------------------------------------------------------------------------

TTourneyStepHook& TourneyStepHook() {
  static TTourneyStepHook hook;
  return hook;
}

TTourneyChatSink& TourneyChatSink() {
  static TTourneyChatSink sink = [](const std::string& ID, const TLangTexts& Texts, bool History) {
    TLangTexts names;
    LangVarToArray(names, lkReservedSystem);
    SendTournamentChat(ID, Setting::ChatColorSystem.sValue(), History, names, Texts);
  };
  return sink;
}

void TourneyDealerChat(TTournament& T, TLangKey Key, const std::string& Value, bool History) {
  TLangTexts texts;
  for (int n = 0; n < kLanguageSlots; ++n) texts[static_cast<size_t>(n)] = LangText(Key, n, {Value});
  SendChatTexts(T, texts, History);
}

void TourneyDealerChatKey(TTournament& T, TLangKey Key, const TLangKey* ValueKey) {
  TLangTexts texts;
  for (int n = 0; n < kLanguageSlots; ++n) {
    const std::string v = ValueKey ? LangText(*ValueKey, n) : std::string();
    texts[static_cast<size_t>(n)] = LangText(Key, n, {v});
  }
  SendChatTexts(T, texts, false);
}

// ---- Questions ------------------------------------------------------------------------------

bool TTournament::AllTablesOnBreak() const {
  TReadGuard g(Lock);
  for (auto* t : ActiveTables)
    if (!t->OnBreak()) return false;
  return true;
}

bool TTournament::AllTablesPaused() const {
  TReadGuard g(Lock);
  for (auto* t : ActiveTables)
    if (!t->OnPause()) return false;
  return true;
}

bool TTournament::AllTablesSynced() const {
  TReadGuard g(Lock);
  for (auto* t : ActiveTables)
    if (!t->OnSync()) return false;
  return true;
}

// ---- Waiting ----------------------------------------------------------------------------------

bool TTournament::Delay(uint32_t Ms) {
  while (GameStatus() == tsPaused) WaitRun(kPlayStepMs);
  const uint32_t start = TickCount32();
  for (;;) {
    const TTrnyStatus st = GameStatus();
    if (st <= tsClosing || (st == tsResetting && StopReset())) break;
    ServeQueue();
    const uint32_t gone = TickCount32() - start;
    if (gone >= Ms) break;
    WaitRun(std::min<int64_t>(IdleStep(), Ms - gone));
  }
  return GameStatus() > tsClosing;
}

// ---- Breaks ----------------------------------------------------------------------------------

namespace {

void SendAddOnOffers(TTournament& T) {
  TReadGuard g(T.TrnyLock());
  for (auto* t : T.ActiveTables) t->SendAddOnMessages();
}

void EndRebuys(TTournament& T) {
  T.SetRebuyPeriod(false);
  TourneyDealerChat(T, lkDealerRebuyEnded);
  T.TimerCallback("RebuyEnds", T.RebuyCount());
}

// Waits up to Ms at the break, serving the queue, while the break lasts.
void BreakWait(TTournament& T, uint32_t Ms) {
  const uint32_t start = TickCount32();
  while (TickCount32() - start < Ms && !T.EndBreakEarly() && T.GameStatus() == tsBreak) {
    T.ServeQueue();
    T.WaitRun(kBreakStepMs);
  }
}

}  // namespace

void TTournament::TakeBreak(bool RebuyEnds) {
  if (RebuyEnds) TourneyDealerChat(*this, lkDealerRebuyEnding);
  TourneyDealerChat(*this, TablesRemaining() < 2 ? lkDealerBreakBegin : lkDealerBreakBeginAll,
                    std::to_string(BreakTime()));
  if (!CompareSetGameStatus(tsPlaying, tsBreak)) {
    // Paused or closing meanwhile: no break, but the rebuy levels are over.
    if (RebuyEnds) EndRebuys(*this);
    return;
  }
  SetEndBreakEarly(false);
  while (GameStatus() == tsBreak && !AllTablesOnBreak()) {
    ServeQueue();
    WaitRun(kBreakStepMs);
  }
  if (RebuyEnds) {
    SetRebuyPeriod(false);
    TourneyDealerChat(*this, lkDealerRebuyEnded);
    TimerCallback("RebuyEnds", RebuyCount());
    if (AddOnChips() > 0 && !MoneyPaid()) {
      SetAddOnPeriod(true);
      SendAddOnOffers(*this);
      TourneyDealerChat(*this, lkDealerAddOnBegin);
    }
  }
  for (int m = BreakTime(); m >= 1; --m) {
    TourneyDealerChat(*this, lkDealerBreakMinutes, std::to_string(m));
    BreakWait(*this, 60000);
    if (EndBreakEarly() || GameStatus() != tsBreak) break;
  }
  if (AddOnPeriod()) {
    SetAddOnPeriod(false);
    TimerCallback("AddOnEnds", AddOnCount());
  }
  if (CompareSetGameStatus(tsBreak, tsPlaying)) TourneyDealerChat(*this, lkDealerTourneyResume);
}

void TTournament::EndRebuyPeriod() {
  TourneyDealerChat(*this, lkDealerRebuyEnding);
  const bool several = TablesRemaining() > 1;
  if (several) TourneyDealerChat(*this, lkDealerRebuySync);
  if (CompareSetGameStatus(tsPlaying, tsSync)) {
    while (GameStatus() == tsSync && !AllTablesSynced()) {
      ServeQueue();
      WaitRun(kBreakStepMs);
    }
    if (several) {
      const uint32_t start = TickCount32();
      while (TickCount32() - start < 1000 && GameStatus() == tsSync) WaitRun(kBreakStepMs);
    }
  }
  SetRebuyPeriod(false);
  TimerCallback("RebuyEnds", RebuyCount());
  TourneyDealerChat(*this, lkDealerRebuyEnded);
  // Once a prize has been paid the pool is settled for the places already
  // paid: an add-on bought now would raise their shares after the fact, and
  // that part of it would stay with the house. No add-on period opens then.
  if (AddOnChips() > 0 && !MoneyPaid() && CompareSetGameStatus(tsSync, tsBreak)) {
    SetAddOnPeriod(true);
    SetEndBreakEarly(false);
    SendAddOnOffers(*this);
    TourneyDealerChat(*this, lkDealerAddOnBeginMin);
    BreakWait(*this, 60000);
    SetAddOnPeriod(false);
    TimerCallback("AddOnEnds", AddOnCount());
  }
  if (!CompareSetGameStatus(tsSync, tsPlaying)) CompareSetGameStatus(tsBreak, tsPlaying);
}

// ---- The end of a run: the tables -------------------------------------------------------------

void TTournament::StopRunTables() {
  std::vector<TTourneyTableHandle> tables;
  {
    TReadGuard g(Lock);
    for (int n = 1; n <= Tables; ++n) tables.push_back(Table[static_cast<size_t>(n)]);
  }
  for (auto& t : tables)
    if (t) t->StopThread();
  const uint32_t start = TickCount32();
  for (;;) {
    bool all = true;
    for (auto& t : tables)
      if (t && !t->HasClosed()) all = false;
    if (all || TickCount32() - start > kCloseWaitMs) break;
    WaitRun(kCloseStepMs);
  }
  tables.clear();
  std::vector<TTourneyTableHandle> freed;
  std::vector<std::string> errors;
  {
    TWriteGuard g(Lock);
    for (int n = 1; n <= Tables; ++n) {
      auto& slot = Table[static_cast<size_t>(n)];
      if (!slot) continue;
      if (slot->HasClosed()) {
        freed.push_back(std::move(slot));
      } else {
        // Never freed under its running thread: kept until it ends.
        errors.push_back("Error closing table " + std::to_string(n) + " of " + FGameID);
        AbandonTable(std::move(slot));
      }
      slot.reset();
    }
    ActiveTables.clear();
    Tables = 1;
    // Table 1 stands for the next run (and the lobby) as a fresh table.
    Table[1] = TourneyTableHooks().MakeTable ? TourneyTableHooks().MakeTable(*this, 1) : nullptr;
    if (!Table[1]) Table[1] = std::make_shared<TTourneyTableImpl>(*this, 1);
    Table[1]->SetGraphicID(FGraphicID);
  }
  for (const auto& e : errors) LogData.AddError(e);
  freed.clear();
  PruneAbandonedTables();
}

// ---- One run -----------------------------------------------------------------------------------

void TTournament::RunTournament() {
  const std::string id = GameID();
  // Preparation.
  ResetRun();
  SetPlayerPacket();
  SetWaitPacket(true);
  SetInfoPacket(true);
  SendTournamentTableInfo(id);
  SetLobbyPacket();

  // Registration.
  while (GameStatus() == tsRegistering) {
    ServeQueue();
    if (TourneyTableHooks().CheckStart) TourneyTableHooks().CheckStart(*this);
    if (GameStatus() != tsRegistering) break;
    WaitRun(IdleStep());
  }
  if (GameStatus() != tsStarting) return;

  // Start.
  SetEjectNoShows(false);
  bool noShowArmed = NoShowMinutes() > 0;
  SetTourneyNumber(HouseAccounts.NextTourneyNumber());
  const int runs = RunCount() + 1;
  SetRunCount(runs);
  if (runs == MaxRuns()) {
    SetLastGame(true);
    UnregisterPlayers();
  } else if (PreRegistration()) {
    UnregisterPlayers();
  }
  SetPreRegPeriod(PreRegistration());
  if (LateRegMinutes() > 0) {
    if (Entrants() < MaxEntrants()) {
      SetLateRegPeriod(true);
      SetPreRegPeriod(false);
    } else {
      TourneyDealerChat(*this, lkDealerLateRegFull, {}, true);
    }
    SetWaitPacket(true);
  }
  SetInfoPacket(true);
  SendTournamentTableInfo(id);
  SetLobbyPacket();
  SetLevel(1);
  SetRebuyPeriod(!Shootout() && RebuyLevels() != 0);
  const TLangKey startKey = Shootout()            ? lkDealerStartShootout
                            : MaxRebuys() != 0    ? lkDealerStartRebuy
                            : MaxReentries() != 0 ? lkDealerStartReentry
                                                  : lkDealerStartFreezeout;
  TLangKey reasonKey;
  const bool hasReason = StartReasonKey(StartReason(), reasonKey);
  TourneyDealerChatKey(*this, startKey, hasReason ? &reasonKey : nullptr);
  TourneyDealerChat(*this, lkDealerTourneyBegin, Setting::TourneyStartSeconds.sValue());
  SetStartReason(srNone);
  {
    TWriteGuard g(Lock);
    runStartText_ = DateTimeText(19, Clock().Wall());
  }
  PostRunEvent("TourneyStart", id, TourneyNumber());
  {
    std::vector<TTourneyTableHandle> tables;
    {
      TReadGuard g(Lock);
      for (int n = 1; n <= Tables; ++n) tables.push_back(Table[static_cast<size_t>(n)]);
    }
    for (auto& t : tables)
      if (t) t->StartThread();
  }

  // Countdown.
  {
    const uint32_t start = TickCount32();
    const uint32_t span = static_cast<uint32_t>(std::max<int64_t>(0, Setting::TourneyStartSeconds.iValue())) * 1000u;
    while (GameStatus() == tsStarting && TickCount32() - start < span) {
      ServeQueue();
      WaitRun(kPlayStepMs);
    }
    if (!CompareSetGameStatus(tsStarting, tsPlaying))
      while (GameStatus() == tsPaused) {
        ServeQueue();
        WaitRun(kPlayStepMs);
      }
  }

  // Play.
  SetLobbyPacket();
  bool pausing = false;
  uint32_t pauseTick = 0;
  SetPauseTime(0);
  SetPauseAfterHand(false);
  uint32_t now = TickCount32();
  SetTrnyStart(now);
  SetLevelStart(now);
  uint32_t lastBreak = now;
  {
    TWriteGuard g(Lock);
    if (!FLateRegPeriod) OfferICMChop(*this);
  }
  for (;;) {
    TTrnyStatus st = GameStatus();
    if (st != tsPaused && st != tsPlaying) break;
    // 1. Pause after the hands in progress.
    if (st != tsPaused && PauseAfterHand() && AllTablesPaused()) {
      if (CompareSetGameStatus(tsPlaying, tsPaused)) TournamentUpdateQueue.QueueAdd("Ref", id);
      st = GameStatus();
    }
    if (st == tsPaused) {
      // 2. The pause's length, so far.
      now = TickCount32();
      if (!pausing) {
        pausing = true;
        pauseTick = now;
        SetPauseTime(0);
      } else {
        SetPauseTime(now - pauseTick);
      }
    } else if (st == tsPlaying) {
      // 3. A pause just ended moves the clocks on by its length.
      if (pausing) {
        const uint32_t pt = PauseTime();
        SetLevelStart(LevelStart() + pt);
        SetTrnyStart(TrnyStart() + pt);
        SetPauseTime(0);
        pausing = false;
      }
      now = TickCount32();
      // 4. The end of late registration.
      if (LateRegPeriod() &&
          now - TrnyStart() >= static_cast<uint32_t>(std::max(0, LateRegMinutes())) * 60000u) {
        SetLateRegPeriod(false);
        const bool pre = PreRegistration();
        SetPreRegPeriod(pre);
        if (pre) SetLobbyPacket();
        {
          TWriteGuard g(Lock);
          if (FFinalAfterLate) FinalAfterLateSwitch();
          OfferICMChop(*this);
        }
        FlushNotices();
        TourneyDealerChat(*this, lkDealerLateRegEnded);
        SetWaitPacket(true);
        TimerCallback("LateRegEnds", LateEntrants());
      }
      // 5. No-shows.
      if (noShowArmed && now - TrnyStart() >= static_cast<uint32_t>(std::max(0, NoShowMinutes())) * 60000u) {
        noShowArmed = false;
        SetEjectNoShows(true);
      }
      // 6. The level clock (a LevelStart pushed past now reads as not elapsed).
      const uint32_t elapsed = now - LevelStart();
      const uint32_t levelMs = LevelDuration() * 60000u;
      const int level = Level();
      int maxLevel;
      {
        TReadGuard g(Lock);
        maxLevel = MaxLevel;
      }
      const bool levelUp = elapsed < kLevelGuardMs && elapsed >= levelMs && level < maxLevel;
      // 7.
      const bool rebuyEnds = RebuyPeriod() && levelUp && level == RebuyLevels();
      // 8. The break decision.
      bool breakDue = false;
      const int breakTime = BreakTime(), interval = BreakInterval();
      if (breakTime > 0) {
        if (BreakSync()) {
          const int secs = SecondsInHour();
          const int64_t remain = static_cast<int64_t>(levelMs) - static_cast<int64_t>(elapsed);
          breakDue = (levelUp || (elapsed < kLevelGuardMs && remain >= 30000)) && secs / 60 == interval &&
                     now - lastBreak > 60000;
          SetNextBreak(breakDue ? 3600 : ((interval * 60 - secs + 3600) % 3600 + 3600) % 3600);
        } else if (interval > 0) {
          breakDue = levelUp && level % interval == 0;
          const int64_t span = static_cast<int64_t>(interval) * LevelDuration() * 60;
          SetNextBreak(static_cast<int32_t>(breakDue ? span + static_cast<int64_t>(breakTime) * 60
                                                     : span - (now - lastBreak) / 1000));
        }
      }
      // 9.
      if (breakDue) {
        const uint32_t b0 = TickCount32();
        TakeBreak(rebuyEnds);
        const uint32_t b1 = TickCount32();
        lastBreak = b1;
        SetLevelStart(LevelStart() + (b1 - b0));
      } else if (rebuyEnds) {
        EndRebuyPeriod();
      }
      if (levelUp) {
        SetLevel(Level() + 1);
        SetLevelStart(TickCount32());
        if (GameType() == "Mixed") NextGame();
      }
    }
    // 10.
    ServeQueue();
    WaitRun(kPlayStepMs);
    if (PlayersRemaining() == 0) {
      const TTrnyStatus cur = GameStatus();
      if (cur == tsPlaying || cur == tsPaused) CompareSetGameStatus(cur, tsResetting);
    }
  }

  // End.
  std::string note;
  if (PlayersRemaining() > 0) {
    AbortRun();
    note = " (Abort)";
  }
  std::string startText;
  {
    TReadGuard g(Lock);
    startText = runStartText_;
  }
  SaveResults(startText, DateTimeText(19, Clock().Wall()) + note);
  PostRunEvent("TourneyFinish", id, TourneyNumber());
  {
    TWriteGuard g(Lock);
    GameListIndex = 0;
  }
  StopRunTables();

  // After the end.
  if (GameStatus() != tsResetting) {
    TourneyDealerChat(*this, lkDealerTourneyCancelled);
    return;
  }
  SetLobbyPacket();
  if (LastGame()) {
    if (Delay(static_cast<uint32_t>(std::max(0, ResetSeconds())) * 1000u)) CompareSetGameStatus(tsResetting, tsClosing);
    return;
  }
  TourneyDealerChat(*this, lkDealerTourneyResetSeconds, std::to_string(ResetSeconds()));
  SetStopReset(false);
  if (Delay(static_cast<uint32_t>(std::max(0, ResetSeconds())) * 1000u)) {
    // A last run ordered during the wait is honoured: the tournament closes.
    if (LastGame())
      CompareSetGameStatus(tsResetting, tsClosing);
    else
      CompareSetGameStatus(tsResetting, tsRegistering);
  }
}
