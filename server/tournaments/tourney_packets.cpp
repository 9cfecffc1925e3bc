// What a tournament shows: the lobby line and the TableInfo packet in every
// language slot, the PlayerInfo packet with the console and API lists built
// beside it, and the Waiting packet.
//
// Each builder holds the tournament's write lock for its whole rebuild, so a
// reader never sees half a packet, and queues what it tells others (console
// pushes, the lobby lists' notices, the console grid's "Ref") as notices
// that FlushNotices sends after the lock, in the order they were built: a
// later player list never loses to an earlier one, and no session or console
// lock is ever taken inside the tournament's lock.
//
// Every text is JSON-escaped where it enters a packet; the information
// window's alignment counts code points, so names in any script line up.
#include <algorithm>
#include <charconv>
#include <functional>

#include "server/core/clock.h"
#include "server/core/console_push.h"
#include "server/core/currency_rules.h"
#include "server/core/game_types.h"
#include "server/core/gui_update.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/lobby/game_list_manager.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_levels.h"
#include "server/tournaments/tourney_notices.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

// The stored start time that means none is set. SetInfoPacket compares the setting itself with it;
// SetLobbyPacket also compares the text left after the UTC conversion.
constexpr std::string_view kNoStartTime = "0000-00-00 00:00";

// Width counts code points, not bytes, so the columns line up in any script. Text already at or
// over the width comes back uncut, and the next column then starts further right.
std::string PadTo(std::string s, size_t width) {
  size_t n = CodePointCount(s);
  if (n < width) s.append(width - n, ' ');
  return s;
}

std::string Num(int64_t v) { return std::to_string(v); }

void AddNum(TStringList& p, std::string_view name, int64_t v) {
  std::string l(name);
  l += "=";
  l += std::to_string(v);
  p.Add(std::move(l));
}

// Items of a comma text: split at commas and blanks, empty items dropped.
std::vector<std::string> CommaList(std::string_view Text) {
  // "1-10, 50 30,,20" gives "1-10", "50", "30" and "20": a blank separates items just as a comma
  // does, so an item cannot contain one.
  std::vector<std::string> out;
  size_t i = 0;
  // The casts to unsigned char matter for UTF-8: where char is signed, bytes above 0x7F are
  // negative and would count as blanks, cutting a name apart.
  while (i < Text.size()) {
    while (i < Text.size() && (Text[i] == ',' || static_cast<unsigned char>(Text[i]) <= ' ')) ++i;
    size_t b = i;
    while (i < Text.size() && Text[i] != ',' && static_cast<unsigned char>(Text[i]) > ' ') ++i;
    // Start and end are equal only when the text ended in separators; nothing is added then.
    if (i > b) out.emplace_back(Text.substr(b, i - b));
  }
  return out;
}

// "1:05" from whole minutes.
std::string HoursMinutes(int64_t Minutes) {
  // For 65 minutes the remainder 5 is padded to "05" and 65 / 60 gives the 1. Hours do not roll
  // over into days: 1500 minutes read "25:00".
  std::string m = std::to_string(Minutes % 60);
  if (m.size() < 2) m = "0" + m;
  return std::to_string(Minutes / 60) + ":" + m;
}

}  // namespace

// ---- Notices --------------------------------------------------------------------------

void TTournament::QueueNotice(std::function<void()> Notice) {
  // The packet builders call this with the write lock already held, so the lock has to admit its
  // owner a second time. Queuing inside the build is what puts the notices in build order.
  TWriteGuard g(Lock);
  notices_.push_back(std::move(Notice));
}

void TTournament::FlushNotices() {
  // A caller still inside the write lock sends nothing here; the notices stay queued until a flush
  // runs after the lock is released.
  if (Lock.WriteHeldByMe()) return;
  // Taken before Lock and held until the queue is empty, so two flushing threads cannot interleave
  // their batches and the queue order is also the sending order.
  std::lock_guard run(noticeRun_);
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      TWriteGuard g(Lock);
      // The swap empties the queue in one step under the lock; the notices themselves then run
      // with this guard gone, free to take session and console locks.
      batch.swap(notices_);
    }
    // The queue is looked at again after each batch, so a notice added while the batch ran is sent
    // by this same call.
    if (batch.empty()) return;
    for (auto& n : batch) n();
  }
}

// The texts are filled in now and captured by value, because Values holds views that may not
// outlive the call. The notice keeps the game id rather than a reference to the tournament.
void QueueSystemChat(TTournament& T, TLangKey Key, std::initializer_list<std::string_view> Values) {
  TLangTexts names, texts;
  LangVarToArray(names, lkReservedSystem);
  LangFillArray(texts, Key, Values);
  std::string id = T.GameID(), color = Setting::ChatColorSystem.sValue();
  T.QueueNotice([id, color, names, texts] { SendTournamentChat(id, color, true, names, texts); });
}

// ---- Lobby line -------------------------------------------------------------------------

