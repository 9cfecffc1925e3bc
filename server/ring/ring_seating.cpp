// The money and membership side of a ring table: seat requests and the
// waiting list, the buy-in, rebuys, leaving, the removal of expired seats,
// and the rake credited to the players' statistics.
//
// Everything here runs on the table's own thread, as table commands
// (ring_commands.cpp) or as steps the hand engine calls between hands
// (ProcessQueue, RemoveExpiredSeats). The seats are changed without the
// table's lock; the waiting list and the rathole records under it.
//
// Money. On a primary-currency table money moves against the accounts'
// primary balance and the house Ring balance, otherwise against Balance2 and
// Ring balance 2. Every move (buy-in, rebuy, leave, expiry) is one paired
// booking (money_move.h): the player's leg and the house leg reach
// Accounts.db in one transaction. The crash-protection file is rewritten
// right after each move, before anything else runs on the table, so every
// chip on the table is always in it.
//
// Decisions beyond the plain rules:
//   - the buy-in is checked against the offer: above Max it is cut to Max,
//     below Min it counts as a declined offer (a crafted client cannot buy
//     in outside the limits and so dodge the rathole rule);
//   - the sweep of expired seats skips a seat whose account is missing and
//     goes on with the next one; a seat without chips (a reservation of a
//     deleted account) is freed without the account, so it cannot stay
//     reserved for ever;
//   - the rake shares are computed with a 128-bit intermediate.
#include <string>

#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/crc32.h"
#include "server/core/currency_rules.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/xml_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/served/avatar_file.h"
#include "server/ring/hand_engine.h"
#include "server/ring/ring_seat_sends.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "shared/text_case.h"

namespace {

std::string AvatarCrcText(const std::string& File) {
  if (File.empty()) return "00000000";
  std::string path = AvatarFilePath(GlobalVar.DataFolder(), File);
  uint32_t crc = path.empty() ? 0 : FileCrc32(path);
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", crc);
  return buf;
}

bool NegativeAllowed(bool Primary) {
  return Primary ? Setting::BalanceNegative.bValue() : Setting::BalanceNegative2.bValue();
}

TMoney BalanceOf(const TAccountData& A, bool Primary) { return Primary ? A.Balance() : A.Balance2(); }

// Rake * Chips / Total rounded to the nearest ten-thousandth, halves away
// from zero, without overflow.
TMoney ShareOf(TMoney Rake, TMoney Chips, TMoney Total) {
  __int128 num = static_cast<__int128>(Rake) * Chips;
  __int128 q = num / Total, r = num % Total;
  __int128 twice = r * 2;
  if (twice < 0) twice = -twice;
  __int128 den = Total < 0 ? -static_cast<__int128>(Total) : Total;
  if (twice >= den) q += ((num < 0) != (Total < 0)) ? -1 : 1;
  return static_cast<TMoney>(q);
}

}  // namespace

// ---- Helpers ---------------------------------------------------------------------------

TMoney TRingGame::RoundToChip(TMoney Amount) const {
  const TMoney chip = MinChip();
  if (chip <= 0 || Amount <= 0) return Amount;
  return Amount - Amount % chip;
}

void TRingGame::SeatChanged(bool Broadcast) {
  SetLobbyPacket();
  SetPlayerPacket();
  SetBalancePacket();
  SetTablePacket();  // publishes the seats first
  if (Broadcast) RingSends()->SendTable(GameID(), false);
}

// Steps shared by a seat request and a seat from the waiting list: the
// reservation, then the offer.
void TRingGame::OfferSeat(int SeatNo, const std::string& Player) {
  const std::string id = GameID();
  auto sends = SeatSends();
  sends->TableMessage(Player, id, "");
  sends->TableWaitStatus(id);
  sends->Reserve(id, Player, SeatNo);
  TMoney mn, def, mx;
  bool rathole = RatholeBuyIn(Player, mn, def, mx, nullptr);
  sends->Invite(Player, id, Setting::InviteSeconds.iValue(), mn, mx, def, PrimaryCurrency(), rathole);
}

// ---- Seat requests and the waiting list ---------------------------------------------

