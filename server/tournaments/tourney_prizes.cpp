// The money side of a tournament run: the prize pool and its prizes, rebuys
// and add-ons counted into it, the payment of a finished player, and the
// settlement of a run stopped with players still in.
//
// Every balance change is one paired booking (money_move.h): the player's
// leg and the house tournament (and entry-fee) legs of that player reach
// Accounts.db in one transaction, so players plus house never change in sum.
// Bookings, chat and packets to sessions are made after the tournament's
// lock is released (chat and packets as queued notices, FlushNotices), so no
// session or console is told anything while the tournament is locked.
#include "server/tournaments/tourney_prizes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "server/core/currency_rules.h"
#include "server/core/event_log.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_levels.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_notices.h"
#include "shared/text_case.h"

namespace {

// Items of a comma text: split at commas and blanks, empty items dropped.
std::vector<std::string_view> CommaItems(std::string_view Text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < Text.size()) {
    while (i < Text.size() && (Text[i] == ',' || static_cast<unsigned char>(Text[i]) <= ' ')) ++i;
    size_t b = i;
    while (i < Text.size() && Text[i] != ',' && static_cast<unsigned char>(Text[i]) > ' ') ++i;
    if (i > b) out.push_back(Text.substr(b, i - b));
  }
  return out;
}

int ReadInt(std::string_view t, int fallback) {
  std::string s = Trim(t);
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return (ec == std::errc() && p == s.data() + s.size() && !s.empty()) ? v : fallback;
}

// Low and high entrant counts of a range item ("8-10", or "12").
void ReadRange(std::string_view Item, int& Low, int& High) {
  size_t dash = Item.find('-');
  if (dash == std::string_view::npos) {
    Low = High = ReadInt(Item, 0);
    return;
  }
  Low = ReadInt(Item.substr(0, dash), 0);
  High = ReadInt(Item.substr(dash + 1, 4), 0);
}

// A percentage item in hundredths of a per cent ("33.00x3" -> 3300, count 3).
void ReadPercent(std::string_view Item, int64_t& Hundredths, int& Count) {
  std::string_view pct = Item;
  Count = 1;
  if (size_t x = Item.find_first_of("xX"); x != std::string_view::npos) {
    pct = Item.substr(0, x);
    Count = std::max(0, ReadInt(Item.substr(x + 1, 4), 0));
  }
  // TextToCurr reads the decimal exactly and rounds it to hundredths.
  TMoney m = TextToCurr(pct, 0);
  Hundredths = std::max<TMoney>(0, m / 100);
}

}  // namespace

int64_t RoundDivEven(__int128 Value, __int128 Unit) {
  __int128 q = Value / Unit, r = Value % Unit;
  if (r < 0) {
    r += Unit;
    --q;
  }
  __int128 twice = 2 * r;
  if (twice > Unit || (twice == Unit && (q & 1) != 0)) ++q;
  return static_cast<int64_t>(q);
}

TMoney EqualShare(TMoney Remaining, int N, TMoney MinPrize) {
  if (N < 1 || MinPrize <= 0) return 0;
  return (RoundDivEven(Remaining, MinPrize) / N) * MinPrize;
}