void TTournament::SetLobbyPacket() {
  // Read first, each under its own lock: a moment older than the rest.
  const int remaining = PlayersRemaining();
  const int waiting = WaitCount();
  const bool sng = Setting::SitAndGoTab.bValue();
  {
    TWriteGuard g(Lock);
    // Tests the local setting, not the converted text below; it decides whether a registering
    // tournament shows "Time" as its status.
    const bool hasStart = FStartTime != kNoStartTime;
    std::string startText = LocalToUTCText(FStartTime, 16);
    if (startText == kNoStartTime) startText = "No";
    // Narrower than the flag of the same name in SetInfoPacket: starting, paused and resetting
    // tournaments give "Running=No" here.
    const bool running = FGameStatus == tsSync || FGameStatus == tsBreak || FGameStatus == tsPlaying;
    // A password outranks the register permission. With a password the "+" marks a private game;
    // without one, "Perm+" means that observing needs a permission as well as registering.
    std::string password = "No";
    if (!FPassword.empty())
      password = FPrivateGame ? "Yes+" : "Yes";
    else if (!FPermRegister.empty())
      password = FPermObserve.empty() ? "Perm" : "Perm+";
    const int gameIndex = GameTypeIndex(FGameType);
    // One complete packet per language slot; only the translated texts differ between the six.
    for (int n = 0; n < 6; ++n) {
      std::string status;
      switch (FGameStatus) {
        case tsClosed: status = LangText(lkStatusOffline, n); break;
        case tsClosing: status = LangText(lkStatusClosing, n) + "..."; break;
        case tsRegistering:
          status = hasStart ? "Time" : FStartFull ? LangText(lkStatusStartsFull, n) : LangText(lkStatusStartsManual, n);
          break;
        case tsStarting: status = LangText(lkStatusStarting, n) + ": " + Num(FEntrants); break;
        case tsPaused: status = LangText(lkStatusPaused, n); break;
        case tsSync:
        case tsBreak:
        case tsPlaying:
          // With 12 of 45 entrants left this reads as the playing text followed by ": 12/45", with
          // a leading "*" when FLastGame is set. The 12 was counted before the lock was taken.
          status = std::string(FLastGame ? "*" : "") + LangText(lkStatusPlaying, n) + ": " + Num(remaining) + "/" +
                   Num(FEntrants);
          break;
        case tsResetting: status = LangText(lkStatusCompleteReset, n); break;
      }
      TStringList& p = LobbyPacket[static_cast<size_t>(n)];
      p.Clear();
      // Matches the 23 lines added below; adjust it when a field is added or removed.
      p.Reserve(23);
      PacketAddText(p, "ID", FGameID);
      PacketAddText(p, "SnG", FStartFull && sng ? "Yes" : "No");
      PacketAddText(p, "Game", GameTypeText(FGameType, n));
      AddNum(p, "GameIndex", gameIndex);
      PacketAddText(p, "Primary", BoolToYesNo(FPrimaryCurrency));
      PacketAddText(p, "Shootout", BoolToYesNo(FShootout));
      p.Add("Buyin=" + CurrToText(FBuyIn));
      p.Add("EntryFee=" + CurrToText(FEntryFee));
      PacketAddText(p, "Rebuy", FMaxRebuys != 0 ? "+" + LangText(lkGameR, n) : "");
      PacketAddText(p, "Reentry", FMaxReentries != 0 ? "+" + LangText(lkGameRE, n) : "");
      // The sign before the ticket letter carries the rule: "+" when the ticket is required, ","
      // when it is not.
      PacketAddText(p, "Ticket", FTicket.empty() ? "" : (FTicketRequired ? "+" : ",") + LangText(lkGameT, n));
      AddNum(p, "TS", FSeatsPerTable);
      PacketAddText(p, "PreReg", BoolToYesNo(FPreRegPeriod));
      AddNum(p, "Reg", waiting);
      AddNum(p, "Max", FMaxEntrants);
      PacketAddText(p, "Starts", status);
      AddNum(p, "StartMin", FStartMin);
      PacketAddText(p, "StartTime", startText);
      PacketAddText(p, "StartCode", FStartCode > 0 ? "Yes" : "No");
      PacketAddText(p, "Running", running ? "Yes" : "No");
      AddNum(p, "Tables", Tables);
      PacketAddText(p, "Password", password);
      PacketAddText(p, "VisPerm", FPermVisible);
    }
    // Copied while the lock is held, so the notice does not read FGameID after the release.
    std::string id = FGameID;
    QueueNotice([id] {
      TournamentUpdateQueue.QueueAdd("Ref", id);
      GameListManager().UpdateTournament(id);
    });
  }
  // Called after the guard's block has closed, since FlushNotices returns at once while this
  // thread holds the write lock.
  FlushNotices();
}

// ---- TableInfo --------------------------------------------------------------------------

namespace {

// The information lines of slot n (steps 2-5), for a tournament whose lock
// the caller holds; Get reads its fields.
struct TInfoBuilder {
  // Add joins label and value with a "|" that the alignment step later replaces by blanks. Only
  // the first bar of a line is replaced, so a "|" inside a value survives as long as the label has
  // none. Plain lines carry no column.
  std::vector<std::string> Lines;
  void Add(std::string Label, std::string_view Value) {
    Label += "|";
    Label += Value;
    Lines.push_back(std::move(Label));
  }
  void Plain(std::string Line) { Lines.push_back(std::move(Line)); }
};

}  // namespace

