// What a tournament table shows besides the betting: the cached table-state
// packet, the statistics panels, the hand-history file and its lines, and
// the stakes texts.
//
// Hand history: THandHistoryFile (ring_files.h) under the table ID. The file
// is used only under the table's history mutex, so HandHistory is safe from any thread (tournament chat and a
// shoot-out's AnnounceMove write from other threads).
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "server/core/clock.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/language_keys.h"
#include "server/core/language_slots.h"
#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/core/settings_table.h"
#include "server/players/session/player_session.h"
#include "server/players/session/session_index.h"
#include "server/players/session/table_packets.h"
#include "server/ring/cards.h"
#include "server/ring/ring_files.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_table_impl.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {
constexpr std::string_view kT = "T";

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// "+" or "-", hours, ":" minutes, ":" seconds.
std::string StatsTime(char sign, int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%c%lld:%02lld:%02lld", sign, static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

}  // namespace

bool TTourneyTableImpl::Watched() const {
  // The global count first: with nobody watching any table, no lookup (and
  // no list of watchers built) at all.
  return AnyTableWatchers() && !session_index::OpenWatchers(TableKey(tableID_, kT)).empty();
}

// ---- The table packet --------------------------------------------------------------------

void TTourneyTableImpl::SetTablePacket() {
  // Only marked here: the packet is built when somebody reads it
  // (GetTablePacket: a broadcast, a watcher opening the table), so a change
  // with nobody watching costs a flag, not a rebuild. The readers' copy of
  // the hand number is kept current at once.
  tablePacket_.Mark();
  if (OnTableThread()) PublishHandNumber();
}

void TTourneyTableImpl::PublishHandNumber() {
  publishedHand_ = hand_.TableHandNumber;
  if (hand_.HandNumber == handNumberSeen_) return;
  handNumberSeen_ = hand_.HandNumber;
  TWriteGuard g(Lock);
  FHandNumber = handNumberSeen_;
}

std::string TTourneyTableImpl::GetTablePacket() const {
  // The build reads the hand, which only the table's thread writes: that
  // thread (or any, when none runs) builds in place; another one asks the
  // table's thread and waits for its next pass.
  auto* self = const_cast<TTourneyTableImpl*>(this);  // the cache, not the table's state
  self->tablePacket_.Refresh([self] { self->Wake(); }, [self] { return self->OnTableThread(); },
                             [self] { self->WriteTablePacket(); });
  TReadGuard g(Lock);
  return TablePacket_;
}

void TTourneyTableImpl::WhenTablePacketReady(std::function<void(const std::string&)> Then) const {
  // Run on the table's thread (or in place once it has ended): the
  // tournament frees the table only after joining that thread.
  auto* self = const_cast<TTourneyTableImpl*>(this);  // the cache, not the table's state
  self->tablePacket_.WhenBuilt([self] { self->Wake(); }, [self] { return self->OnTableThread(); },
                               [self] { self->WriteTablePacket(); },
                               [self, Then = std::move(Then)] {
                                 std::string lines;
                                 {
                                   TReadGuard g(self->Lock);
                                   lines = self->TablePacket_;
                                 }
                                 Then(lines);
                               });
}

void TTourneyTableImpl::ServePacketRequest() {
  tablePacket_.Serve([this] { WriteTablePacket(); });
}