void TRingGame::ProcessSeatRequest(const std::string& Player, int SeatNo, const std::string& IP) {
  const int seats = Seats();
  if (Player.empty() || SeatNo < 1 || SeatNo > seats) return;
  {
    TReadGuard g(Lock);
    if (Waiting.Count() > 0) return;
  }
  if (SeatOfPlayer(Player) != 0) return;
  if (Seat[static_cast<size_t>(SeatNo)].Status != ssEmpty) return;
  ClearSeat(SeatNo);
  TRingGameSeat& s = Seat[static_cast<size_t>(SeatNo)];
  s.Status = ssReserved;
  s.Action = paReserved;
  s.Player = Player;
  s.SitoutStart = Clock().Wall();
  s.IP = IP;
  SeatViewChanged();
  SeatChanged(false);
  OfferSeat(SeatNo, Player);
}

void TRingGame::ProcessRegister(const std::string& Player, const std::string& IP, int Lang) {
  if (Player.empty()) return;
  const std::string id = GameID();
  if (SeatOfPlayer(Player) != 0) {
    SeatSends()->PlayerMessage(Player, id, LangText(lkMessageAlreadySeated, Lang, {XMLEscape(id)}));
    return;
  }
  if (WaitPosition(Player) > 0) {
    SeatSends()->PlayerMessage(Player, id, LangText(lkMessageAlreadyWaiting, Lang, {XMLEscape(id)}));
    return;
  }
  WaitAdd(Player, IP, Lang);
  auto sends = SeatSends();
  sends->TablesWaitingAdd(Player, id);
  sends->TableWaitStatus(id);
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  QueueCallback(TCallbackEvent("RingGameWait").Add("Name", id).Add("Player", Player).Add("Action", "Join"));
}

void TRingGame::ProcessUnregister(const std::string& Player, int Lang) {
  if (Player.empty()) return;
  const std::string id = GameID();
  if (SeatOfPlayer(Player) != 0) {
    SeatSends()->PlayerMessage(Player, id, LangText(lkMessageAlreadySeated, Lang, {XMLEscape(id)}));
    return;
  }
  bool removed = false;
  {
    TWriteGuard g(Lock);
    int i = Waiting.IndexOfName(Player);
    if (i >= 0) {
      Waiting.Delete(static_cast<size_t>(i));
      waitingCount_.store(Waiting.Count(), std::memory_order_release);
      KeepSeatIndexLocked(Player);
      removed = true;
    }
  }
  if (!removed) {
    SeatSends()->PlayerMessage(Player, id, LangText(lkMessageNotWaiting, Lang, {XMLEscape(id)}));
    return;
  }
  RingSends()->SendTablesWaitingRemove(Player, id);
  SeatSends()->TableWaitStatus(id);
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  QueueCallback(TCallbackEvent("RingGameWait").Add("Name", id).Add("Player", Player).Add("Action", "Leave"));
}

void TRingGame::ProcessWaitingList() {
  // Every step of every wait: nobody waiting is one load.
  if (waitingCount_.load(std::memory_order_acquire) == 0) return;
  const int seats = Seats();
  int free = 0;
  for (int s = 1; s <= seats && free == 0; ++s)
    if (Seat[static_cast<size_t>(s)].Status == ssEmpty) free = s;
  if (free == 0) return;  // a full table seats nobody (no lock on its every step)
  std::string player, ip;
  int lang = 0;
  {
    TWriteGuard g(Lock);
    if (free == 0 || Waiting.Count() == 0) return;
    player = Waiting.Names(0);
    std::string rest = Waiting.ValueFromIndex(0);
    size_t bar = rest.find('|');
    ip = rest.substr(0, bar);
    if (bar != std::string::npos) {
      std::string slot = rest.substr(bar + 1, 99);
      lang = 0;
      bool digits = !slot.empty() && slot.size() < 3;
      for (char c : slot) digits = digits && c >= '0' && c <= '9';
      if (digits) lang = std::stoi(slot);
      if (lang >= kLanguageSlots) lang = 0;
    }
    Waiting.Delete(0);
    waitingCount_.store(Waiting.Count(), std::memory_order_release);
    KeepSeatIndexLocked(player);
  }
  const std::string id = GameID();
  RingSends()->SendTablesWaitingRemove(player, id);
  QueueCallback(TCallbackEvent("RingGameWait").Add("Name", id).Add("Player", player).Add("Action", "Leave+"));
  if (!AllowDupeIPs() && IsDupeIP(ip)) {
    SetWaitPacket();
    SeatSends()->PlayerMessage(player, id, LangText(lkMessageDupeIP, lang, {XMLEscape(id)}));
    return;
  }
  ClearSeat(free);
  TRingGameSeat& s = Seat[static_cast<size_t>(free)];
  s.Status = ssReserved;
  s.Action = paReserved;
  s.Player = player;
  s.IP = ip;
  SeatViewChanged();
  s.SitoutStart = Clock().Wall();
  SetWaitPacket();
  SeatChanged(false);
  SeatSends()->LoadTable(player, id, ShortType(), ShortLimit(), ShortMix(), GraphicID(), TableColorOn(),
                         TableColorOff(), StraddleOk(), PrimaryCurrency(), SmallestChip());
  OfferSeat(free, player);
}

