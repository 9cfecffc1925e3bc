// The ring table's cached packets and the texts built on request.
//
// Every cached packet is a list of Name=Value lines whose values are finished
// JSON text (strings quoted and escaped, numbers bare, arrays "[...]"); the
// senders join them into one flat object. Money is written by CurrToText.
// Seats are walked 1..Seats. Each Set* rebuilds its list whole under the
// write lock (seats and hand state are read as the table thread owns them);
// the pushes to consoles and lobby clients follow after the lock. Each Get*
// copies the text out under the read lock. The table packet, which changes
// at every action, is the exception: SetTablePacket marks it and the build
// waits for a reader (or for a session watching the table). The player and
// balance packets, set at every hand's end, keep only the seats' figures
// when set; their texts are written from those by the first reader.
//
// Table packet, in order: Password, Seats, Dealer, Special, Turn, Straddle,
// RunItTwice, Game, then one array per seat field: Avatar, AvatarCrc, Player,
// Title, Level, Custom, RealName, Gender, Location, Action, Chips, Time, Away,
// Bet, Twice, Bounty, Card1..Card7; then Pot (pots 1..9), Total, Board
// (first board), Board2 (second board). An empty seat gives "" everywhere
// except Action, Time and Bounty (0) and Twice ("No"); a face-down card of a
// seat that is not shown is 53.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "server/core/clock.h"
#include "server/core/console_push.h"
#include "server/core/currency_rules.h"
#include "server/core/game_types.h"
#include "server/core/gui_update.h"
#include "server/core/language_table.h"
#include "server/core/number_text.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/session/player_session.h"
#include "server/players/session/session_index.h"
#include "server/players/session/table_packets.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

std::string Q(std::string_view s) { return JSONEscape(s); }
std::string YN(bool b) { return b ? "\"Yes\"" : "\"No\""; }

std::string Arr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  return out + "]";
}

int64_t WholeMinutesBetween(TDateTime start, TDateTime at) {
  if (start == TDateTime{}) return 0;
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::minutes>(at - start).count());
}

int64_t WholeMinutesSince(TDateTime start) { return WholeMinutesBetween(start, Clock().Wall()); }

// Replaces the first "|" of every line by padding so the values line up.
void AlignLines(std::vector<std::string>& lines) {
  size_t p = 0;
  for (const auto& l : lines) {
    size_t at = l.find('|');
    if (at != std::string::npos) p = std::max(p, at);
  }
  for (auto& l : lines) {
    size_t at = l.find('|');
    if (at != std::string::npos) l.replace(at, 1, std::string(2 + p - at, ' '));
  }
}

std::string OneDecimal(double v) { return FloatToFixedText(1, v); }

}  // namespace

void TRingGame::UpdatePackets() {
  SetTablePacket();
  // The player and balance packets read the seats, which a running table's
  // thread writes without the lock: another thread asks it to build them.
  if (OnTableThread()) {
    SetPlayerPacket();
    SetBalancePacket();
  } else {
    seatPacketsAsked_.store(true, std::memory_order_release);
    SignalWake();
  }
  SetWaitPacket();
  SetLobbyPacket();
}

void TRingGame::SetTablePacket() {
  // The seat view at once (the seat queries read it). The packet is marked
  // before the view is published (a reader who finds a change in the seat
  // view then finds the packet marked) and built when somebody reads it
  // (GetTablePacket: a broadcast, a watcher opening the table), so a change
  // with nobody watching costs a flag, not a rebuild. A table somebody
  // watches builds at once: a broadcast shows the table as it was marked,
  // even where the hand changes a seat between the mark and the broadcast
  // (a dead blind's action).
  MarkTablePacket(true);
}

// The engine's table packet: the seat view is compared again only when a
// seat changed since the last one.
void TRingGame::TablePacket() { MarkTablePacket(std::exchange(seatViewStale_, false)); }