void CalcPrizes(const TPrizeInputs& In, TPrizeResult& Out) {
  const TMoney unit = In.MinPrize > 0 ? In.MinPrize : kMoneyUnit;
  // 1. Ticket entries that bring no money.
  int unpaidTickets = (In.TicketRequired || In.TicketFunded)
                          ? 0
                          : In.TicketPlayers + In.PreviousTickets - In.NoShowTickets;
  // 2. The tickets paid by place.
  Out.TicketPrizes.clear();
  if (!Trim(In.PayoutTickets).empty()) {
    std::string_view rest = In.PayoutTickets;
    for (;;) {
      size_t c = rest.find(',');
      Out.TicketPrizes.push_back(Trim(rest.substr(0, c)));
      if (c == std::string_view::npos) break;
      rest.remove_prefix(c + 1);
    }
  }
  // 3.-5. The pool and the bonus.
  const int counted = In.Entrants - In.NoShowCount;
  const int paying = counted - unpaidTickets;
  TMoney pool = (In.BuyIn - In.Bounty) * paying + static_cast<TMoney>(In.RebuyCount + In.AddOnCount) * In.RebuyCost;
  TMoney bonus = 0;
  if (In.MultiplyBonus == "Yes")
    bonus = counted * In.PrizeBonus;
  else if (In.MultiplyBonus == "No")
    bonus = In.PrizeBonus;
  else
    bonus = In.PrizeBonus > pool ? In.PrizeBonus - pool : 0;
  pool += bonus;
  Out.PrizePool = pool;
  Out.NetBonus = bonus;
  // 6.-7.
  int64_t units = RoundDivEven(pool, unit);
  Out.ChopCount = 0;
  Out.Prizes.fill(0);
  Out.Prizes[1] = pool;
  Out.PrizePlaces = pool > 0 ? 1 : 0;
  // 8. The payout line.
  std::string_view chosen;
  bool haveLine = false;
  {
    std::string_view rest = In.Payout;
    while (!rest.empty()) {
      size_t bar = rest.find('|');
      std::string_view line = rest.substr(0, bar);
      auto items = CommaItems(line);
      if (!items.empty()) {
        int low = 0, high = 0;
        ReadRange(items[0], low, high);
        if (low > counted) break;
        chosen = line;
        haveLine = true;
        if (high >= counted) break;
      }
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  if (haveLine) {
    // 9. Places.
    Out.PrizePlaces = 0;
    Out.Prizes[1] = 0;
    auto items = CommaItems(chosen);
    for (size_t i = 1; i < items.size() && Out.PrizePlaces < kPrizePlacesMax; ++i) {
      int64_t hundredths = 0;
      int count = 0;
      ReadPercent(items[i], hundredths, count);
      for (int k = 0; k < count && Out.PrizePlaces < kPrizePlacesMax; ++k) {
        // pool / unit * pct / 100, pct in hundredths: pool * h / (unit * 10000).
        int64_t share = RoundDivEven(static_cast<__int128>(pool) * hundredths, static_cast<__int128>(unit) * 10000);
        share = std::clamp<int64_t>(share, 0, std::max<int64_t>(units, 0));
        units -= share;
        ++Out.PrizePlaces;
        Out.Prizes[static_cast<size_t>(Out.PrizePlaces)] = share * unit;
      }
    }
    // 10. Places paid alike at the top, counted before the remainder.
    if (In.AutoChop != "No") {
      Out.ChopCount = 1;
      if (pool > 0 && Out.PrizePlaces >= 2) {
        for (int k = 2; k <= Out.PrizePlaces && Out.Prizes[static_cast<size_t>(k)] == Out.Prizes[1]; ++k)
          ++Out.ChopCount;
      } else if (pool == 0 && Out.TicketPrizes.size() > 1) {
        for (size_t k = 1; k < Out.TicketPrizes.size() && Out.TicketPrizes[k] == Out.TicketPrizes[0]; ++k)
          ++Out.ChopCount;
      }
      if (Out.ChopCount == 1) Out.ChopCount = 0;
    }
    // 11. The remainder, one unit at a time from first place down.
    if (units > 0) {
      const int places = std::max(Out.PrizePlaces, 1);
      int64_t each = units / places, extra = units % places;
      for (int k = 1; k <= places; ++k)
        Out.Prizes[static_cast<size_t>(k)] += (each + (k <= extra ? 1 : 0)) * unit;
      units = 0;
    }
  }
  // 12.
  if (Out.PrizePlaces == 0 && Out.Prizes[1] > 0)
    Out.PrizePlaces = 1;
  else if (pool == 0)
    Out.PrizePlaces = 0;
}

// ---- The tournament's side --------------------------------------------------------------

void TTournament::CalcPrizePool(bool TakeLock) {
  std::unique_lock<TRWLock> g(Lock, std::defer_lock);
  if (TakeLock) g.lock();
  TPrizeInputs in;
  in.BuyIn = FBuyIn;
  in.Bounty = FBounty;
  in.RebuyCost = FRebuyCost;
  in.PrizeBonus = FPrizeBonus;
  in.MinPrize = MinPrize > 0 ? MinPrize : (FPayoutFractions ? kMoneyUnit / 100 : kMoneyUnit);
  in.MultiplyBonus = FMultiplyBonus;
  in.Payout = FPayout;
  in.PayoutTickets = FPayoutTickets;
  in.AutoChop = FAutoChop;
  in.TicketRequired = FTicketRequired;
  in.TicketFunded = FTicketFunded;
  in.Entrants = FEntrants;
  in.NoShowCount = FNoShowCount;
  in.NoShowTickets = FNoShowTickets;
  in.PreviousTickets = PreviousTickets;
  in.TicketPlayers = static_cast<int>(TicketPlayers.Count());
  in.RebuyCount = FRebuyCount;
  in.AddOnCount = FAddOnCount;
  TPrizeResult out;
  CalcPrizes(in, out);
  PrizePool = out.PrizePool;
  FNetBonus = out.NetBonus;
  PrizePlaces = out.PrizePlaces;
  ChopCount = out.ChopCount;
  Prizes = out.Prizes;
  TicketPrizes.Clear();
  for (auto& t : out.TicketPrizes) TicketPrizes.Add(std::move(t));
}

namespace {

bool AddPurchase(TTournament& T, bool AddOn) {
  {
    TWriteGuard g(T.TrnyLock());
    if (AddOn ? !T.AddOnPeriod() : !T.RebuyPeriod()) return false;
    // A purchase after the first prize would change prizes already paid.
    if (T.MoneyPaid()) return false;
    if (AddOn)
      T.SetAddOnCount(T.AddOnCount() + 1);
    else
      T.SetRebuyCount(T.RebuyCount() + 1);
    T.CalcPrizePool(false);
    T.SetInfoPacket(false);
    std::string id = T.GameID();
    T.QueueNotice([id] { SendTournamentTableInfo(id); });
  }
  T.FlushNotices();
  return true;
}

}  // namespace

bool TTournament::AddRebuy() { return AddPurchase(*this, false); }
bool TTournament::AddAddOn() { return AddPurchase(*this, true); }

void TTournament::FinalAfterLateSwitch() {
  TWriteGuard g(Lock);
  if (!FFinalAfterLate) return;
  FFinalAfterLate = false;
  if (FGraphicID == FGraphicFinalID || ActiveTables.empty() || !ActiveTables.front()) return;
  TTourneyTable* t = ActiveTables.front();
  t->SetGraphicID(FGraphicFinalID);
  std::string table = t->GetTableID(), graphic = FGraphicFinalID;
  QueueNotice([table, graphic] { SendTableImage(table, "T", graphic); });
}

void TTournament::PayPrize(std::string_view Player, std::string_view Ticket, TMoney Amount) {
  if (Amount == 0 && Ticket.empty()) {
    // Out with nothing: his TRun line must not be paid after a stop either.
    TMoneyMove m;
    SetRunCrashMark(m, std::string(Player), "-" + std::string(Player));
    m.Commit();
    return;
  }
  std::string id;
  bool primary = true;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    primary = FPrimaryCurrency;
    FMoneyPaid = true;
    FEjectNoShows = false;
    if (FRebuyPeriod) {
      FRebuyPeriod = false;
      QueueSystemChat(*this, lkDealerRebuyTerminated, {});
    }
    FAddOnPeriod = false;
    if (FLateRegPeriod) {
      FLateRegPeriod = false;
      bool pre = PreRegistration();
      bool became = pre && !FPreRegPeriod;
      FPreRegPeriod = pre;
      if (became) SetLobbyPacket();
      FinalAfterLateSwitch();
      QueueSystemChat(*this, lkDealerLateRegMoney, {});
      SetWaitPacket(false);
    }
  }
  // The booking after the lock (when the caller holds it, still inside it:
  // tournament before account is the lock order).
  const std::string name(Player);
  auto acct = AccountList.GetKeyObject<TAccountData>(Player);
  bool paid = false;
  if (acct) {
    TWriteGuard g(Lock);  // the state in the booking is the one it leaves
    TMoneyMove m({acct.get()});
    if (Amount == 0 || (m.Credit(*acct, !primary, Amount, id + " prize") &&
                        m.House(primary ? hbTourney : hbTourney2, -Amount, name + " prize from " + id))) {
      if (!Ticket.empty()) {
        acct->AddTicket(Ticket, id);
        m.Touch(*acct);
      }
      SetRunCrashMark(m, name, "-" + name);  // paid out: his TRun line goes
      paid = m.Commit();
    } else {
      m.Cancel();
    }
    if (paid) acct->SaveAccount();
  }
  if (!paid) {
    // His line stays owed in the crash marks: the next start pays it.
    LogData.AddError("Prize of " + CurrToText(Amount) + (Ticket.empty() ? "" : " and ticket " + std::string(Ticket)) +
                     " to " + name + " from " + id + " not paid; it stays in the crash marks");
    TWriteGuard g(Lock);
    KeptRunLines.push_back(name + "=" + CurrToText(Amount) + "+0" + (Ticket.empty() ? "" : "|" + std::string(Ticket)));
  }
  FlushNotices();
}

TMoney TTournament::UnpaidShare() const { return UnpaidShareWithout({}); }

TMoney TTournament::UnpaidShareWithout(const std::vector<std::string>& Out) const {
  int n = 0;
  TMoney remaining = 0;
  for (const auto& p : PlayerList) {
    if (std::find(Out.begin(), Out.end(), p->Player) != Out.end()) continue;
    ++n;
    if (!p->OwnBountyOut) remaining += p->OwnBounty;
  }
  for (int k = 1; k <= std::min(n, kMaxPrizePlaces); ++k) remaining += Prizes[static_cast<size_t>(k)];
  return EqualShare(remaining, n, MinPrize > 0 ? MinPrize : (FPayoutFractions ? kMoneyUnit / 100 : kMoneyUnit));
}

TLangTexts RefundNoticeTexts(std::string_view Player, TMoney Amount, bool Primary) {
  std::string tmpl = Trim(Primary ? Setting::FormatPrimary.sValue() : Setting::FormatSecondary.sValue());
  TLangKey key = tmpl == "%1%" ? lkDealerRefundedChips : lkDealerRefundedCurrency;
  std::string amount = FormatMoney(Primary, Amount);
  TLangTexts texts;
  LangFillArray(texts, key, {Player, amount});
  return texts;
}

void TTournament::AbortRun() {
  struct TRefund {
    std::string Player;
    TMoney Fee = 0;
    int TableNum = 0;
  };
  std::vector<TRefund> refunds;
  std::string id;
  bool primary = true;
  TMoney share = 0;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    primary = FPrimaryCurrency;
    share = UnpaidShare();
    while (!PlayerList.empty()) {
      std::unique_ptr<TTourneyPlayer> p = std::move(PlayerList.front());
      PlayerList.erase(PlayerList.begin());
      TRefund r;
      r.Player = p->Player;
      r.Fee = PlayerPaid(p->Player) ? FEntryFee : 0;
      r.TableNum = p->TableNum;
      p->Place = 1;
      p->Winnings = r.Fee + share;
      FinishedList.push_back(std::move(p));
      std::string player = r.Player;
      QueueNotice([player, id] { SendTablesSittingRemove(player, id, "T"); });
      refunds.push_back(std::move(r));
    }
  }
  // One paired booking per player: his refund against the house tournament
  // and entry-fee balances, in one transaction. Kept as the run has it: the
  // rounding remainder stays with the house, rebuy and add-on fees are not
  // refunded, and nobody is paid (nor the house moved) for a closed account.
  const std::string houseSource = "Abort " + id;
  // Each booking's crash state holds the refunds still to come, at what the
  // abort pays them; one that cannot be booked stays owed in it.
  auto lineOf = [&](const TRefund& r) { return r.Player + "=" + CurrToText(share) + "+" + CurrToText(r.Fee); };
  std::vector<bool> known;  // a closed account is not paid: no line for it
  for (const auto& r : refunds) known.push_back(static_cast<bool>(AccountList.GetKeyObject<TAccountData>(r.Player)));
  for (size_t i = 0; i < refunds.size(); ++i) {
    const TRefund& r = refunds[i];
    auto acct = AccountList.GetKeyObject<TAccountData>(r.Player);
    const TMoney total = r.Fee + share;
    bool paid = false;
    {
      TWriteGuard g(Lock);
      std::vector<std::string> rest;
      for (size_t j = i + 1; j < refunds.size(); ++j)
        if (known[j]) rest.push_back(lineOf(refunds[j]));
      if (acct) {
        TMoneyMove m({acct.get()});
        if (total == 0 || m.Credit(*acct, !primary, total, id + " prize")) {
          if (share != 0) m.House(primary ? hbTourney : hbTourney2, -share, houseSource);
          if (r.Fee != 0) {
            m.House(primary ? hbFee : hbFee2, -r.Fee, houseSource);
            if (primary)
              acct->IncFees(-r.Fee);
            else
              acct->IncFees2(-r.Fee);
          }
          rest.insert(rest.end(), KeptRunLines.begin(), KeptRunLines.end());
          SetRunStateLines(m, rest);
          paid = m.Commit();
          if (!paid) {  // the fees line is no leg: put it back by hand
            if (primary)
              acct->IncFees(r.Fee);
            else
              acct->IncFees2(r.Fee);
          }
        } else {
          m.Cancel();
        }
      }
      if (!paid && acct) {
        LogData.AddError("Abort refund of " + CurrToText(total) + " to " + r.Player + " from " + id +
                         " not paid; it stays in the crash marks");
        KeptRunLines.push_back(lineOf(r));
      }
    }
    if (!acct) continue;
    acct->SaveAccount();
    if (paid && total > 0) {
      TLangTexts names, texts = RefundNoticeTexts(r.Player, total, primary);
      LangVarToArray(names, lkReservedSystem);
      SendChat(id + " - Table " + std::to_string(r.TableNum), "T", Setting::ChatColorSystem.sValue(), true, texts,
               names, "");
    }
  }
  FlushNotices();
  DeleteCrashRunFile();
}