// Builds the information window's text for every slot: settings first, then either the figures of
// the run or the payout table, then the blinds levels. The lines are collected before the packet
// is touched because its Count precedes them. Pass TakeLock false only when the caller already
// holds the lock. Unlike the other builders it queues and flushes no notices.
void TTournament::SetInfoPacket(bool TakeLock) {
  // Deferred, so that the destructor unlocks only if the lock was taken here and a caller's own
  // lock is left alone.
  std::unique_lock<TRWLock> g(Lock, std::defer_lock);
  if (TakeLock) g.lock();
  const bool primary = FPrimaryCurrency;
  auto money = [primary](TMoney v) { return FormatMoney(primary, v); };
  // Relies on the order of the status values: tsStarting and everything after it count as running.
  // A status inserted in the enum has to land on the right side.
  const bool running = FGameStatus >= tsStarting;
  const bool mixed = FGameType == "Mixed";
  const bool hasStart = FStartTime != kNoStartTime;
  for (int n = 0; n < 6; ++n) {
    auto L = [n](TLangKey k) { return LangText(k, n); };
    // The views usually point at temporaries such as Num's result, which live only until the end
    // of the calling expression; nothing may keep them longer.
    auto F = [n](TLangKey k, std::initializer_list<std::string_view> v) { return LangText(k, n, v); };
    auto yesNo = [n](bool b) { return LangYesNo(b, n); };
    TInfoBuilder b;
    b.Add(L(lkGameTournamentName), FGameID);
    // The first match wins: a shootout with rebuys is shown as a shootout, and rebuys hide
    // re-entries.
    b.Add(L(lkGameType), FShootout              ? L(lkGameShootout)
                         : FMaxRebuys != 0      ? L(lkGameRebuy)
                         : FMaxReentries != 0   ? L(lkGameReentry)
                                                : L(lkGameFreezeout));
    b.Add(L(lkGameGame) + ":", GameTypeText(FGameType, n));
    if (mixed)
      for (size_t k = 0; k < GameList.Count(); ++k)
        b.Add("  " + Num(static_cast<int64_t>(k + 1)) + ":", GameTypeText(GameList[k], n));
    b.Plain(L(lkGamePermissions));
    b.Add("  " + L(lkGameVisible), FPermVisible.empty() ? L(lkGameYes) : FPermVisible);
    // For registering and unregistering a password hides the permission; an empty permission reads
    // as yes, any other is shown as written. Observing goes by FPrivateGame instead, so a password
    // alone does not restrict it here.
    b.Add("  " + L(lkGameRegister),
          !FPassword.empty() ? L(lkGamePassword) : FPermRegister.empty() ? L(lkGameYes) : FPermRegister);
    b.Add("  " + L(lkGameUnregister),
          !FPassword.empty() ? L(lkGamePassword) : FPermUnregister.empty() ? L(lkGameYes) : FPermUnregister);
    b.Add("  " + L(lkGameObserve),
          FPrivateGame ? L(lkGamePassword) : FPermObserve.empty() ? L(lkGameYes) : FPermObserve);
    b.Add("  " + L(lkGamePlayerChat), FPermPlayerChat.empty() ? L(lkGameYes) : FPermPlayerChat);
    b.Add("  " + L(lkGameObserverChat), FPermObserverChat.empty() ? L(lkGameYes) : FPermObserverChat);
    b.Add(L(lkGameMaxEntrants), Num(FMaxEntrants));
    b.Add(L(lkGameSeatsPerTable), Num(FSeatsPerTable));
    {
      // Both amounts are joined first, as in "100+10", and formatted as one text. Only one suffix
      // follows, rebuy before re-entry, whereas the lobby line can show both.
      std::string v = FormatMoneyText(CurrToText(FBuyIn) + "+" + CurrToText(FEntryFee), primary);
      if (FMaxRebuys != 0)
        v += "+" + L(lkGameR);
      else if (FMaxReentries != 0)
        v += "+" + L(lkGameRE);
      b.Add(L(lkGameBuyIn), v);
    }
    b.Add(L(lkGameBounty), money(FBounty) + (FBounty > 0 && FPKOBounty ? " (" + L(lkGamePKO) + ")" : ""));
    if (!FTicket.empty()) {
      b.Add(L(lkGameTicket), FTicket);
      b.Add(L(lkGameTicketRequired), yesNo(FTicketRequired));
      b.Add(L(lkGameTicketFunded), yesNo(FTicketFunded));
    }
    // The whole group hangs on FRebuyLevels, not on FMaxRebuys. With levels set and FMaxRebuys 0
    // the maximum shows as 0 and the threshold line is left out; a negative maximum reads as
    // unlimited.
    if (FRebuyLevels > 0) {
      b.Add(L(lkGameRebuyFee), FormatMoneyText(CurrToText(FRebuyCost) + "+" + CurrToText(FRebuyFee), primary));
      if (FMaxRebuys != 0) b.Add(L(lkGameRebuyThreshold), Num(FRebuyThreshold));
      b.Add(L(lkGameRebuysMax), FMaxRebuys < 0 ? L(lkGameUnlimited) : Num(FMaxRebuys));
      b.Add(L(lkGameRebuyLevels), Num(FRebuyLevels));
      b.Add(L(lkGameAddOnChips), Num(FAddOnChips));
    }
    if (FMaxReentries > 0) b.Add(L(lkGameReentryMax), Num(FMaxReentries));
    // Zero means opposite things in these two lines: no limit for the registration period, but no
    // late registration at all for the next one.
    b.Add(L(lkGameRegPeriod), FRegMinutes > 0 ? F(lkGameMinutes, {Num(FRegMinutes)}) : L(lkGameUnlimited));
    b.Add(L(lkGameLateReg), FLateRegMinutes != 0 ? F(lkGameMinutes, {Num(FLateRegMinutes)}) : L(lkGameNo));
    // The sign selects the wording: 50 is shown as a plain number, -50 as 50 inside the translated
    // text, and 0 adds no line. Widening to 64 bits before the negation keeps the smallest 32-bit
    // value from overflowing.
    if (FLatePenalty > 0)
      b.Add(L(lkGameLatePenalty), Num(FLatePenalty));
    else if (FLatePenalty < 0)
      b.Add(L(lkGameLatePenalty), F(lkGameLatePenaltyMin, {Num(-static_cast<int64_t>(FLatePenalty))}));
    b.Add(L(lkGameICMChop), Num(FPlayerChopMax));
    b.Add(L(lkGameStartingChips), Num(FStartingChips));
    if (!FBonusTicket.empty()) b.Add(L(lkGameBonusTicket), FBonusTicket);
    b.Add(L(lkGameStartAtTime),
          yesNo(hasStart) + (hasStart && FStartTimeHold > 0 ? " (+" + F(lkGameMinutes, {Num(FStartTimeHold)}) + ")"
                                                            : std::string()));
    if (hasStart) b.Add(L(lkGameMinPlayers), Num(FMinPlayers));
    b.Add(L(lkGameStartWhenFull), yesNo(FStartFull));
    b.Add(L(lkGameStartNowVotes), FStartMin != 0 ? Num(FStartMin) : L(lkGameNo));
    b.Add(L(lkGameStartWithCode), yesNo(FStartCode != 0));
    b.Add(L(lkGameNoShowMinutes), Num(FNoShowMinutes));
    {
      std::string v = money(FPrizeBonus);
      // Only these two exact words add a remark; with any other setting the amount stands alone.
      if (FMultiplyBonus == "Yes")
        v += " (" + L(lkGamePerEntrant) + ")";
      else if (FMultiplyBonus == "Min")
        v += " (" + L(lkGameGuaranteedMin) + ")";
      b.Add(L(lkGamePrizeBonus), v);
    }
    b.Add(L(lkGameTurnClock), F(lkGameSeconds, {Num(FTurnClock)}));
    b.Add(L(lkGameTimeBank), FBankReset != 0 ? F(lkGameTimeBankValues, {Num(FBankClock), Num(FBankReset)})
                                             : F(lkGameSeconds, {Num(FBankClock)}));
    b.Add(L(lkGameDisProtect), F(lkGameSeconds, {Num(FDisconBank)}));
    b.Add(L(lkGameLevelDuration), F(lkGameMinutes, {Num(FLevelDuration)}));
    b.Add(L(lkGameBreak), FBreakTime > 0 ? F(FBreakSync ? lkGameBreakSync : lkGameBreakInterval,
                                             {Num(FBreakTime), Num(FBreakInterval)})
                                       : L(lkGameNo));
    b.Add(L(lkGameUnregLogout), yesNo(FUnregLogout));
    b.Plain("");
    if (running) {
      b.Add(L(lkGameEntrants), Num(FEntrants));
      b.Add(L(lkGameEntrantsLate), Num(FLateEntrants));
      if (FNoShowCount > 0)
        b.Add(L(lkGameRemoved), Num(FNoShowCount) + " (" + F(lkGameChips, {Num(FNoShowChips)}) + ")");
      b.Add(L(lkGameRebuys), Num(FRebuyCount));
      b.Add(L(lkGameAddOns), Num(FAddOnCount));
      b.Add(L(lkGamePrizePool), money(PrizePool));
      b.Add(L(lkGamePlacesPaid), Num(PrizePlaces));
      // Prizes is indexed by place, starting at 1. PrizePlaces can be larger than the table, so
      // the minimum keeps the index within it.
      for (int k = 1; k <= std::min(PrizePlaces, kMaxPrizePlaces); ++k)
        b.Add(F(lkGamePlace, {Num(k)}), money(Prizes[static_cast<size_t>(k)]));
      // Tickets are matched to places by position: the first item belongs to place 1. Empty items
      // are dropped, so they do not reserve a place.
      auto tickets = CommaList(FPayoutTickets);
      if (!tickets.empty()) {
        b.Plain("");
        b.Add(L(lkGameTicketsPaid), Num(static_cast<int64_t>(tickets.size())));
        for (size_t k = 0; k < tickets.size(); ++k)
          b.Add(F(lkGamePlace, {Num(static_cast<int64_t>(k + 1))}), tickets[k]);
      }
    }
    // 3. One value column: every first "|" moved to the rightmost one's place.
    size_t column = 0;
    // Byte offsets of the first bars, with npos for lines that have none. The pass runs before the
    // payout and blinds tables are added, so those rows neither widen the column nor lose a "|".
    std::vector<size_t> bars(b.Lines.size(), std::string::npos);
    for (size_t i = 0; i < b.Lines.size(); ++i) {
      size_t bar = b.Lines[i].find('|');
      if (bar == std::string::npos) continue;
      bars[i] = bar;
      column = std::max(column, CodePointCount(std::string_view(b.Lines[i]).substr(0, bar)));
    }
    for (size_t i = 0; i < b.Lines.size(); ++i) {
      if (bars[i] == std::string::npos) continue;
      std::string& l = b.Lines[i];
      size_t at = CodePointCount(std::string_view(l).substr(0, bars[i]));
      // With the longest label at 20 code points, a label of 5 gets 2 + 20 - 5 = 17 blanks and the
      // longest gets 2, so both values start after 22.
      l.replace(bars[i], 1, std::string(2 + column - at, ' '));
    }
    // 4. The payout table before the run.
    if (!running) {
      std::string entrants = L(lkGameEntrantsColumn);
      b.Plain(entrants + "   " + L(lkGamePayouts) + " (%)");
      // Two past the heading word; the blank put before each further item makes three, which is
      // the gap the heading line leaves before its second column.
      const size_t width = CodePointCount(entrants) + 2;
      std::string_view rest = FPayout;
      while (!rest.empty()) {
        size_t bar = rest.find('|');
        auto items = CommaList(rest.substr(0, bar));
        if (!items.empty()) {
          // Rows are expected in ascending order of entrants: the first one beginning above the
          // maximum ends the table. With a maximum of 10, "11-20" reads as 11 and stops the loop.
          // A first item that is not a number reads as 0 and is kept.
          if (LeadingNumber(items[0]) > FMaxEntrants) break;
          std::string l = PadTo(items[0], width);
          for (size_t k = 1; k < items.size(); ++k) l += " " + items[k];
          b.Plain(std::move(l));
        }
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
      }
      if (!Trim(FPayoutTickets).empty()) {
        b.Plain("");
        b.Plain(L(lkGamePayoutTickets) + " " + FPayoutTickets);
      }
    }
    // 5. The blinds table.
    b.Plain("");
    {
      std::string h = PadTo(L(lkGameLevel) + " ", 10) + L(lkGameStakes) + " ";
      if (mixed) h = PadTo(std::move(h), 35) + L(lkGameGame);
      b.Plain(std::move(h));
      // At least 1, so the remainder below can never divide by zero when the game list is empty.
      const size_t games = std::max<size_t>(GameList.Count(), 1);
      for (int lv = 1; lv <= MaxLevel && static_cast<size_t>(lv) <= SmallBlinds.size(); ++lv) {
        const size_t i = static_cast<size_t>(lv - 1);
        // The list repeats over the levels: with three games, level 5 has index 4, and 4 % 3 = 1
        // picks the second game.
        std::string game = mixed && GameList.Count() > 0 ? GameList[i % games] : FGameType;
        // Limit games show big blind, twice the big blind and ante; others show the blinds and
        // ante. Blinds of 10 and 20 without an ante give "20/40/0" or "10/20/0". The prefix test
        // leaves out names with a word before "Limit".
        std::string stakes = game.starts_with("Limit")
                                 ? Num(BigBlinds[i]) + "/" + Num(2 * BigBlinds[i]) + "/" + Num(Antes[i])
                                 : Num(SmallBlinds[i]) + "/" + Num(BigBlinds[i]) + "/" + Num(Antes[i]);
        std::string l = PadTo(Num(lv), 10) + stakes + " ";
        if (mixed) l = PadTo(std::move(l), 35) + GameTypeText(game, n);
        b.Plain(std::move(l));
      }
    }
    // 1. and 6.
    TStringList& p = InfoPacket[static_cast<size_t>(n)];
    p.Clear();
    PacketAddText(p, "Command", "TableInfo");
    p.Add("Table=");
    PacketAddText(p, "Type", "T");
    PacketAddText(p, "Desc", FDescription);
    // Known only now, which is why the packet's head is written after the lines. It must equal the
    // number of elements in the Line array.
    AddNum(p, "Count", static_cast<int64_t>(b.Lines.size()));
    std::string arr = "Line=[";
    for (size_t i = 0; i < b.Lines.size(); ++i) {
      if (i) arr += ",";
      AppendJSONEscape(arr, b.Lines[i]);
    }
    arr += "]";
    p.Add(std::move(arr));
  }
}