void TRingGame::MarkTablePacket(bool Publish) {
  tablePacket_.Mark();
  // Another thread (a console or API edit of a running table) changes
  // settings, never seats: the seats and their view are the table thread's,
  // and a view published from there could be older than the thread's own.
  if (Publish && OnTableThread()) PublishSeats();
  if (Watched() && OnTableThread()) tablePacket_.Build([this] { WriteTablePacket(); });
}

bool TRingGame::Watched() const {
  // The global count first: with nobody watching any table, no lookup.
  return AnyTableWatchers() && !session_index::OpenWatchers(TableKey(GameID(), "R")).empty();
}

bool TRingGame::OnTableThread() const {
  return !threadRunning_.load(std::memory_order_acquire) ||
         tableThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void TRingGame::ServePacketRequest() {
  tablePacket_.Serve([this] { WriteTablePacket(); });
  if (seatPacketsAsked_.load(std::memory_order_acquire) &&
      seatPacketsAsked_.exchange(false, std::memory_order_acq_rel)) {
    SetPlayerPacket();
    SetBalancePacket();
  }
}

void TRingGame::WriteTablePacket() {
  TWriteGuard g(Lock);
  tablePacket_.Clear();
  BuildTablePacketLocked();
}

void TRingGame::BuildTablePacketLocked() {
  const int seats = FSeats;
  std::string game = StartsText("Mixed", FGameType)
                         ? (FGameListIndex >= 0 && static_cast<size_t>(FGameListIndex) < GameList.size()
                                ? GameList[static_cast<size_t>(FGameListIndex)]
                                : std::string())
                         : FGameType;
  const bool stud = IsStudGame(game);
  const bool twiceIcon = Setting::RunTwiceIcon.bValue();
  TStringList p;
  p.AddPair("Password", YN(!FPassword.empty()));
  p.AddPair("Seats", std::to_string(seats));
  p.AddPair("Dealer", std::to_string(Hand.Dealer));
  p.AddPair("Special", std::to_string(Hand.MixedChooser));
  p.AddPair("Turn", std::to_string(Hand.Turn));
  p.AddPair("Straddle", YN(Hand.StraddleLive));
  p.AddPair("RunItTwice", YN(FRunItTwice));
  p.AddPair("Game", Q(RingShortType(game)));
  std::vector<std::string> a[17];
  std::vector<std::string> cards[7];
  TMoney total = 0;
  for (int s = 1; s <= seats; ++s) {
    const TRingGameSeat& st = Seat[static_cast<size_t>(s)];
    if (st.Status == ssEmpty) {
      for (int k = 0; k < 17; ++k) a[k].push_back("\"\"");
      a[9].back() = "0";    // Action
      a[11].back() = "0";   // Time
      a[14].back() = "\"No\"";  // Twice
      a[15].back() = "0";   // Bounty
      for (auto& c : cards) c.push_back("\"\"");
      continue;
    }
    total += st.Bet;
    a[0].push_back(std::to_string(st.Avatar));
    a[1].push_back(Q(st.AvatarCrc));
    a[2].push_back(Q(st.Player));
    a[3].push_back(Q(st.Title));
    a[4].push_back(Q(st.Level));
    a[5].push_back(Q(st.Custom));
    a[6].push_back(Q(st.RealName));
    a[7].push_back(Q(st.Gender));
    a[8].push_back(Q(st.Location));
    a[9].push_back(std::to_string(static_cast<int>(st.Action)));
    a[10].push_back(CurrToText(st.Chips));
    a[11].push_back(std::to_string(st.TimeBank));
    a[12].push_back(st.SitoutStart == TDateTime{} ? "\"\"" : Q(MinSecText(WholeMinutesSince(st.SitoutStart))));
    a[13].push_back(CurrToText(st.Bet));
    a[14].push_back(YN(st.RunTwice && twiceIcon));
    a[15].push_back("0");
    for (int c = 0; c < 7; ++c) {
      cards[c].push_back(std::to_string(TablePacketCard(st.Cards[static_cast<size_t>(c)], c, stud, st.Show)));
    }
  }
  static const char* const kNames[] = {"Avatar", "AvatarCrc", "Player",   "Title", "Level", "Custom",
                                       "RealName", "Gender",  "Location", "Action", "Chips", "Time",
                                       "Away",   "Bet",       "Twice",    "Bounty"};
  for (int k = 0; k < 16; ++k) p.AddPair(kNames[k], Arr(a[k]));
  for (int c = 0; c < 7; ++c) p.AddPair("Card" + std::to_string(c + 1), Arr(cards[c]));
  std::vector<std::string> pots, board, board2;
  for (int k = 1; k <= kPotsPerBoard; ++k) {
    pots.push_back(CurrToText(Hand.Pot[static_cast<size_t>(k)]));
    total += Hand.Pot[static_cast<size_t>(k)];
  }
  for (int i = 0; i < 5; ++i) {
    board.push_back(std::to_string(Hand.Board[static_cast<size_t>(i)]));
    board2.push_back(std::to_string(Hand.Board2[static_cast<size_t>(i)]));
  }
  p.AddPair("Pot", Arr(pots));
  p.AddPair("Total", CurrToText(total));
  p.AddPair("Board", Arr(board));
  p.AddPair("Board2", Arr(board2));
  TablePacketList = std::move(p);
}

void TRingGame::TakePlayerLines(std::vector<TPlayerLine>& Out) {
  // Kept from set to set: the names' room is reused.
  size_t k = 0;
  for (int s = 1; s <= FSeats; ++s) {
    const TRingGameSeat& st = Seat[static_cast<size_t>(s)];
    if (st.Player.empty()) continue;
    if (k == Out.size()) Out.emplace_back();
    TPlayerLine& l = Out[k++];
    l.Player = st.Player;
    l.Seat = s;
    l.Chips = st.Chips;
    l.Net = st.Net;
    l.SitoutStart = st.SitoutStart;
  }
  Out.resize(k);
}

void TRingGame::SetPlayerPacket() {
  // Once a hand: the seats are taken now and the texts written when first
  // read (the lobby's viewers read the packet from the table, the consoles
  // viewing the table are sent their lines at once).
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    TakePlayerLines(playerLines_);
    playerLinesTable_ = FGameID;
    playerLinesNet_ = Setting::ClientNetChips.bValue();
    playerLinesAt_ = Clock().Wall();
    playerTextsStale_ = true;
    Hand.LastPlayerInfo = playerLinesAt_;
  }
  // Asked after the seats were taken: a console that begins viewing later
  // reads them itself.
  if (RingGameViewed(id)) {
    TStringList admin;
    {
      TWriteGuard g(Lock);
      WritePlayerTextsLocked();
      admin = PlayerInfoList;
    }
    SendRingGamesPlaying(id, admin);
  }
  RingSends()->SendPlayerInfo(id);
}