// ---- Buy-in --------------------------------------------------------------------------------

void TRingGame::ProcessSeatPlayer(const std::string& Player, const std::string& AutoRebuy, int Lang,
                                  TMoney BuyIn) {
  const std::string id = GameID();
  auto sends = SeatSends();
  const bool primary = PrimaryCurrency();
  const bool stud = IsRazz() || Is7Card();
  const bool sixPlus = IsHoldem6();
  [&] {
    TMoney amount = RoundToChip(BuyIn);
    const int n = SeatOfPlayer(Player);
    if (n == 0 || Seat[static_cast<size_t>(n)].Status != ssReserved) return;
    TRingGameSeat& s = Seat[static_cast<size_t>(n)];
    auto decline = [&] {
      ClearSeat(n);
      sends->TableWaitStatus(id);
    };
    if (amount <= 0) return decline();
    // A file in place but not flushed may keep his move from being marked
    // (CommitSeatMove): the save is tried again first.
    if (crashInPlace_) SaveCrashList(0);
    auto acct = AccountList.GetKeyObject<TAccountData>(Player);
    if (!acct) return;
    const TMoney balance = BalanceOf(*acct, primary);
    TMoney mn, def, mx;
    TRathole entry;
    const bool rathole = RatholeBuyIn(Player, mn, def, mx, &entry);
    // The offer's limits hold whatever the client sent.
    if (amount > mx) amount = RoundToChip(mx);
    if (amount < mn) return decline();
    const bool negative = NegativeAllowed(primary);
    if (!negative) {
      if (balance < mn) {
        decline();
        sends->PlayerMessage(Player, id, LangText(lkBuyInChips, Lang));
        return;
      }
      if (amount > balance) amount = RoundToChip(balance);
    }
    {
      // Debit, house leg and the crash mark: one booking. Nothing partial
      // stays on the books: what was taken goes back in it.
      TMoneyMove m({acct.get()});
      const TMoney taken = m.Debit(*acct, !primary, amount, id, negative ? negAllow : negSkip);
      const bool whole = taken == amount && m.House(primary ? hbRing : hbRing2, amount, Player + " joins " + id);
      if (!whole) {
        m.Cancel();
        return;
      }
      if (!CommitSeatMove(m, Player, amount, CrashFileName())) {
        // Accounts.db takes no booking: nothing was charged, no seat.
        decline();
        sends->PlayerMessage(Player, id, "Server error");
        return;
      }
    }
    const TMoney buyInMax = BuyInMax();
    if (stud || sixPlus) {
      s.Status = ssPlaying;
      s.Action = paNone;
    } else {
      s.Status = ssSkip;
      s.Action = paWait;
      s.WaitForBigBlind = true;
    }
    SeatViewChanged();
    s.SitoutStart = TDateTime{};
    s.StartTime = Clock().Wall();
    s.Chips = amount;
    s.BustAdd = amount > buyInMax ? buyInMax : amount;
    s.AutoRebuy = AutoRebuy == "Yes" ? s.BustAdd : 0;
    rebuysAsked_ = true;
    s.OweBB = !(stud || sixPlus);
    s.OweSB = s.OweB6 = s.Prev6 = false;
    s.Avatar = acct->Avatar();
    s.AvatarCrc = AvatarCrcText(acct->AvatarFile());
    s.Title = acct->Title();
    s.Level = acct->Level();
    s.RealName = Setting::ClientRealNames.bValue() ? acct->RealName() : std::string();
    s.Gender = Setting::ClientGender.bValue() ? acct->Gender() : std::string();
    s.Location = acct->Location();
    s.Custom = Setting::ClientCustom1.bValue() ? acct->Custom(1) : std::string();
    s.Lang = Lang;
    if (rathole) {
      s.Flops = entry.Flops;
      s.FlopHands = entry.FlopHands;
      s.Hands = entry.Hands;
      s.Net = entry.Net;
      s.RebuyCount = entry.Rebuys;
      s.StartTime = entry.StartTime;
      s.TimeBank = entry.TimeBank;
      s.Wins = entry.Wins;
      s.LastChips = s.Chips;
    }
    acct.Release();
    SaveCrashList(n);
    LogData.AddEvent("Table", Player + " joins " + id);
    QueueCallback(TCallbackEvent("RingGameJoin")
                      .Add("Name", id)
                      .Add("Player", Player)
                      .Add("Amount", CurrToText(s.Chips)));
    SendPlayerStats(n);
    if (stud) {
      sends->SitOut(Player, id, true);
    } else {
      sends->TableMessage(Player, id, LangText(lkTableMessageWaiting, Lang));
      TSeatButtons b;
      b.Button1 = "Start";
      sends->Buttons(Player, id, b);
      sends->SitOut(Player, id, false);
    }
    sends->TablesSittingAdd(Player, id);
  }();
  SeatChanged(true);
  if (sixPlus) sends->Rules6Holdem(Player, id);
}