// ---- PlayerInfo and the lists beside it ---------------------------------------------------

namespace {

// Rewrites a list line by line in place, so a rebuild of the same size
// reuses every line's storage instead of allocating it again.
class TLineWriter {
 public:
  explicit TLineWriter(TStringList& L) : l_(L) {}
  // Deletes what the previous, longer list left behind: after 20 lines written over 30, the last
  // 10 go. Until the writer is destroyed the list may therefore still end in old lines.
  ~TLineWriter() {
    while (l_.Count() > n_) l_.Delete(l_.Count() - 1);
  }
  // Hands out the next line emptied but with its storage kept, adding a line only past the old
  // end. Finish with the reference before asking for another, as growing the list may move its
  // lines.
  std::string& Next() {
    if (n_ < l_.Count()) {
      std::string& s = l_[n_++];
      s.clear();
      return s;
    }
    l_.Add(std::string());
    return l_[n_++];
  }
  // Name + k + "=" + Value.
  void Add(std::string_view Name, std::string_view K, std::string_view Value) {
    std::string& s = Next();
    s.append(Name).append(K).push_back('=');
    s.append(Value);
  }

 private:
  TStringList& l_;
  size_t n_ = 0;
};

// The result is a view into buf, so it changes with the next conversion into the same buffer. The
// longest 64-bit number takes 20 characters, so 24 always suffice and the error code needs no
// check.
std::string_view IntText(int64_t v, char (&buf)[24]) {
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string_view(buf, static_cast<size_t>(p - buf));
}

}  // namespace

