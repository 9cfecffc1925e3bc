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
    std::string name = GameTypeText(game, lang), stakes = GetHHStakes(lang);
    texts[static_cast<size_t>(lang)] =
        IsCapGame() ? LangText(lkHHGameCL, lang, {name, buyIn, CurrToText(CapLimit()), stakes})
                    : LangText(lkHHGame, lang, {name, buyIn, stakes});
  }
  E.LogTexts(texts);
  E.LogLine(lkHHSite, {Setting::SiteName.sValue()});
  E.LogLine(lkHHTable, {GameID()});
}

void TRingGame::HistoryFileLine(const std::string& Line) { WriteHHLine(Line); }

void TRingGame::CacheHand(const std::string& HandNumber, const std::string& Text) { HandCacheAdd(HandNumber, Text); }

void TRingGame::FirstHandStarted() {
  QueueCallback(TCallbackEvent("RingGameStart").Add("Name", GameID()).Add("Hand", Hand.HandNumber));
}

void TRingGame::GameStopped() { QueueCallback(TCallbackEvent("RingGameStop").Add("Name", GameID())); }

void TRingGame::HandFinished() {
  QueueCallback(TCallbackEvent("Hand")
                    .Add("Hand", Hand.HandNumber)
                    .Add("Type", "Ring")
                    .Add("Name", GameID())
                    .Add("Table", "1"));
}

void TRingGame::BookRake(TMoney Rake) {
  if (Rake <= 0) return;
  const bool primary = PrimaryCurrency();
  const std::string id = GameID();
  // One booking, each leg with its own source: the Ring leg names the rake
  // and the table ("Rake " + ID), the Rake leg the table alone.
  TMoneyMove m;
  if (!m.House(primary ? hbRing : hbRing2, -Rake, "Rake " + id))
    throw std::runtime_error("rake of " + CurrToText(Rake) + " refused");
  if (!m.House(primary ? hbRake : hbRake2, Rake, id)) {
    m.House(primary ? hbRing : hbRing2, Rake, "Rake " + id);
    throw std::runtime_error("rake of " + CurrToText(Rake) + " refused");
  }
  // The crash list saved after the hand carries this rake: its mark lands
  // in the booking's own commit, so recovery books it exactly once.
  TCrashRake* carried = nullptr;
  for (auto& r : CrashRakes)
    if (!r.Booked && r.Hand == Hand.HandNumber && r.Amount == Rake) carried = &r;
  if (carried) {
    std::vector<std::string> marks = CrashRakeMarks;
    marks.push_back(std::string(kCrashRakeLine) + " " + carried->Hand);
    m.SetCrashMarks(std::filesystem::path(CrashFileName()).filename().string(), marks);
    if (m.Commit()) {
      carried->Booked = true;
      carried->Pass = AccountsManager.CommittedPasses();
      CrashRakeMarks = std::move(marks);
    }
    // Nobody left at the table: the file would hold the rake alone.
    if (CrashList.Count() == CrashRakes.size()) SaveCrashList(0);
  }
}

// ---- Packets ----------------------------------------------------------------------------

void TRingGame::TableHeader() { SendTableHeader(GameID(), kR); }
void TRingGame::TableBanners() { SendTableBanners(GameID(), kR); }
void TRingGame::TableGame() { SendTableGame(GameID(), kR, ShortType(), ShortLimit(), StraddleOk()); }
void TRingGame::Dealer(int SeatNo) { SendDealer(GameID(), kR, SeatNo); }
void TRingGame::HotSeat(int SeatNo) { SendHotSeat(GameID(), kR, SeatNo); }
void TRingGame::SpecialSeat(int SeatNo) { SendSpecialSeat(GameID(), kR, SeatNo); }
void TRingGame::Bet(int SeatNo, TMoney Amount) { SendBet(GameID(), kR, Amount, SeatNo); }
void TRingGame::Total(TMoney Amount) { SendTotal(GameID(), kR, Amount); }

void TRingGame::ActionChips(int SeatNo, const std::string& Sound, TMoney Chips, int TimeMs, TPlayerAction Action1,
                            TPlayerAction Action2) {
  SendActionChips(GameID(), kR, Sound, TimeMs, Chips, SeatNo, Action1, Action2);
}

void TRingGame::BetCollection(int Pot, const std::vector<std::pair<int, TMoney>>& Lines) {
  std::string text;
  for (const auto& [seat, amount] : Lines) text += "Seat" + std::to_string(seat) + "=" + CurrToText(amount) + "\r\n";
  SendBetCollection(GameID(), kR, Pot, text);
}

void TRingGame::PotRake(int Pot, TMoney Value, TMoney TotalAmount, TMoney Rake) {
  SendPotRake(GameID(), kR, Pot, Value, TotalAmount, Rake);
}

void TRingGame::PotAward(int Pot, int Board, const std::vector<TPotAwardLine>& Lines) {
  std::string text;
  for (const auto& l : Lines) {
    text += "Seat" + std::to_string(l.Seat) + "=" + CurrToText(l.Amount) + "\r\n";
    // The packet takes each line's value as JSON: the mask is a text of 0s and
    // 1s and goes quoted (bare, "000111..." is no JSON number and the browser
    // drops the whole award).
    if (!l.Mask.empty()) text += "Mask" + std::to_string(l.Seat) + "=\"" + l.Mask + "\"\r\n";
  }
  SendPotAward(GameID(), kR, Pot, Board, text);
}