// ---- Leaving ---------------------------------------------------------------------------------

bool TRingGame::RefundSeat(TAccountData& Acct, const std::string& Player, TMoney Chips, const std::string& File) {
  const std::string id = GameID();
  const bool primary = PrimaryCurrency();
  // Credit, house leg and the crash mark: one booking.
  TMoneyMove m({&Acct});
  if (!m.Credit(Acct, !primary, Chips, id) || !m.House(primary ? hbRing : hbRing2, -Chips, Player + " leaves " + id)) {
    m.Cancel();
    return false;
  }
  // A booking Accounts.db did not take: the seat keeps its chips.
  return CommitSeatMove(m, Player, -Chips, File);
}

void TRingGame::ProcessUnseatPlayer(const std::string& Player) {
  const int n = SeatOfPlayer(Player);
  if (n == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(n)];
  // The file must know his stack before it leaves the table: during the
  // hand it is in play; after the last pot, until the award's file is on
  // disk, the file still shows the hand's start.
  const bool held = (awardUnsaved_ || crashInPlace_) && s.Chips > 0;
  if (s.Cards[0] != kNoCard || s.Bet != 0 || held) {
    if (held) leavesHeld_ = true;
    if (s.Status != ssRemove) {
      s.Status = ssRemove;
      SeatViewChanged();
    }
    return;
  }
  const std::string id = GameID();
  // A seat dealt into the hand in play stays known to its pots and summary.
  if (s.DealtIn) CommandEngine().VacateSeat(n);
  if (s.Hands > 0) AddRathole(n);
  auto acct = AccountList.GetKeyObject<TAccountData>(Player);
  // Without the account his chips cannot go back: the seat stays. A seat
  // without chips (a reservation) needs no account to be freed.
  if (!acct && s.Chips > 0) return;
  const TMoney chips = s.Chips;
  if (chips > 0 && !RefundSeat(*acct, Player, chips)) {
    LogData.AddError("Ring game " + id + ": refund of " + CurrToText(chips) + " to " + Player + " refused");
    return;
  }
  acct.Release();
  s.Chips = 0;
  s.LastChips = 0;
  s.Added = 0;
  // His line goes; what he left in the pots of the hand in play stays in
  // the list (Vacated) until the hand ends.
  const TMoney net = s.Net;
  SaveCrashList(n);
  auto sends = SeatSends();
  sends->SitOut(Player, id, false);
  RingSends()->SendTablesSittingRemove(Player, id);
  sends->TableWaitStatus(id);
  LogData.AddEvent("Table", Player + " leaves " + id);
  QueueCallback(TCallbackEvent("RingGameLeave")
                    .Add("Name", id)
                    .Add("Player", Player)
                    .Add("Amount", CurrToText(chips))
                    .Add("Net", CurrToText(net))
                    .Add("Expired", "No"));
  ClearSeat(n);
  SeatChanged(true);
}

void TRingGame::UnseatPlayer(int SeatNo) {
  const std::string player = Seat[static_cast<size_t>(SeatNo)].Player;
  ProcessUnseatPlayer(player);
}