void TRingGame::WritePlayerTextsLocked() const {
  if (!playerTextsStale_) return;
  playerTextsStale_ = false;
  // Each seat's texts are made once and the lines written in place (the
  // lobby's packet and the consoles' list).
  std::string names = "[", chips = "[", nets = "[";
  TStringList p;
  p.Reserve(7);
  p.AddPair("Command", Q("PlayerInfo"));
  p.AddPair("Table", Q(playerLinesTable_));
  p.AddPair("Type", Q("R"));
  TStringList admin;
  admin.Reserve(5 * playerLines_.size() + 1);
  auto line = [&admin](std::string_view name, std::string_view n, std::string_view value) {
    // Sized once and the parts copied in (no append's checks per part).
    std::string l(name.size() + n.size() + 1 + value.size(), '=');
    char* at = l.data();
    std::memcpy(at, name.data(), name.size());
    std::memcpy(at += name.size(), n.data(), n.size());
    std::memcpy(at + n.size() + 1, value.data(), value.size());
    admin.Add(std::move(l));
  };
  int j = 0;
  for (const TPlayerLine& st : playerLines_) {
    if (++j > 1) {
      names += ',';
      chips += ',';
      nets += ',';
    }
    const std::string chipText = CurrToText(st.Chips), netText = CurrToText(st.Net);
    names += Q(st.Player);
    chips += chipText;
    nets += playerLinesNet_ ? std::string_view(netText) : std::string_view("\"\"");
    const std::string n = std::to_string(j);
    line("Player", n, st.Player);
    line("Seat", n, std::to_string(st.Seat));
    line("Chips", n, chipText);
    line("Net", n, netText);
    line("Away", n, std::to_string(WholeMinutesBetween(st.SitoutStart, playerLinesAt_)));
  }
  admin.AddPair("Count", std::to_string(j));
  p.AddPair("Count", std::to_string(j));
  p.AddPair("Player", names += ']');
  p.AddPair("Chips", chips += ']');
  p.AddPair("Net", nets += ']');
  PlayerPacketList = std::move(p);
  PlayerInfoList = std::move(admin);
}