// Turns the rows, status and prizes stored by SetPlayerPacket into PlayerRank, PlayerInfo,
// PlayerPacket and StatusInfo. REQUIRES: playerTextsMu_, because this const method writes shared
// members while other readers may hold the same read lock. It uses stored copies only, so the
// texts show the moment of the build, not of the first read.
void TTournament::WritePlayerTexts() const {
  if (!playerTextsDirty_) return;
  playerTextsDirty_ = false;
  // The stored count, not the size of playerRows_: that vector never shrinks, and rows past the
  // count are left from an earlier, longer list.
  const size_t total = playerRowCount_;
  std::string names, tnums, chips, ranks;
  names.reserve(total * 16 + 16);
  tnums.reserve(total * 4 + 8);
  chips.reserve(total * 8 + 8);
  ranks.reserve(total * 5 + 8);
  names = "Player=[";
  tnums = "TNum=[";
  chips = "Chips=[";
  ranks = "Rank=[";
  {
    // Both writers end with this block, which trims the two lists to their new length.
    TLineWriter rank(PlayerRank), info(PlayerInfo);
    info.Add("Time", "", playerElapsed_);
    // Separate buffers because the row number's view is used through the whole round and must not
    // be overwritten by the rank or the figures after it.
    char kb[24], vb[24];
    for (size_t k = 1; k <= total; ++k) {
      const TPlayerRow& p = playerRows_[k - 1];
      const bool finished = p.Finished;
      const std::string_view out = p.Removed ? "Removed" : "Finished";
      if (k > 1) {
        names += ',';
        tnums += ',';
        chips += ',';
        ranks += ',';
      }
      AppendJSONEscape(names, p.Player);
      const std::string_view ks = IntText(static_cast<int64_t>(k), kb);
      const std::string_view rs = IntText(p.Rank, vb);
      ranks.append(rs);
      {
        std::string& r = rank.Next();
        r.append(p.Player).push_back('=');
        r.append(rs);
      }
      char tb[24], cb[24], sb[24];
      const std::string_view table = finished ? std::string_view("0") : IntText(p.TableNum, tb);
      const std::string_view seat = finished ? std::string_view("0") : IntText(p.SeatNum, sb);
      const std::string_view chipText = finished ? out : IntText(p.LastChips, cb);
      // A finished player has no table: the packet gets an empty string and the quoted word, while
      // the list gets "0" for table and seat and the bare word as chips.
      if (finished) {
        tnums += "\"\"";
        chips.push_back('"');
        chips.append(out).push_back('"');
      } else {
        tnums.append(table);
        chips.append(chipText);
      }
      info.Add("Player", ks, p.Player);
      info.Add("Table", ks, table);
      info.Add("Seat", ks, seat);
      info.Add("Chips", ks, chipText);
      // One buffer serves three figures, since Add copies the text into its line before the next
      // conversion.
      char nb[24];
      info.Add("Rebuys", ks, IntText(p.RebuyCount, nb));
      info.Add("AddOns", ks, IntText(p.AddOnCount, nb));
      info.Add("Rank", ks, rs);
      info.Add("NoShow", ks, p.NoShow ? "Yes" : "No");
      info.Add("Away", ks, IntText(p.Away, nb));
    }
    char cb[24];
    info.Add("Count", "", IntText(static_cast<int64_t>(total), cb));
  }
  PlayerPacket.Clear();
  PacketAddText(PlayerPacket, "Command", "PlayerInfo");
  PacketAddText(PlayerPacket, "Table", playerGameID_);
  PacketAddText(PlayerPacket, "Type", "T");
  PacketAddText(PlayerPacket, "SnG", playerSnG_ ? "Yes" : "No");
  PacketAddText(PlayerPacket, "Time", playerElapsed_);
  AddNum(PlayerPacket, "Count", static_cast<int64_t>(total));
  names += ']';
  tnums += ']';
  chips += ']';
  ranks += ']';
  // Added as finished arrays: the names were escaped one by one above, and escaping the whole
  // would spoil the array's own quotes.
  PlayerPacket.Add(std::move(names));
  PlayerPacket.Add(std::move(tnums));
  PlayerPacket.Add(std::move(chips));
  PlayerPacket.Add(std::move(ranks));

  const auto& st = playerStatus_;
  StatusInfo.Clear();
  StatusInfo.Add("Time=" + playerElapsed_);
  StatusInfo.Add("LevelNumber=" + Num(st.Level));
  StatusInfo.Add("LevelSeconds=" + Num(st.LevelSeconds));
  StatusInfo.Add("Entrants=" + Num(st.Entrants));
  StatusInfo.Add("LateRegs=" + Num(st.LateRegs));
  StatusInfo.Add("Playing=" + Num(st.Playing));
  StatusInfo.Add("Removed=" + Num(st.Removed));
  StatusInfo.Add("Rebuys=" + Num(st.Rebuys));
  StatusInfo.Add("AddOns=" + Num(st.AddOns));
  StatusInfo.Add("Smallest=" + Num(st.Smallest));
  StatusInfo.Add("Average=" + Num(st.Average));
  StatusInfo.Add("Largest=" + Num(st.Largest));
  StatusInfo.Add("Prizepool=" + CurrToText(playerPrizePool_));
  StatusInfo.Add("Payouts=" + Num(st.Payouts));
  for (size_t p = 1; p <= playerPrizes_.size(); ++p)
    StatusInfo.Add("Payout" + Num(static_cast<int64_t>(p)) + "=" + CurrToText(playerPrizes_[p - 1]));
}