void TRingGame::LeaveNow(int SeatNo) { UnseatPlayer(SeatNo); }

void TRingGame::RemoveExpiredSeats() {
  // A refund now would take a stack the file on disk does not show yet.
  if (awardUnsaved_ || crashInPlace_) return;
  const int seats = Seats();
  const TDateTime now = Clock().Wall();
  const std::string id = GameID();
  const int invite = Setting::InviteSeconds.iValue();
  const int sitout = SitoutMinutes();
  const bool relaxed = SitoutRelaxed();
  bool removed = false;
  for (int n = 1; n <= seats; ++n) {
    TRingGameSeat& s = Seat[static_cast<size_t>(n)];
    if (s.SitoutStart == TDateTime{}) continue;
    const bool reserved = s.Status == ssReserved;
    const TDateTime deadline =
        reserved ? s.SitoutStart + std::chrono::seconds(invite) : s.SitoutStart + std::chrono::minutes(sitout);
    if (now < deadline) continue;
    if (!reserved && relaxed) {
      TReadGuard g(Lock);
      if (Waiting.Count() == 0) continue;
    }
    const std::string player = s.Player;
    auto acct = AccountList.GetKeyObject<TAccountData>(player);
    // A seat whose account is gone keeps its chips and stays; the sweep goes
    // on with the others. Without chips nothing needs the account.
    if (!acct && s.Chips > 0) continue;
    if (s.Hands > 0) AddRathole(n);
    const TMoney chips = s.Chips;
    if (chips > 0 && !RefundSeat(*acct, player, chips)) {
      LogData.AddError("Ring game " + id + ": refund of " + CurrToText(chips) + " to " + player + " refused");
      continue;
    }
    acct.Release();
    s.Chips = 0;
    auto sends = SeatSends();
    sends->Clear(player, id);
    RingSends()->SendTablesSittingRemove(player, id);
    SaveCrashList(n);
    LogData.AddEvent("Table", player + " removed from " + id + " via " +
                                  (reserved ? "expired reservation" : "sitout timer"));
    QueueCallback(TCallbackEvent("RingGameLeave")
                      .Add("Name", id)
                      .Add("Player", player)
                      .Add("Amount", CurrToText(chips))
                      .Add("Net", CurrToText(s.Net))
                      .Add("Expired", "Yes"));
    ClearSeat(n);
    removed = true;
  }
  if (removed) SeatChanged(true);
}

void TRingGame::ReleaseHeldLeaves() {
  if (!leavesHeld_ || awardUnsaved_ || crashInPlace_) return;
  leavesHeld_ = false;
  for (int n = 1; n <= Seats(); ++n) {
    const TRingGameSeat& s = Seat[static_cast<size_t>(n)];
    if (s.Status == ssRemove && s.Cards[0] == kNoCard && s.Bet == 0) UnseatPlayer(n);
  }
}

// ---- Rebuys -----------------------------------------------------------------------------------

void TRingGame::ProcessAddChips(const std::string& Player, const std::string& Amount, const std::string& AutoRebuy) {
  const int n = SeatOfPlayer(Player);
  if (n == 0) return;
  TRingGameSeat& s = Seat[static_cast<size_t>(n)];
  if (s.Status == ssReserved) return;
  s.Rebuy = Amount;
  s.AutoRebuy = AutoRebuy == "Yes" ? -1 : 0;
  rebuysAsked_ = true;
}