void TRingGame::SetWaitPacket() {
  std::string id, packet;
  TStringList lines;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    std::vector<std::string> names;
    for (size_t i = 0; i < Waiting.Count(); ++i) names.push_back(Q(Waiting.Names(i)));
    TStringList p;
    p.AddPair("Command", Q("Waiting"));
    p.AddPair("Table", Q(FGameID));
    p.AddPair("Type", Q("R"));
    p.AddPair("Count", std::to_string(names.size()));
    p.AddPair("Wait", Arr(names));
    WaitPacketList = p;
    lines = Waiting;
    packet = p.Text();
  }
  SendRingGamesWaiting(id, lines);
  RingSends()->SendWaiting(id, packet);
}

void TRingGame::SetBalancePacket() {
  TWriteGuard g(Lock);
  TakePlayerLines(balanceLines_);
  balanceTextStale_ = true;
}

void TRingGame::WriteBalanceTextLocked() const {
  if (!balanceTextStale_) return;
  balanceTextStale_ = false;
  TStringList p;
  for (const TPlayerLine& l : balanceLines_) p.AddPair(l.Player, CurrToText(l.Chips));
  BalancePacketList = std::move(p);
}

void TRingGame::SetLobbyPacket() {
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    const bool mixed = StartsText("Mixed", FGameType);
    const bool limitTable = FGameType.starts_with("Limit") || (mixed && AllLimitGames(FMixedList));
    TMoney lo, hi;
    if (limitTable) {
      lo = FSmallBet;
      hi = FBigBet;
    } else if (IsSixPlus(FGameType)) {
      lo = hi = 0;
    } else {
      lo = FSmallBlind;
      hi = FBigBlind;
    }
    int players = 0;
    for (int s = 1; s <= FSeats; ++s)
      if (seatView_[static_cast<size_t>(s)].Status != ssEmpty) ++players;
    std::string password;
    if (!FPassword.empty())
      password = FPrivateGame ? "Yes+" : "Yes";
    else if (!FPermPlay.empty())
      password = FPermObserve.empty() ? "Perm" : "Perm+";
    else
      password = "No";
    for (int lang = 0; lang < 6; ++lang) {
      TStringList p;
      p.AddPair("ID", Q(FGameID));
      p.AddPair("Game", Q(GameTypeText(FGameType, lang)));
      p.AddPair("GameIndex", std::to_string(GameTypeIndex(FGameType)));
      p.AddPair("Primary", YN(FPrimaryCurrency));
      p.AddPair("Seats", std::to_string(FSeats));
      p.AddPair("StartCode", YN(FStartCode > 0));
      p.AddPair("StakesLo", CurrToText(lo));
      p.AddPair("StakesHi", CurrToText(hi));
      p.AddPair("Ante", CurrToText(FAnte));
      p.AddPair("BuyinMin", CurrToText(FBuyInMin));
      p.AddPair("BuyinMax", CurrToText(FBuyInMax));
      p.AddPair("Players", std::to_string(players));
      p.AddPair("Waiting", std::to_string(Waiting.Count()));
      p.AddPair("Password", Q(password));
      p.AddPair("VisPerm", Q(FPermVisible));
      LobbyPacketList[static_cast<size_t>(lang)] = std::move(p);
    }
  }
  RingGameUpdateQueue.QueueAdd("Ref", id);
  RingSends()->UpdateRingGame(id);
}

