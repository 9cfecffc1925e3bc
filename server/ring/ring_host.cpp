// TRingGame as the hand engine's host: the ring table's answers to the
// engine's variation points (the start gate, the game rotation, the history
// header and file, the callbacks, the rake booking) and its THandOutput
// senders, which hand every packet of a hand to the session side's table
// packet senders with the table's GameID and Type "R".
//
// Everything here runs on the table's own thread, inside THandEngine::PlayHand
// or a command it executes; the senders are called with no lock of the table
// held (they read the table's cached packets themselves).
#include <filesystem>
#include <string>
#include <vector>

#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/currency_rules.h"
#include "server/core/event_log.h"
#include "server/core/game_types.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/money_move.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/session/masked_cards.h"
#include "server/players/session/table_packets.h"
#include "server/ring/hand_cache.h"
#include "server/ring/hand_engine.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"

namespace {
constexpr std::string_view kR = "R";

int64_t MinutesBetween(TDateTime from, TDateTime to) {
  return std::chrono::duration_cast<std::chrono::minutes>(to - from).count();
}
}  // namespace

// ---- Flow -------------------------------------------------------------------------------

void TRingGame::LogEvent(const std::string& Text) { LogData.AddEvent("Table", GameID() + ": " + Text); }

int64_t TRingGame::SendPing(const std::string& Player, bool Send) {
  return ::SendPing(Player, Send).time_since_epoch().count();
}

bool TRingGame::StartGate(int PlayersFound) {
  TRingStatus st = GameStatus();
  if (PlayersFound < 2) {
    if (Hand.TableHandNumber > 0) GameStopped();
    Hand.TableHandNumber = 0;
    Hand.NewGame = true;
    if (st == rsRunning) {
      SetGameStatus(rsWaiting);
      TableBanners();
      GuiRefresh();
    }
    IdleRefresh();
    return false;
  }
  if (st == rsWaiting) {
    int ready = 0;
    for (int s = 1; s <= Seats(); ++s)
      if (Seat[static_cast<size_t>(s)].Status == ssSkip || Seat[static_cast<size_t>(s)].Status == ssPlaying) ++ready;
    if (ready < StartMin()) {
      IdleRefresh();
      return false;
    }
    SetGameStatus(rsRunning);
    TableBanners();
    GuiRefresh();
  }
  return true;
}

void TRingGame::IdleRefresh() {
  if (MinutesBetween(Hand.LastPlayerInfo, Clock().Wall()) < 1) return;
  SetPlayerPacket();
  SetTablePacket();
  TableBroadcast();
}

bool TRingGame::ChooseGame(THandEngine& E) {
  if (!IsMixedGame()) return true;
  bool ok = E.MixedRotation(GameListCount(), GameType() != "Mixed", [this](int lang) { return MixedGamesJSON(lang); });
  SetGameListIndex(Hand.GameListIndex);
  return ok;
}

void TRingGame::HistoryHeader(THandEngine& E) {
  E.LogLine(lkHHHand, {Hand.HandNumber, DateTimeText(19, Clock().Wall())});
  const std::string game = CurrentGame();
  const bool primary = PrimaryCurrency();
  const std::string buyIn = FormatMoneyText(CurrToText(BuyInMin()) + " - " + CurrToText(BuyInMax()), primary);
  TLangTexts texts;
  for (int lang = 0; lang < kLanguageSlots; ++lang) {
    if (!E.SlotInUse(lang)) continue;
    std::string name = GameTypeText(game, lang), stakes = GetHHStakes(lang);
    texts[static_cast<size_t>(lang)] =
        game.starts_with("Cap Limit") ? LangText(lkHHGameCL, lang, {name, buyIn, CurrToText(CapLimit()), stakes})
                    : LangText(lkHHGame, lang, {name, buyIn, stakes});
  }
  E.LogTexts(texts);
  E.LogLine(lkHHSite, {Setting::SiteName.sValue()});
  E.LogLine(lkHHTable, {GameID()});
}