// Takes a snapshot of rows, stack figures and status under the write lock and leaves the text work
// to the first reader. Call it after a change to the players, places or chips, or the readers keep
// seeing the previous snapshot.
void TTournament::SetPlayerPacket() {
  const bool sng = Setting::SitAndGoTab.bValue();
  {
    TWriteGuard g(Lock);
    std::string elapsed;
    // Also depends on the order of the status values. Outside this range the time stays empty;
    // within it, a run whose clock has not started reads "0:00".
    if (FGameStatus >= tsStarting && FGameStatus <= tsPlaying)
      elapsed = HoursMinutes(FTrnyStart == 0 ? 0 : TourneyRunTimer() / 60);
    const size_t in = PlayerList.size(), total = in + FinishedList.size();
    {
      // Every table sets the lists after each of its hands, and most are
      // read by nobody before the next set: the rows are taken now (as the
      // texts would show them now) and the texts written from them at their
      // first read (WritePlayerTexts).
      std::lock_guard t(playerTextsMu_);
      // Set under the same mutex the readers hold when they test it. The order is Lock first, then
      // playerTextsMu_, here as in the readers; reversing it in one place could deadlock.
      playerTextsDirty_ = true;
      playerGameID_ = FGameID;
      playerElapsed_ = elapsed;
      playerSnG_ = FStartFull && sng;
      // Grows only, so the strings in the rows keep their storage from one build to the next.
      if (playerRows_.size() < total) playerRows_.resize(total);
      playerRowCount_ = total;
      const TDateTime now = Clock().Wall();
      size_t k = 0;
      auto take = [&](const TTourneyPlayer& p, bool finished) {
        // The index moves on here, so k is already the 1-based position when the rank is set
        // below: the first player fills row 0 and gets rank 1.
        TPlayerRow& r = playerRows_[k++];
        r.Player = p.Player;
        // Players still in are ranked by their position in PlayerList, so that list must be in
        // chip order before this runs; finished ones show the place they were given.
        r.Rank = finished ? p.Place : static_cast<int64_t>(k);
        r.TableNum = p.TableNum;
        r.SeatNum = p.SeatNum;
        r.LastChips = p.LastChips;
        r.RebuyCount = p.RebuyCount;
        r.AddOnCount = p.AddOnCount;
        r.Finished = finished;
        r.Removed = p.Removed;
        r.NoShow = p.NoShow;
        r.Away = 0;
        // Whole minutes sat out, by the wall clock. The lower bound of 0 covers a clock set back
        // since the sit-out began.
        if (!finished && p.SitoutStart != TDateTime{})
          r.Away = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::minutes>(now - p.SitoutStart).count());
      };
      for (const auto& p : PlayerList) take(*p, false);
      for (const auto& p : FinishedList) take(*p, true);
    }

    // Stack figures (PlayerList is ordered by chips, largest first).
    if (in == 0) {
      // Handled apart because front, back and the division all need at least one player.
      FStackSmallest = FStackLargest = FStackAverage = 0;
    } else {
      int64_t sum = 0;
      for (const auto& p : PlayerList) sum += p->LastChips;
      FStackSmallest = PlayerList.back()->LastChips;
      FStackLargest = PlayerList.front()->LastChips;
      // Integer division drops the remainder: 10000 chips among 3 players average 3333.
      FStackAverage = sum / static_cast<int64_t>(in);
    }
    {
      // The console's status list, written at its first read too.
      std::lock_guard t(playerTextsMu_);
      // Filled by position, so this order must follow the member order of the struct; swapping two
      // figures of the same type would still compile. The write lock held since the rows were
      // taken keeps readers from seeing new rows with an old status.
      playerStatus_ = {FLevel,        TourneyLevelTimer(), FEntrants,       FLateEntrants,  static_cast<int64_t>(in),
                       FNoShowCount,  FRebuyCount,         FAddOnCount,     FStackSmallest, FStackAverage,
                       FStackLargest, PrizePlaces};
      playerPrizePool_ = PrizePool;
      const int places = std::min(PrizePlaces, kMaxPrizePlaces);
      // Skips the unused slot 0 and copies places 1 to the limit, or nothing for a count of 0 or
      // less. The status' Payouts figure is not limited this way and can exceed the number of
      // Payout lines.
      playerPrizes_.assign(Prizes.begin() + 1, Prizes.begin() + 1 + std::max(places, 0));
    }

    // The consoles get the list as it stands when the notice runs: never
    // older than this build, and the last notice sends the last list.
    std::string id = FGameID;
    QueueNotice([this, id] {
      // Without a console push the texts are not written for this notice, which saves the work the
      // snapshot put off.
      if (CurrentConsolePush()) {
        TStringList info;
        {
          TReadGuard r(Lock);
          std::lock_guard t(playerTextsMu_);
          WritePlayerTexts();
          // Copied so that both locks are released before the sending starts.
          info = PlayerInfo;
        }
        SendTournamentsPlaying(id, info);
      }
      GameListManager().UpdateTournamentPlayers(id);
    });
  }
  FlushNotices();
}