std::string TRingGame::GetTablePacket() const {
  // The build reads the seats and the hand, which only the table's thread
  // writes: that thread (or any, when none runs) builds in place; another
  // one asks the table's thread and waits for its next pass.
  auto* self = const_cast<TRingGame*>(this);  // the cache, not the table's state
  self->tablePacket_.Refresh([self] { self->SignalWake(); }, [self] { return self->OnTableThread(); },
                             [self] { self->WriteTablePacket(); });
  TReadGuard g(Lock);
  return TablePacketList.Text();
}

void TRingGame::WhenTablePacketReady(std::function<void(const std::string&)> Then) const {
  // Run on the table's thread (or in place once it has ended): the table
  // lives while its thread does.
  auto* self = const_cast<TRingGame*>(this);  // the cache, not the table's state
  self->tablePacket_.WhenBuilt([self] { self->SignalWake(); }, [self] { return self->OnTableThread(); },
                               [self] { self->WriteTablePacket(); },
                               [self, Then = std::move(Then)] {
                                 std::string lines;
                                 {
                                   TReadGuard g(self->Lock);
                                   lines = self->TablePacketList.Text();
                                 }
                                 Then(lines);
                               });
}
// The player and balance texts: written by the first reader after a set.
std::string TRingGame::GetPlayerPacket() const {
  {
    TReadGuard g(Lock);
    if (!playerTextsStale_) return PlayerPacketList.Text();
  }
  TWriteGuard g(Lock);
  WritePlayerTextsLocked();
  return PlayerPacketList.Text();
}
std::string TRingGame::GetPlayerInfo() const {
  {
    TReadGuard g(Lock);
    if (!playerTextsStale_) return PlayerInfoList.Text();
  }
  TWriteGuard g(Lock);
  WritePlayerTextsLocked();
  return PlayerInfoList.Text();
}
std::string TRingGame::GetWaitPacket() const {
  TReadGuard g(Lock);
  return WaitPacketList.Text();
}
std::string TRingGame::GetBalancePacket() const {
  {
    TReadGuard g(Lock);
    if (!balanceTextStale_) return BalancePacketList.Text();
  }
  TWriteGuard g(Lock);
  WriteBalanceTextLocked();
  return BalancePacketList.Text();
}
std::string TRingGame::GetLobbyPacket(int Lang) const {
  if (Lang < 0 || Lang > 5) Lang = 0;
  TReadGuard g(Lock);
  return LobbyPacketList[static_cast<size_t>(Lang)].Text();
}
std::string TRingGame::GetWaiting() const {
  TReadGuard g(Lock);
  return Waiting.Text();
}

int TRingGame::WaitPosition(std::string_view Name) const {
  TReadGuard g(Lock);
  for (size_t i = 0; i < Waiting.Count(); ++i)
    if (SameText(Waiting.NameView(i), Name)) return static_cast<int>(i) + 1;
  return 0;
}