void TRingGame::StraddleLive() { SendStraddleLive(GameID(), kR, true); }

void TRingGame::Cards(int SeatNo, const THoleCards& Shown) {
  std::array<int, 7> cards{};
  for (size_t i = 0; i < 7; ++i) cards[i] = Shown[i];
  SendCards(GameID(), kR, cards, Hand.Com7, SeatNo);
}

void TRingGame::FoldCards(int SeatNo, bool Ghost) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendFoldCards(p, GameID(), kR, Ghost);
}

void TRingGame::ECards(int SeatNo, const THoleCards& Own, const std::string& HandNumber) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (p.empty()) return;
  std::array<int, 6> cards{};
  for (size_t i = 0; i < 6; ++i) cards[i] = Own[i];
  SendECards(p, GameID(), kR, HandNumber, cards, false);
}

void TRingGame::HandHelper(int SeatNo, int32_t High, int32_t Low, bool SixPlus) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendHandHelper(p, GameID(), kR, static_cast<uint32_t>(High), static_cast<uint32_t>(Low), SixPlus);
}

void TRingGame::Deal(const std::string& SeatDigits) {
  std::vector<int> seats;
  for (char c : SeatDigits)
    if (c >= '0' && c <= '9') seats.push_back(c == '0' ? 10 : c - '0');
  SendDeal(GameID(), kR, seats);
}

void TRingGame::PreFlop(TCard Board1) { SendPreFlop(GameID(), kR, Board1); }
void TRingGame::Flop(int Stage, bool Courchevel, TCard A, TCard B, TCard C) {
  SendFlop(GameID(), kR, Stage, Courchevel, A, B, C);
}
void TRingGame::Turn(int Stage, TCard Card) { SendTurn(GameID(), kR, Stage, Card); }
void TRingGame::River(int Stage, TCard Card) { SendRiver(GameID(), kR, Stage, Card); }

void TRingGame::Street(int StreetNo, const std::array<TCard, 8>& UpCards) {
  std::array<int, 8> cards{};
  for (size_t i = 0; i < 8; ++i) cards[i] = UpCards[i];
  SendStreet(GameID(), kR, StreetNo, cards);
}

void TRingGame::Buttons(int SeatNo, const TButtonsPacket& P) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (p.empty()) return;
  TButtonsInfo b;
  b.Button1 = P.Button1;
  b.Button2 = P.Button2;
  b.Button3 = P.Button3;
  b.Button4 = P.Button4;
  b.Preflop = P.Preflop;
  b.BringIn = P.BringIn;
  b.Call = P.Call;
  b.MinRaise = P.MinRaise;
  b.MaxRaise = P.MaxRaise;
  b.IncRaise = P.IncRaise;
  b.Multiple = P.Multiple;
  b.BB = P.BB;
  b.Bet = P.Bet;
  b.Pot = P.Pot;
  b.TimeBank = P.TimeBank;
  SendButtons(p, GameID(), kR, b);
}

void TRingGame::Clear(int SeatNo) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendClear(p, GameID(), kR);
}

void TRingGame::TimeLeft(int SeatNo, bool Beep, int Seconds) { SendTimeLeft(GameID(), kR, SeatNo, Seconds, Beep); }

void TRingGame::NextMove(int SeatNo, TMoney ToCall) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendNextMove(p, GameID(), kR, ToCall);
}

void TRingGame::SitOut(int SeatNo, bool Show) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendSitOut(p, GameID(), kR, Show);
}

void TRingGame::TableMessage(int SeatNo, const std::string& Text) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendTableMessage(p, GameID(), kR, Text);
}

void TRingGame::PlayerMessage(int SeatNo, TLangKey Text) {
  const TRingGameSeat& s = Seat[static_cast<size_t>(SeatNo)];
  if (!s.Player.empty()) SendPlayerMessage(s.Player, LangText(Text, s.Lang), GameID(), kR);
}

void TRingGame::MixedChoice(int SeatNo, const std::string& GamesJSON, int Preselect) {
  const std::string& p = Seat[static_cast<size_t>(SeatNo)].Player;
  if (!p.empty()) SendMixedChoice(p, GameID(), GamesJSON, Preselect);
}

void TRingGame::SuspendChat(bool Suspend) { SendSuspendChat(GameID(), kR, Suspend); }

void TRingGame::Chat(bool IsDealer, const TLangTexts& Text, bool Chips, bool EmptyTitle) {
  TLangTexts names;
  if (!EmptyTitle) LangVarToArray(names, IsDealer ? lkReservedDealer : lkReservedSystem);
  std::string color = IsDealer ? Setting::ChatColorDealer.sValue() : Setting::ChatColorSystem.sValue();
  SendChat(GameID(), kR, color, Chips, Text, names, "");
}

void TRingGame::History(const std::array<std::vector<std::string>, kLanguageSlots>& Lines,
                        const std::string& HandNumber) {
  TLangTexts texts;
  for (size_t slot = 0; slot < Lines.size(); ++slot) {
    std::string t;
    for (const auto& l : Lines[slot]) t += l + "\r\n";
    texts[slot] = std::move(t);
  }
  SendHistory(GameID(), kR, HandNumber, texts);
}

void TRingGame::Replay(const TReplayRec& Rec) { SendReplay(GameID(), kR, Rec); }