void TRingGame::ExecuteRebuys() {
  // Every step of every wait: a crash file held back for the accounts
  // writer, or whose write failed, is written as soon as it can be, also in
  // the middle of a hand; so is the switch of CrashRecovery either way (a
  // file to write from the seats now, or one to take back).
  if (crashDeferred_ || Setting::CrashRecovery.bValue() != crashSeenOn_) SaveCrashList(0);
  ReleaseHeldLeaves();
  // A top-up is marked against the file on disk: not while it is unsure.
  if (crashInPlace_) return;
  const int seats = Seats();
  // Runs at every step of every wait: the settings are read (each under the
  // lock) only once a seat out of the hand has a rebuy to carry out.
  auto wants = [](const TRingGameSeat& s) {
    return (s.AutoRebuy > 0 || !s.Rebuy.empty()) && !s.Player.empty() && s.Status != ssEmpty &&
           s.Status != ssReserved && s.Cards[0] == kNoCard;
  };
  // Nobody asked for a rebuy (the commands that ask set the mark): no walk.
  if (!rebuysAsked_) return;
  bool asked = false;
  int first = 0;
  for (int n = 1; n <= kMaxSeats; ++n) {
    const TRingGameSeat& s = Seat[static_cast<size_t>(n)];
    if (s.AutoRebuy == 0 && s.Rebuy.empty()) continue;
    asked = true;
    if (first == 0 && n <= seats && wants(s)) first = n;
  }
  if (first == 0) {
    rebuysAsked_ = asked;
    return;
  }
  const std::string id = GameID();
  const bool primary = PrimaryCurrency();
  const TMoney buyInMin = BuyInMin(), buyInMax = BuyInMax();
  for (int n = first; n <= seats; ++n) {
    TRingGameSeat& s = Seat[static_cast<size_t>(n)];
    if (!wants(s) || s.Chips >= buyInMax) continue;
    TMoney target;
    if (!s.Rebuy.empty()) {
      if (s.Rebuy == "Min")
        target = buyInMin;
      else if (s.Rebuy == "Max")
        target = buyInMax;
      else if (s.Rebuy == "Last")
        target = s.BustAdd;
      else
        target = s.Chips + RoundToChip(TextToCurr(s.Rebuy, 0));
      s.Rebuy.clear();
      if (target > buyInMax) target = buyInMax;
      if (target < buyInMin) {
        SeatSends()->PlayerMessage(s.Player, id, LangText(lkChipsRebuyMin, s.Lang));
        continue;
      }
      if (s.AutoRebuy < 0) s.AutoRebuy = target;
      s.BustAdd = target;
    } else {
      target = s.AutoRebuy;
    }
    if (target <= s.Chips) continue;
    auto acct = AccountList.GetKeyObject<TAccountData>(s.Player);
    if (!acct) continue;
    const TMoney need = target - s.Chips;
    TMoney amount = 0;
    {
      // Debit, the give-back of what is below the smallest chip and the
      // house leg: one booking.
      TMoneyMove m({acct.get()});
      TMoney taken = 0;
      if (NegativeAllowed(primary)) {
        taken = m.Debit(*acct, !primary, need, id + " rebuy", negAllow);
      } else if (buyInMin <= BalanceOf(*acct, primary) + s.Chips) {
        taken = m.Debit(*acct, !primary, need, id + " rebuy", negZero);
      }
      amount = RoundToChip(taken);
      if (taken > amount) m.Credit(*acct, !primary, taken - amount, id);
      if (amount > 0 && !m.House(primary ? hbRing : hbRing2, amount, s.Player + " rebuy " + id)) {
        m.Credit(*acct, !primary, amount, id);
        amount = 0;
      }
      if (amount > 0) {
        if (!CommitSeatMove(m, s.Player, amount, CrashFileName())) amount = 0;
      } else {
        m.Cancel();
      }
    }
    if (amount == 0) {
      s.AutoRebuy = 0;
      SeatSends()->PlayerMessage(
          s.Player, id, LangText(lkChipsRebuyBalance, s.Lang, {FormatMoney(primary, BalanceOf(*acct, primary))}));
      continue;
    }
    acct.Release();
    s.Chips += amount;
    s.Added += amount;
    s.RebuyCount += 1;
    SetPlayerPacket();
    SetBalancePacket();
    SetTablePacket();
    SeatSends()->ActionChips(id, s.Chips, n, s.Action, paRebuy);
    TLangTexts texts;
    LangFillArray(texts, lkHHAdds, {s.Player, CurrToText(amount)});
    HandHistory(texts[0]);
    SeatSends()->History(id, GetHandNumber(), texts);
    SaveCrashList(n);
  }
}

// ---- Rake statistics ---------------------------------------------------------------------------

void TRingGame::CreditRake(const std::string& Player, int Dealt, TMoney Total, TMoney Chips, TMoney Rake) {
  if (Dealt == 0 || Total == 0) return;
  auto acct = AccountList.GetKeyObject<TAccountData>(Player);
  if (!acct) return;
  const TMoney eRake = ShareOf(Rake, 1, Dealt);
  const TMoney pRake = ShareOf(Rake, Chips, Total);
  if (PrimaryCurrency())
    acct->IncRake(eRake, pRake);
  else
    acct->IncRake2(eRake, pRake);
  acct->SaveAccount();
}