int TRingGame::WaitLanguage(std::string_view Name) const {
  TReadGuard g(Lock);
  for (size_t i = 0; i < Waiting.Count(); ++i) {
    if (!SameText(Waiting.NameView(i), Name)) continue;
    std::string_view v = Waiting.ValueView(i);
    size_t bar = v.find('|');
    if (bar == std::string_view::npos) return 0;
    std::string lang(v.substr(bar + 1));
    try {
      size_t used = 0;
      int n = std::stoi(lang, &used);
      return used == lang.size() ? n : 0;
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

void TRingGame::WaitAdd(const std::string& Name, const std::string& IP, int Lang) {
  TWriteGuard g(Lock);
  Waiting.Add(Name + "=" + IP + "|" + std::to_string(Lang));
  waitingCount_.store(Waiting.Count(), std::memory_order_release);
  KeepSeatIndexLocked(Name);
}

// ---- Texts built on request -------------------------------------------------------

std::string TRingGame::GetInfoPacket(int Lang) const {
  if (Lang < 0 || Lang > 5) Lang = 0;
  auto T = [Lang](TLangKey k) { return LangText(k, Lang); };
  const std::string yes = T(lkGameYes), no = T(lkGameNo);
  const bool dupes = Setting::AllowDupeIPs.bValue();
  const bool twiceIcon = Setting::RunTwiceIcon.bValue();
  TReadGuard g(Lock);
  std::vector<std::string> lines;
  lines.push_back(T(lkGameTableName) + "|" + FGameID);
  lines.push_back(T(lkGameType) + "|" + T(lkGameRingGame));
  lines.push_back(T(lkGameGame) + ":|" + GameTypeText(FGameType, Lang));
  const bool mixed = StartsText("Mixed", FGameType);
  if (mixed)
    for (size_t n = 0; n < GameList.size(); ++n)
      lines.push_back("  " + std::to_string(n + 1) + ":|" + GameTypeText(GameList[n], Lang));
  lines.push_back(T(lkGamePermissions));
  lines.push_back("  " + T(lkGameVisible) + "|" + (FPermVisible.empty() ? yes : FPermVisible));
  lines.push_back("  " + T(lkGamePlay) + "|" +
                  (!FPassword.empty() ? T(lkGamePassword) : FPermPlay.empty() ? yes : FPermPlay));
  lines.push_back("  " + T(lkGameObserve) + "|" +
                  (FPrivateGame ? T(lkGamePassword) : FPermObserve.empty() ? yes : FPermObserve));
  lines.push_back("  " + T(lkGamePlayerChat) + "|" + (FPermPlayerChat.empty() ? yes : FPermPlayerChat));
  lines.push_back("  " + T(lkGameObserverChat) + "|" + (FPermObserverChat.empty() ? yes : FPermObserverChat));
  lines.push_back(T(lkGameSeats) + "|" + std::to_string(FSeats));
  lines.push_back(T(lkGameBuyIn) + "|" +
                  FormatMoneyText(CurrToText(FBuyInMin) + " - " + CurrToText(FBuyInMax), FPrimaryCurrency));
  const bool capGame = FGameType.starts_with("Cap Limit") || (mixed && HasCapLimitGame(FMixedList));
  if (capGame) lines.push_back(T(lkGameCapLimit) + "|" + CurrToText(FCapLimit));
  const bool limitTable = FGameType.starts_with("Limit") || (mixed && AllLimitGames(FMixedList));
  if (limitTable)
    lines.push_back(T(lkGameStakes) + ":|" + CurrToText(FSmallBet) + "/" + CurrToText(FBigBet));
  else
    lines.push_back(T(lkGameBlinds) + "|" +
                    (IsSixPlus(FGameType) ? std::string("0/0")
                                          : CurrToText(FSmallBlind) + "/" + CurrToText(FBigBlind)));
  lines.push_back((FAnte > 0 && !FAnteAll ? T(lkGameAnteRS) : T(lkGameAnte) + ":") + "|" + CurrToText(FAnte));
  if (FBringIn > 0) lines.push_back(T(lkGameBringIn) + "|" + CurrToText(FBringIn));
  lines.push_back(T(lkGameSmallestChip) + "|" + CurrToText(FSmallestChip));
  lines.push_back(T(lkGameStraddle) + "|" + (FAllowStraddle ? yes : no));
  lines.push_back(T(lkGameRingRunTwice) + "|" + (FRunItTwice ? yes : no) +
                  (FRunItTwice && twiceIcon ? " + " + T(lkGameIcon) : std::string()));
  int k = 2;
  for (int i = 10; i >= 3; --i)
    if (FRakePercent[i] != FRakePercent[i - 1] || FRakeCap[i] != FRakeCap[i - 1]) {
      k = i;
      break;
    }
  if (k == 2 && FRakePercent[2] == 0) {
    lines.push_back(T(lkGameRake) + "|" + T(lkGameNone));
  } else {
    lines.push_back(T(lkGameRake));
    for (int i = 2; i <= k; ++i) {
      std::string count = std::to_string(i) + (i == k && k != 10 ? "+" : "");
      std::string value = FRakeCap[i] > 0
                              ? LangText(lkGameRakePercent, Lang, {CurrToText(FRakePercent[i]), CurrToText(FRakeCap[i])})
                              : LangText(lkGameRakePercentNoCap, Lang, {CurrToText(FRakePercent[i])});
      lines.push_back(LangText(lkGameRakePlayers, Lang, {count}) + "|" + value);
    }
  }
  lines.push_back(T(lkGameTurnClock) + "|" + LangText(lkGameSeconds, Lang, {std::to_string(FTurnClock)}));
  lines.push_back(T(lkGameTimeBank) + "|" +
                  (FBankReset != 0 ? LangText(lkGameTimeBankValues, Lang,
                                              {std::to_string(FBankClock), std::to_string(FBankReset)})
                                   : LangText(lkGameSeconds, Lang, {std::to_string(FBankClock)})));
  lines.push_back(T(lkGameDisProtect) + "|" + LangText(lkGameSeconds, Lang, {std::to_string(FDisconBank)}));
  lines.push_back(T(lkGameMaxSitout) + "|" +
                  LangText(FSitoutRelaxed ? lkGameSitoutRelaxed : lkGameMinutes, Lang,
                           {std::to_string(FSitoutMinutes)}));
  lines.push_back(T(lkGameRatholeWait) + "|" + LangText(lkGameMinutes, Lang, {std::to_string(FRatholeMinutes)}));
  if (dupes) lines.push_back(T(lkGameDupeIPs) + "|" + (FAllowDupeIPs ? yes : no));
  AlignLines(lines);
  TStringList p;
  p.AddPair("Command", Q("TableInfo"));
  p.AddPair("Table", Q(FGameID));
  p.AddPair("Type", Q("R"));
  p.AddPair("Desc", Q(FDescription));
  p.AddPair("Count", std::to_string(lines.size()));
  std::vector<std::string> quoted;
  for (const auto& l : lines) quoted.push_back(Q(l));
  p.AddPair("Line", Arr(quoted));
  return p.Text();
}

std::string TRingGame::GetStakesBanner() const {
  std::string game = CurrentGame();
  TMoney ante = CurrentAnte();
  TReadGuard g(Lock);
  std::string s;
  if (game.starts_with("Limit"))
    s = CurrToShortText(FSmallBet) + "/" + CurrToShortText(FBigBet);
  else if (IsSixPlusHoldem(game))
    s = "0/0";
  else
    s = CurrToShortText(FSmallBlind) + "/" + CurrToShortText(FBigBlind);
  if (ante > 0) s += "/" + CurrToShortText(ante);
  return s;
}

std::string TRingGame::GetHHStakes(int Lang) const {
  if (Lang < 0 || Lang > 5) Lang = 0;
  // The amounts in force with the game's family as Stakes() keeps it (tested
  // once per game): the blinds outside the limit games are the settings'.
  const THandStakes st = Stakes();
  const TStakesGame& f = stakesGame_;
  std::string s;
  if (f.Limit)
    s = LangText(lkHHStakes, Lang) + " " + CurrToText(st.SmallBet) + "/" + CurrToText(st.BigBet);
  else
    s = LangText(lkHHBlinds, Lang) + " " +
        (f.SixPlus ? std::string("0/0") : CurrToText(st.SmallBlind) + "/" + CurrToText(st.BigBlind));
  if (st.Ante > 0) s += " " + LangText(lkHHAnte, Lang) + " " + CurrToText(st.Ante);
  return s;
}

std::vector<std::string> TRingGame::PlayerStatsLines(int SeatNo) const {
  const TRingGameSeat& st = Seat[static_cast<size_t>(SeatNo)];
  const int lang = std::clamp(st.Lang, 0, 5);
  auto T = [lang](TLangKey k) { return LangText(k, lang); };
  std::vector<std::string> lines;
  lines.push_back(T(lkStatsHandsDealt) + "|" + std::to_string(st.Hands));
  if (st.FlopHands > 0) {
    std::string v = std::to_string(st.Flops);
    if (st.Hands != st.FlopHands) v += "/" + std::to_string(st.FlopHands);
    v += " (" + OneDecimal(100.0 * st.Flops / st.FlopHands) + "%)";
    lines.push_back(T(lkStatsFlopsSeen) + "|" + v);
  }
  lines.push_back(T(lkStatsPotsWon) + "|" + std::to_string(st.Wins) + " (" +
                  (st.Hands > 0 ? OneDecimal(100.0 * st.Wins / st.Hands) : std::string("0.0")) + "%)");
  lines.push_back(T(lkStatsNetChips) + "|" + CurrToText(st.Net));
  lines.push_back(T(lkStatsTime) + "|" + MinSecText(WholeMinutesSince(st.StartTime)));
  lines.push_back(T(lkStatsRebuys) + "|" + std::to_string(st.RebuyCount));
  AlignLines(lines);
  return lines;
}

void TRingGame::SendPlayerStats(int SeatNo) {
  const TRingGameSeat& st = Seat[static_cast<size_t>(SeatNo)];
  if (st.Player.empty()) return;
  if (!RingPlayerPacketsReachAnybody()) return;  // nobody to receive it: not built
  auto sends = RingSends();
  std::vector<std::string> lines = PlayerStatsLines(SeatNo);
  TStringList p;
  p.AddPair("Command", Q("PlayerStats"));
  p.AddPair("Table", Q(GameID()));
  p.AddPair("Type", Q("R"));
  p.AddPair("Count", std::to_string(lines.size()));
  std::vector<std::string> quoted;
  for (const auto& l : lines) quoted.push_back(Q(l));
  p.AddPair("Line", Arr(quoted));
  sends->SendPlayerPacket(st.Player, p.Text());
}

void TRingGame::SendCapBanner(int SeatNo) {
  const TRingGameSeat& st = Seat[static_cast<size_t>(SeatNo)];
  if (st.Player.empty() || !RingPlayerPacketsReachAnybody()) return;
  SendCapBannerText(st.Player, CurrToText(SeatPotChips(st) + st.Bet) + "/" + CurrToText(CapLimit()));
}

void TRingGame::CapBanner(int SeatNo) {
  // Either banner goes to the player alone: with no player session at all,
  // neither is built (nor the game looked up).
  if (!RingPlayerPacketsReachAnybody()) return;
  if (IsCapGame()) {
    SendCapBanner(SeatNo);
    return;
  }
  const TRingGameSeat& st = Seat[static_cast<size_t>(SeatNo)];
  if (!st.Player.empty()) SendCapBannerText(st.Player, "");
}

void TRingGame::SendCapBannerText(const std::string& Player, const std::string& Text) {
  TStringList p;
  p.AddPair("Command", Q("TableCapBanner"));
  p.AddPair("Table", Q(GameID()));
  p.AddPair("Type", Q("R"));
  p.AddPair("Text", Q(Text));
  RingSends()->SendPlayerPacket(Player, p.Text());
}

void TRingGame::GuiRefresh() { RingGameUpdateQueue.QueueAdd("Ref", GameID()); }

void TRingGame::TableBroadcast() { RingSends()->SendTable(GameID(), false); }