void TTourneyTableImpl::WriteTablePacket() {
  const bool password = !tourney_.Password().empty();  // before the table lock
  const std::string& game = shortType_;
  const bool stud = flags_.Is7Card;
  const TDateTime now = Clock().Wall();
  TWriteGuard g(Lock);
  tablePacket_.Clear();  // under the lock, before the seats are read
  FHandNumber = hand_.HandNumber;
  std::string& o = TablePacket_;  // rebuilt in place: no allocation once warm
  o.clear();
  auto line = [&](std::string_view name) {
    o.append(name);
    o += '=';
  };
  auto end = [&] { o.append("\r\n"); };
  auto array = [&](std::string_view name, auto&& item) {
    line(name);
    o += '[';
    for (int s = 1; s <= seats_; ++s) {
      if (s > 1) o += ',';
      item(SeatPlayer(s));
    }
    o += ']';
    end();
  };
  line("Password"), o.append(password ? "\"Yes\"" : "\"No\""), end();
  line("Seats"), AppendInt(o, seats_), end();
  line("Dealer"), AppendInt(o, hand_.Dealer), end();
  line("Special"), o += '0', end();
  line("Turn"), AppendInt(o, hand_.Turn), end();
  line("Game"), AppendJSONEscape(o, game), end();
  array("Avatar", [&](TTourneyPlayer* p) { p ? AppendInt(o, p->Avatar) : void(o.append("\"\"")); });
  auto text = [&](std::string_view name, std::string THandSeat::*field) {
    array(name, [&](TTourneyPlayer* p) { AppendJSONEscape(o, p ? std::string_view(p->*field) : std::string_view()); });
  };
  text("AvatarCrc", &THandSeat::AvatarCrc);
  text("Player", &THandSeat::Player);
  text("Title", &THandSeat::Title);
  text("Level", &THandSeat::Level);
  text("Custom", &THandSeat::Custom);
  text("RealName", &THandSeat::RealName);
  text("Gender", &THandSeat::Gender);
  text("Location", &THandSeat::Location);
  array("Action", [&](TTourneyPlayer* p) { AppendInt(o, p ? static_cast<int>(p->Action) : 0); });
  array("Chips", [&](TTourneyPlayer* p) { p ? AppendInt(o, p->Chips) : void(o.append("\"\"")); });
  array("Time", [&](TTourneyPlayer* p) { AppendInt(o, p ? p->TimeBank : 0); });
  array("Away", [&](TTourneyPlayer* p) {
    if (!p || p->SitoutStart == TDateTime{}) {
      o.append("\"\"");
      return;
    }
    int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(now - p->SitoutStart).count();
    if (minutes < 0) minutes = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\"%lld:%02lld\"", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    o.append(buf);
  });
  array("Bet", [&](TTourneyPlayer* p) { p ? AppendInt(o, p->Bet) : void(o.append("\"\"")); });
  array("Chop", [&](TTourneyPlayer* p) { o.append(p && p->ICMChop ? "\"Yes\"" : "\"No\""); });
  array("Bounty", [&](TTourneyPlayer* p) { p ? o.append(CurrToText(p->OwnBounty)) : o.append("0"); });
  static constexpr std::string_view kCardNames[7] = {"Card1", "Card2", "Card3", "Card4", "Card5", "Card6", "Card7"};
  for (int c = 0; c < 7; ++c) {
    array(kCardNames[c], [&](TTourneyPlayer* p) {
      if (!p) {
        o.append("\"\"");
        return;
      }
      AppendInt(o, TablePacketCard(p->Cards[static_cast<size_t>(c)], c, stud, p->Show));
    });
  }
  TMoney total = 0;
  line("Pot"), o += '[';
  for (int k = 1; k <= 9; ++k) {
    if (k > 1) o += ',';
    AppendInt(o, hand_.Pot[static_cast<size_t>(k)]);
    total += hand_.Pot[static_cast<size_t>(k)];
  }
  o += ']', end();
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s)) total += p->Bet;
  line("Total"), AppendInt(o, total), end();
  line("Board"), o += '[';
  for (int k = 0; k < 5; ++k) {
    if (k > 0) o += ',';
    AppendInt(o, hand_.Board[static_cast<size_t>(k)]);
  }
  o += ']', end();
  line("Board2"), o.append("[0,0,0,0,0]"), end();
}

// ---- Statistics ---------------------------------------------------------------------------

namespace {

// Label|value lines aligned into one column, as a JSON array. Widths are
// counted in characters, not bytes: an accented label of another language
// slot takes one column per letter in the client's fixed-width font.
std::string StatsLines(const std::vector<std::pair<std::string, std::string>>& Lines) {
  size_t width = 0;
  for (const auto& l : Lines) width = std::max(width, CodePointCount(l.first));
  TStringList list;
  for (const auto& l : Lines) list.Add(l.first + std::string(2 + width - CodePointCount(l.first), ' ') + l.second);
  return ListToJSONArray(list, true);
}

}  // namespace

void TTourneyTableImpl::SendObserverStats() {
  // Six languages' panels, for the table's watchers only: none, none built.
  if (!Watched()) return;
  TTournament& t = tourney_;
  std::array<std::string, 6> texts;
  TMoney nsb = nextSB_, nbb = nextBB_, nan = nextAnte_;
  for (int l = 0; l < kLanguageSlots; ++l) {
    std::string blinds = std::to_string(nsb) + " / " + std::to_string(nbb);
    if (nan > 0) blinds += " / " + std::to_string(nan);
    std::vector<std::pair<std::string, std::string>> lines = {
        {LangText(lkStatsRunningTime, l), StatsTime('+', t.TourneyRunTimer())},
        {LangText(lkStatsLevelNum, l), std::to_string(level_)},
        {LangText(lkStatsNextLevel, l), StatsTime('-', t.TourneyLevelTimer())},
        {LangText(lkStatsNextBlinds, l), blinds},
        {LangText(lkStatsNextBreak, l), t.NextBreak() < 0 ? LangText(lkGameNone, l) : StatsTime('-', t.NextBreak())},
        {LangText(lkStatsRemaining, l), std::to_string(t.PlayersRemaining()) + "/" + std::to_string(t.Entrants())},
        {LangText(lkStatsLargestStack, l), std::to_string(t.StackLargest())},
        {LangText(lkStatsAverageStack, l), std::to_string(t.StackAverage())},
        {LangText(lkStatsSmallestStack, l), std::to_string(t.StackSmallest())},
    };
    TStringList p;
    p.Add("Command=\"ObserverStats\"");
    PacketAddText(p, "Table", tableID_);
    p.Add("Type=\"T\"");
    p.Add("Count=" + std::to_string(lines.size()));
    p.Add("Line=" + StatsLines(lines));
    texts[static_cast<size_t>(l)] = PacketToJSON(p);
  }
  SendToTableLang(tableID_, kT, texts);
}