// ---- Waiting --------------------------------------------------------------------------

void TTournament::SetWaitPacket(bool TakeLock) {
  const bool sng = Setting::SitAndGoTab.bValue();
  {
    // Same scheme as in SetInfoPacket: locked here only on request, and unlocked only if locked
    // here.
    std::unique_lock<TRWLock> g(Lock, std::defer_lock);
    if (TakeLock) g.lock();
    WaitPacket.Clear();
    PacketAddText(WaitPacket, "Command", "Waiting");
    PacketAddText(WaitPacket, "Table", FGameID);
    PacketAddText(WaitPacket, "Type", "T");
    PacketAddText(WaitPacket, "SnG", FStartFull && sng ? "Yes" : "No");
    AddNum(WaitPacket, "Count", static_cast<int64_t>(Waiting.Count()));
    PacketAddText(WaitPacket, "LateReg", BoolToYesNo(FLateRegPeriod));
    std::string arr = "Wait=[";
    for (size_t i = 0; i < Waiting.Count(); ++i) {
      if (i) arr += ",";
      std::string name(Waiting.NameView(i));
      // The " *" goes into the packet's names only; the copy queued for the consoles keeps names
      // and values as they are.
      if (Waiting.ValueView(i).starts_with("Yes")) name += " *";
      AppendJSONEscape(arr, name);
    }
    WaitPacket.Add(arr + "]");
    std::string id = FGameID;
    // Unlike the player list, which is read when its notice runs, this one is sent as it stood at
    // the build.
    TStringList waiting = Waiting;
    QueueNotice([id, waiting = std::move(waiting)] {
      SendTournamentsWaiting(id, waiting);
      GameListManager().UpdateTournamentWaiters(id);
    });
  }
  // When the caller kept the write lock and passed TakeLock false, this sends nothing and the
  // caller has to flush later.
  FlushNotices();
}