void TRingGame::HistoryFileLine(const std::string& Line) { WriteHHLine(Line, THHWriter::Engine); }

void TRingGame::CacheHand(const std::string& HandNumber, const std::string& Text) {
  {
    TWriteGuard g(Lock);
    cachingHand_ = false;
    foreignLines_.clear();
    foreignPending_.store(false, std::memory_order_relaxed);
  }
  HandCacheAdd(HandNumber, Text);
}

void TRingGame::FirstHandStarted() {
  QueueCallback(TCallbackEvent("RingGameStart").Add("Name", GameID()).Add("Hand", Hand.HandNumber));
}

void TRingGame::GameStopped() { QueueCallback(TCallbackEvent("RingGameStop").Add("Name", GameID())); }

void TRingGame::HandFinished() {
  // Once a hand: the event is built only when it would be sent.
  if (!CallbackWanted("Hand")) return;
  QueueCallback(TCallbackEvent("Hand")
                    .Add("Hand", Hand.HandNumber)
                    .Add("Type", "Ring")
                    .Add("Name", GameID())
                    .Add("Table", "1"));
}

void TRingGame::BookRake(TMoney Rake) {
  if (Rake <= 0) return;
  // The crash list saved after the hand carries this rake: it is booked
  // with its mark once that list is on disk (now, or by the save that
  // writes it).
  TCrashRake* carried = nullptr;
  for (auto& r : CrashRakes)
    if (!r.Booked && r.Hand == Hand.HandNumber && r.Amount == Rake) carried = &r;
  if (carried) {
    carried->Due = true;
    if (!crashDeferred_) BookDueRakes();
    return;
  }
  TMoneyMove m;
  RakeLegs(m, Rake);
  if (!m.Commit())
    LogData.AddError("Rake " + CurrToText(Rake) + " of " + GameID() + " not booked: Accounts.db takes no booking");
}

// ---- Packets ----------------------------------------------------------------------------

// A broadcast to nobody is not built (nor the table's words read for it).
void TRingGame::TableHeader() {
  // The engine has just drawn the hand's number: the header (read through
  // the published copy) names the hand being dealt, not the one before.
  {
    TWriteGuard g(Lock);
    if (handNumberView_ != Hand.HandNumber) handNumberView_ = Hand.HandNumber;
  }
  if (AnyTableWatchers()) SendTableHeader(GameID(), kR);
}
void TRingGame::TableGame() {
  if (AnyTableWatchers()) SendTableGame(GameID(), kR, ShortType(), ShortLimit(), StraddleOk());
}

void TRingGame::MixedChoice(int SeatNo, const std::string& GamesJSON, int Preselect) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendMixedChoice(p, GameID(), GamesJSON, Preselect);
}

void TRingGame::Chat(bool IsDealer, const TLangTexts& Text, bool Chips, bool EmptyTitle) {
  // Dealer and system lines go to the watchers alone (never to the history
  // file): with nobody watching, nothing is built.
  if (!AnyTableWatchers()) return;
  TLangTexts names;
  if (!EmptyTitle) LangVarToArray(names, IsDealer ? lkReservedDealer : lkReservedSystem);
  std::string color = IsDealer ? Setting::ChatColorDealer.sValue() : Setting::ChatColorSystem.sValue();
  SendChat(GameID(), kR, color, Chips, Text, names, "");
}

void TRingGame::History(const std::array<std::vector<std::string>, kLanguageSlots>& Lines,
                        const std::string& HandNumber) {
  if (!AnyTableWatchers()) return;  // a broadcast to nobody: not built
  TLangTexts texts;
  for (size_t slot = 0; slot < Lines.size(); ++slot) {
    std::string t;
    for (const auto& l : Lines[slot]) t += l + "\r\n";
    texts[slot] = std::move(t);
  }
  SendHistory(GameID(), kR, HandNumber, texts);
}