void TTourneyTableImpl::SendPlayerStats(int SeatNum) {
  TTourneyPlayer* s = SeatPlayer(SeatNum);
  if (!s) return;
  // The panel goes to the player's session only: without one (a bot, a
  // player gone) it is not built. No session at all: not even looked up.
  if (!AnyPlayerSessions() || !session_index::OpenFirstByName(s->Player)) return;
  TTournament& t = tourney_;
  const int l = PlayerLang(*s);
  std::string blinds = std::to_string(nextSB_) + " / " + std::to_string(nextBB_);
  if (nextAnte_ > 0) blinds += " / " + std::to_string(nextAnte_);
  auto pct = [](int a, int b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", b > 0 ? 100.0 * a / b : 0.0);
    return std::string(buf);
  };
  std::vector<std::pair<std::string, std::string>> lines = {
      {LangText(lkStatsRunningTime, l), StatsTime('+', t.TourneyRunTimer())},
      {LangText(lkStatsLevelNum, l), std::to_string(level_)},
      {LangText(lkStatsNextLevel, l), StatsTime('-', t.TourneyLevelTimer())},
      {LangText(lkStatsNextBlinds, l), blinds},
      {LangText(lkStatsNextBreak, l), t.NextBreak() < 0 ? LangText(lkGameNone, l) : StatsTime('-', t.NextBreak())},
      {LangText(lkStatsRemaining, l), std::to_string(t.PlayersRemaining()) + "/" + std::to_string(t.Entrants())},
      {LangText(lkStatsHandsDealt, l), std::to_string(s->Hands)},
  };
  if (s->FlopHands > 0) {
    std::string v = std::to_string(s->Flops);
    if (s->FlopHands != s->Hands) v += "/" + std::to_string(s->FlopHands);
    v += " (" + pct(s->Flops, s->FlopHands) + "%)";
    lines.emplace_back(LangText(lkStatsFlopsSeen, l), v);
  }
  lines.emplace_back(LangText(lkStatsPotsWon, l), std::to_string(s->Wins) + " (" + pct(s->Wins, s->Hands) + "%)");
  lines.emplace_back(LangText(lkStatsLargestStack, l), std::to_string(t.StackLargest()));
  lines.emplace_back(LangText(lkStatsAverageStack, l), std::to_string(t.StackAverage()));
  lines.emplace_back(LangText(lkStatsSmallestStack, l), std::to_string(t.StackSmallest()));
  lines.emplace_back(LangText(lkStatsYourStack, l), std::to_string(s->Chips));
  lines.emplace_back(LangText(lkStatsYourRank, l), std::to_string(t.GetPlayerRank(s->Player)));
  lines.emplace_back(LangText(lkStatsRebuys, l), std::to_string(s->RebuyCount));
  lines.emplace_back(LangText(lkStatsAddOns, l), std::to_string(s->AddOnCount));
  lines.emplace_back(LangText(lkStatsKnockouts, l), std::to_string(s->KOCount));
  TStringList p;
  p.Add("Command=\"PlayerStats\"");
  PacketAddText(p, "Table", tableID_);
  p.Add("Type=\"T\"");
  p.Add("Count=" + std::to_string(lines.size()));
  p.Add("Line=" + StatsLines(lines));
  SendPlayerPacket(s->Player, p.Text());
}

void TTourneyTableImpl::ClearSummary(int SeatNum) {
  if (TTourneyPlayer* p = SeatPlayer(SeatNum)) ClearSummaryRec(p->Summary);
}

// ---- Stakes texts ----------------------------------------------------------------------------