// Each builder takes and releases the lock for itself, so a reader in between can see a new lobby
// line beside an older player list. Call it without the write lock, or the notices stay queued.
// The TableInfo packet is not rebuilt here.
void TTournament::UpdatePackets() {
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket(true);
}

// ---- Readers --------------------------------------------------------------------------

std::string TTournament::GetWaiting() const {
  TReadGuard g(Lock);
  return Waiting.Text();
}

std::string TTournament::GetPlayerInfo() const {
  TReadGuard g(Lock);
  // The read lock admits several readers at once; this mutex lets one of them write the texts
  // while the others wait and then find them done.
  std::lock_guard t(playerTextsMu_);
  WritePlayerTexts();
  return PlayerInfo.Text();
}

std::string TTournament::GetStatusInfo() const {
  TReadGuard g(Lock);
  std::lock_guard t(playerTextsMu_);
  WritePlayerTexts();
  return StatusInfo.Text();
}

// Position by chips for a player still in, final place for a finished one, and 0 for a name not in
// the list. The answer dates from the last SetPlayerPacket.
int TTournament::GetPlayerRank(std::string_view Player) const {
  TReadGuard g(Lock);
  std::lock_guard t(playerTextsMu_);
  WritePlayerTexts();
  int i = PlayerRank.IndexOfName(Player);
  if (i < 0) return 0;
  int v = 0;
  std::string_view s = PlayerRank.ValueView(static_cast<size_t>(i));
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() ? v : 0;
}

// One letter per game in rotation order, empty unless the type is "Mixed". Hold'em, Omaha, Razz
// and Stud give "hors". The first match decides, and a game matching none adds no letter, so the
// result can be shorter than the list.
std::string TTournament::ShortMix() const {
  TReadGuard g(Lock);
  if (FGameType != "Mixed") return {};
  std::string mix;
  for (const auto& game : GameList) {
    std::string l = LowerCase(game);
    if (l.find("hold") != std::string::npos)
      mix += 'h';
    else if (l.find("omaha") != std::string::npos || l.find("courchevel") != std::string::npos)
      mix += 'o';
    else if (l.find("razz") != std::string::npos)
      mix += 'r';
    else if (l.find("stud") != std::string::npos)
      mix += 's';
  }
  return mix;
}