std::string TTourneyTableImpl::GetHHStakes(int Lang) const {
  if (Lang < 0 || Lang >= kLanguageSlots) Lang = 0;
  TReadGuard g(Lock);
  std::string s;
  if (lockedFlags_.IsLimitGame)
    s = LangText(lkHHStakes, Lang) + " " + std::to_string(bigBlind_) + "/" + std::to_string(2 * bigBlind_);
  else if (lockedFlags_.IsHoldem6)
    s = LangText(lkHHBlinds, Lang) + " 0/0";
  else
    s = LangText(lkHHBlinds, Lang) + " " + std::to_string(smallBlind_) + "/" + std::to_string(bigBlind_);
  if (ante_ > 0) s += " " + LangText(lkHHAnte, Lang) + " " + std::to_string(ante_);
  return s;
}

void TTourneyTableImpl::SetLevelStakes(int Lv, TMoney SB, TMoney BB, TMoney Ante, TMoney BI, TMoney NextSB,
                                       TMoney NextBB, TMoney NextAnte) {
  TWriteGuard g(Lock);
  level_ = Lv;
  smallBlind_ = SB;
  bigBlind_ = BB;
  ante_ = Ante;
  bringIn_ = BI;
  nextSB_ = NextSB;
  nextBB_ = NextBB;
  nextAnte_ = NextAnte;
  stakesBanner_.clear();
  if (BB == 0 && SB == 0 && Ante == 0) return;
  // Chips travel as money of whole units (chips x 10000).
  if (lockedFlags_.IsLimitGame)
    stakesBanner_ = CurrToShortText(WholeMoney(BB)) + "/" + CurrToShortText(WholeMoney(2 * BB));
  else
    stakesBanner_ = CurrToShortText(WholeMoney(SB)) + "/" + CurrToShortText(WholeMoney(BB));
  if (Ante > 0) stakesBanner_ += "/" + CurrToShortText(WholeMoney(Ante));
}

std::string TTourneyTableImpl::GetStakesBanner() const {
  TReadGuard g(Lock);
  return stakesBanner_;
}

std::string TTourneyTableImpl::GetTableHHID(int Lang) const {
  if (Lang < 0 || Lang >= kLanguageSlots) Lang = 0;
  return tourney_.GameID() + " - " + LangText(lkHHTableNumber, Lang) + " " + std::to_string(tableNum_);
}

// ---- Hand history -----------------------------------------------------------------------------

void TTourneyTableImpl::HandHistory(std::string_view Text) {
  {
    TWriteGuard g(Lock);
    hhCache_.emplace_back(Text);
  }
  WriteHHLine(Text, OnTableThread() ? THHWriter::Table : THHWriter::Other);
}

std::vector<std::string> TTourneyTableImpl::HHCacheLines() const {
  TReadGuard g(Lock);
  return hhCache_;
}

void TTourneyTableImpl::WriteHHLine(std::string_view Text, THHWriter Who) {
  const bool save = Setting::HistorySave.bValue();
  // The engine's line is in the hand's text already: with no file, nobody
  // watching the lines and no other thread's line waiting, nothing is left.
  if (Who == THHWriter::Engine && !save && !OnHistoryLine && !foreignPending_.load(std::memory_order_acquire)) return;
  std::string error;
  {
    std::lock_guard g(historyMu_);
    if (recordHand_) {
      std::string& text = hand_.HHCache;
      if (Who == THHWriter::Other) {
        foreignLines_.append(Text).append("\r\n", 2);
        foreignPending_.store(true, std::memory_order_release);
      } else {
        if (!foreignLines_.empty()) {
          // Before this thread's line, as in the file (an engine line not in
          // the text, as a cancelled hand's, finds them at its end).
          const size_t own = Text.size() + 2;
          const bool ends = Who == THHWriter::Engine && text.size() >= own &&
                            std::string_view(text).substr(text.size() - own, Text.size()) == Text &&
                            text.compare(text.size() - 2, 2, "\r\n") == 0;
          text.insert(ends ? text.size() - own : text.size(), foreignLines_);
          foreignLines_.clear();
          foreignPending_.store(false, std::memory_order_release);
        }
        if (Who == THHWriter::Table) text.append(Text).append("\r\n", 2);
      }
    }
    if (OnHistoryLine) OnHistoryLine(Text);
    if (!save) return;
    error = hhFile_.Append(FHHDate, tableID_, Text);
  }
  THandHistoryFile::LogError(tableID_, error);
}

void TTourneyTableImpl::CloseHHFile() {
  std::lock_guard g(historyMu_);
  hhFile_.Close();
}

bool TTourneyTableImpl::HHFileOpen() const {
  std::lock_guard g(historyMu_);
  return hhFile_.IsOpen();
}
