// Registration, late entries, unregistration and the ticket marks (see the
// header for the locking and money rules).
#include "server/tournaments/tourney_registration.h"

#include <algorithm>

#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/currency_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/players/accounts/accounts_db.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/xml_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_notices.h"
#include "server/tournaments/tourney_sends.h"
#include "shared/text_case.h"

namespace {

constexpr int64_t kMaxStartChips = 100000;

DVHandle<TAccountData> FindAccount(std::string_view Player) {
  return AccountList.GetKeyObject<TAccountData>(Player);
}

// The account's stored name when the account exists (so "bob" registers as
// Bob everywhere, exact comparisons included); else the name as given.
std::string StoredName(std::string_view Player, const DVHandle<TAccountData>& A) {
  return A ? A->Player() : std::string(Player);
}

void QueueMessage(TTournament& T, const std::string& Player, std::string Text) {
  std::string id = T.GameID();
  T.QueueNotice([Player, id, Text = std::move(Text)] { TourneySends()->PlayerMessage(Player, id, Text); });
}

// Queues Text to every existing table slot 1..Tables (shown only where he
// has the table open). REQUIRES: the write lock.
void QueueTableMessages(TTournament& T, const std::string& Player, const std::string& Text) DV_REQUIRES(T.TrnyLock()) {
  std::vector<std::string> ids;
  for (int n = 1; n <= T.Tables && n <= kMaxTables; ++n)
    if (T.Table[static_cast<size_t>(n)]) ids.push_back(T.Table[static_cast<size_t>(n)]->GetTableID());
  if (ids.empty()) return;
  T.QueueNotice([Player, ids = std::move(ids), Text] {
    auto s = TourneySends();
    for (const auto& id : ids) s->TableMessage(Player, id, Text);
  });
}

std::string IdText(const TTournament& T) { return XMLEscape(T.GameID()); }

struct TPayment {
  bool Ok = false;
  bool TicketUsed = false;
  std::string Amount = "0";  // the amount text
  TRegisterOutcome Refusal = TRegisterOutcome::CannotBuyIn;  // why not, when not Ok
};

// Pays for an entry. REQUIRES: the write lock (tournament before account).
TPayment PayEntry(TTournament& T, TAccountData& A, const std::string& Name, bool IgnoreTicket, bool Negative,
                  bool Notify, int Lang, bool Late) DV_REQUIRES(T.TrnyLock()) {
  TPayment r;
  const std::string ticket = T.Ticket();
  const bool holds = !IgnoreTicket && !ticket.empty() && A.HasTicket(ticket) > 0;
  if (T.TicketRequired() && !holds) {
    if (Notify) QueueMessage(T, Name, LangText(lkBuyInNoTicket, Lang));
    return r;
  }
  if (A.Deleted()) {  // deleted since it was found: no entry
    r.Refusal = TRegisterOutcome::NoAccount;
    return r;
  }
  const bool ticketOnly = !ticket.empty() && holds && (!T.TicketRequired() || T.TicketFunded());
  const std::string id = T.GameID();
  const bool primary = T.PrimaryCurrency();
  if (!AccountsManager.DBReady()) {
    // Accounts.db takes no booking: nothing is charged, no entry.
    if (Notify) QueueMessage(T, Name, "Server error");
    r.Refusal = TRegisterOutcome::StoreRefused;
    return r;
  }
  {
    TMoneyMove m({&A});
    if (!ticketOnly) {
      const TMoney buyIn = T.BuyIn(), fee = T.EntryFee(), cost = buyIn + fee;
      const TMoney taken = cost == 0 ? 0 : m.Debit(A, !primary, cost, id + " reg", Negative ? negAllow : negSkip);
      if (taken < cost) {
        // Debit under negSkip takes all or nothing; anything else goes back.
        m.Cancel();
        if (Notify) QueueMessage(T, Name, LangText(lkBuyInChips, Lang));
        return r;
      }
      const std::string houseSource = Name + " reg " + id;
      if (buyIn != 0) m.House(primary ? hbTourney : hbTourney2, buyIn, houseSource);
      if (fee != 0) {
        if (primary)
          A.IncFees(fee);
        else
          A.IncFees2(fee);
        m.House(primary ? hbFee : hbFee2, fee, houseSource);
      }
      r.Amount = CurrToText(cost);
    }
    if (holds && (ticketOnly || T.TicketRequired())) {
      if (Late) RemoveTicketPlayer(T, Name);
      T.AddTicketPlayer(Name);
      A.DeleteTicket(ticket, id);
      m.Touch(A);
      r.Amount += "+" + ticket;
      r.TicketUsed = true;
    } else if (Late) {
      RemoveTicketPlayer(T, Name);
    }
    // The charge's mark, in the charge's own commit: a stop before the TReg
    // file (a late entry: the TRun file) shows him still pays him back once.
    T.SetCrashMark(Late, m, Name,
                   "+" + CrashRegLine(Name, T.BuyIn(), T.EntryFee(), T.PlayerPaid(Name), r.TicketUsed ? ticket : ""));
    if (!m.Commit()) {
      LogData.AddError("Entry of " + Name + " into " + id + " not booked: Accounts.db takes no booking");
      if (Notify) QueueMessage(T, Name, "Server error");
      return {.Refusal = TRegisterOutcome::StoreRefused};
    }
  }
  A.SaveAccount();
  r.Ok = true;
  return r;
}

void PostRegisterEvent(const std::string& Kind, const std::string& Id, const std::string& Player,
                       const std::string& Amount, const char* Late) {
  if (!CallbackWanted(Kind)) return;
  TCallbackEvent ev(Kind);
  ev.Add("Name", Id).Add("Player", Player).Add("Amount", Amount);
  if (Late) ev.Add("Late", Late);
  QueueCallback(std::move(ev));
}

void SetCrashRegLine(TTournament& T, const std::string& Name, bool Paid, bool TicketUsed) DV_REQUIRES(T.TrnyLock()) {
  int i = T.CrashRegList.IndexOfName(Name);
  if (i >= 0) T.CrashRegList.Delete(static_cast<size_t>(i));
  T.CrashRegList.Add(CrashRegLine(Name, T.BuyIn(), T.EntryFee(), Paid, TicketUsed ? T.Ticket() : ""));
}

// Whether the oldest queued command is a registration or unregistration of
// a named player (which will rewrite the TReg file itself).
bool NextCommandWritesRegList(const TTournament& T) {
  TReadGuard g(T.TrnyLock());
  if (T.GameQueue.empty()) return false;
  std::string_view rest = T.GameQueue.front();
  bool reg = false, player = false;
  while (!rest.empty()) {
    size_t bar = rest.find('|');
    std::string_view pair = rest.substr(0, bar);
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq), value = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
    if (SameText(name, "Command")) reg = SameText(value, "Register") || SameText(value, "Unregister");
    if (SameText(name, "Player")) player = !TrimView(value).empty();
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return reg && player;
}

// Rewrites the TReg file when its list changed, unless the next queued
// command will (a burst of registrations then costs one rewrite, not one
// per player; nothing is left unwritten once the burst ends).
void SaveRegListUnlessBurst(TTournament& T) {
  {
    TWriteGuard g(T.TrnyLock());
    if (!T.CrashRegPending) return;
  }
  if (NextCommandWritesRegList(T)) return;
  {
    TWriteGuard g(T.TrnyLock());
    T.CrashRegPending = false;
  }
  T.SaveCrashRegList();
}

bool Closing(const TTournament& T) {
  const TTrnyStatus s = T.GameStatus();
  return s == tsClosed || s == tsClosing;
}

}  // namespace

TMoney RefundEntryMoney(TTournament& T, TAccountData& A, const std::string& Player, bool Paid, std::string_view Source,
                        std::string_view HouseSource) {
  TWriteGuard g(T.TrnyLock());
  const TMoney buyIn = Paid ? T.BuyIn() : 0, fee = Paid ? T.EntryFee() : 0, cost = buyIn + fee;
  const bool primary = T.PrimaryCurrency();
  bool done = false;
  {
    TMoneyMove m({&A});
    // Out of the TRun state with the refund: a stop after it must not pay
    // his line as well.
    T.SetRunCrashMark(m, Player, "-" + Player);
    if (cost != 0 && m.Credit(A, !primary, cost, std::string(Source))) {
      done = true;
      if (buyIn != 0) m.House(primary ? hbTourney : hbTourney2, -buyIn, std::string(HouseSource));
      if (fee != 0) m.House(primary ? hbFee : hbFee2, -fee, std::string(HouseSource));
    }
    if (!m.Commit()) {
      LogData.AddError("Refund of " + CurrToText(cost) + " to " + Player + " from " + T.GameID() +
                       " not booked; it stays in the crash marks");
      if (done) T.KeptRunLines.push_back(CrashRegLine(Player, buyIn, fee, true, ""));
      done = false;
    } else if (done && fee != 0) {
      if (primary)
        A.IncFees(-fee);
      else
        A.IncFees2(-fee);
    }
  }
  A.SaveAccount();
  return done ? cost : 0;
}

// Hands back what Name's registration took (the entry money when he paid
// it, the ticket he entered with) and marks him refunded for the TReg file,
// all in one booking: a stop before the file's rewrite never pays him twice.
// A deleted account (A null or deleted) takes nothing: his entry money goes
// to the Master balance, where his balances went. Answers the
// TourneyUnregister amount text; Stored false (an error line says so) when
// Accounts.db did not take the booking: nothing moved, and his TReg line
// stays for the next start. REQUIRES: the write lock.
static std::string RefundRegistration(TTournament& T, TAccountData* A, const std::string& Name, bool& Stored)
    DV_REQUIRES(T.TrnyLock()) {
  const TMoney buyIn = T.BuyIn(), fee = T.EntryFee(), cost = buyIn + fee;
  const bool primary = T.PrimaryCurrency();
  const std::string id = T.GameID();
  const std::string houseSource = Name + " unreg " + id;
  std::string amount = "0";
  {
    TMoneyMove m({A});
    const bool gone = A == nullptr || A->Deleted();
    bool moved = false;
    if (T.PlayerPaid(Name) && cost != 0) {
      if (gone) {
        moved = m.House(primary ? hbMaster : hbMaster2, cost, houseSource + " (account deleted)");
      } else if (m.Credit(*A, !primary, cost, id + " unreg")) {
        moved = true;
        amount = CurrToText(cost);
        if (fee != 0) {
          if (primary)
            A->IncFees(-fee);
          else
            A->IncFees2(-fee);
        }
      }
      if (moved) {
        if (buyIn != 0) m.House(primary ? hbTourney : hbTourney2, -buyIn, houseSource);
        if (fee != 0) m.House(primary ? hbFee : hbFee2, -fee, houseSource);
      }
    }
    if (int i = T.TicketPlayers.IndexOf(Name); i >= 0) {
      T.TicketPlayers.Delete(static_cast<size_t>(i));
      if (const std::string ticket = T.Ticket(); !ticket.empty() && !gone && A->AddTicket(ticket, id)) {
        m.Touch(*A);
        amount += "+" + ticket;
      }
    }
    T.SetRegCrashMark(m, Name, "-" + Name);
    Stored = m.Commit();
    if (!Stored) {
      LogData.AddError("Refund of " + Name + "'s registration in " + id +
                       " not booked: Accounts.db takes no booking; it stays for the next start");
      amount = "0";
    }
  }
  if (A) A->SaveAccount();
  return amount;
}

bool RegisterNegative(std::string_view Value, bool Primary) {
  std::string v = Trim(Value);
  if (v.empty()) return NegativeBalanceAllowed(Primary);
  return SameText(v, "yes");
}

int64_t LateEntryChips(int64_t StartingChips, int LatePenalty, bool FirstEntry, int64_t SecondsPlayed,
                       int64_t BonusChips) {
  int64_t chips = StartingChips;
  if (FirstEntry) {
    if (LatePenalty >= 0) {
      chips -= LatePenalty;
    } else {
      int64_t minutes = SecondsPlayed <= 0 ? 1 : (SecondsPlayed + 59) / 60;
      chips -= static_cast<int64_t>(-static_cast<int64_t>(LatePenalty)) * minutes;
    }
  }
  if (BonusChips > 0) chips = std::min(chips + BonusChips, kMaxStartChips);
  return chips;
}

int WaitAdd(TTournament& T, std::string_view Name, int Lang) {
  TWriteGuard g(T.TrnyLock());
  std::string player(Name), id = T.GameID();
  T.QueueNotice([player, id] { TourneySends()->WaitingAdd(player, id); });
  T.Waiting.Add(player + "=No|" + std::to_string(Lang));
  return static_cast<int>(T.Waiting.Count());
}

void RemoveTicketPlayer(TTournament& T, std::string_view Player) {
  TWriteGuard g(T.TrnyLock());
  int i = T.TicketPlayers.IndexOf(Player);
  if (i < 0) return;
  T.TicketPlayers.Delete(static_cast<size_t>(i));
  ++T.PreviousTickets;
}

void PruneTicketPlayers(TTournament& T) {
  TWriteGuard g(T.TrnyLock());
  for (size_t i = T.TicketPlayers.Count(); i-- > 0;)
    if (T.Waiting.IndexOfName(T.TicketPlayers[i]) < 0) T.TicketPlayers.Delete(i);
}

bool CanBuyIn(const TTournament& T, std::string_view Name, bool NegOk) {
  auto a = FindAccount(Name);
  if (!a) return false;
  const std::string ticket = T.Ticket();
  const bool holds = !ticket.empty() && a->HasTicket(ticket) > 0;
  if (T.TicketRequired() && !holds) return false;
  if (holds && (!T.TicketRequired() || T.TicketFunded())) return true;
  if (NegOk) return true;
  const bool primary = T.PrimaryCurrency();
  return (primary ? a->Balance() : a->Balance2()) >= T.BuyIn() + T.EntryFee();
}

bool ProcessRegister(TTournament& T, std::string_view Player, bool Notify, int Lang, bool IgnoreTicket,
                     bool Negative, TRegisterOutcome* Outcome) {
  TRegisterOutcome outcome = TRegisterOutcome::NoAccount;
  if (Player.empty()) {
    SaveRegListUnlessBurst(T);
    if (Outcome) *Outcome = outcome;
    return false;
  }
  auto acct = FindAccount(Player);
  const std::string name = StoredName(Player, acct);
  std::string amount, id;
  bool entered = false;
  {
    TWriteGuard g(T.TrnyLock());
    id = T.GameID();
    if (T.LastGame() || Closing(T)) {
      // A tournament going offline charges nobody (a stop on another thread
      // would otherwise empty the list between the charge and the entry).
      outcome = TRegisterOutcome::Offline;
      if (Notify) QueueMessage(T, name, LangText(lkMessageGameOffline, Lang, {IdText(T)}));
    } else if (T.Waiting.IndexOfName(name) >= 0) {
      outcome = TRegisterOutcome::AlreadyIn;
      if (Notify) QueueMessage(T, name, LangText(lkMessageAlreadyWaiting, Lang, {IdText(T)}));
    } else if (acct) {
      TPayment pay = PayEntry(T, *acct, name, IgnoreTicket, Negative, Notify, Lang, false);
      outcome = pay.Ok ? TRegisterOutcome::Entered : pay.Refusal;
      if (pay.Ok) {
        entered = true;
        amount = pay.Amount;
        LogData.AddEvent("Table", name + " registers for " + id);
        SetCrashRegLine(T, name, T.PlayerPaid(name), pay.TicketUsed);
        T.CrashRegPending = true;
        const int position = WaitAdd(T, name, Lang);
        const int max = T.MaxEntrants();
        if (Notify) {
          if (position > max)
            QueueMessage(T, name,
                         LangText(lkMessageOverflow, Lang,
                                  {IdText(T), std::to_string(max), std::to_string(position)}));
          else
            QueueMessage(T, name,
                         LangText(lkMessageRegistered, Lang,
                                  {IdText(T), std::to_string(position), std::to_string(max)}));
        }
        QueueTableMessages(T, name, LangText(lkTableMessagePosition, Lang, {std::to_string(position)}));
        T.SetWaitPacket(false);
      }
    }
  }
  if (Outcome) *Outcome = outcome;
  T.FlushNotices();
  SaveRegListUnlessBurst(T);
  if (!entered) return false;
  T.SetLobbyPacket();
  PostRegisterEvent("TourneyRegister", id, name, amount, "No");
  return true;
}

TLateEntry ProcessLateRegister(TTournament& T, std::string_view Player, bool FromClient, int Lang,
                               bool IgnoreTicket, bool Negative, bool Notify, TRegisterOutcome* Outcome) {
  TRegisterOutcome outcome = TRegisterOutcome::NoAccount;
  if (Player.empty()) {
    if (Outcome) *Outcome = outcome;
    return TLateEntry::Refused;
  }
  auto acct = FindAccount(Player);
  const std::string name = StoredName(Player, acct);
  std::string id, amount, tableID;
  bool entered = false, lobby = false, nextRun = false;
  {
    TWriteGuard g(T.TrnyLock());
    id = T.GameID();
    const int played = T.AlreadyPlayed(name);
    if (T.AlreadyPlaying(name)) {
      outcome = TRegisterOutcome::AlreadyIn;
      QueueMessage(T, name, LangText(lkMessageAlreadySeated, Lang, {IdText(T)}));
    } else if (played > T.MaxReentries()) {
      outcome = TRegisterOutcome::PlayedMax;
      QueueMessage(T, name,
                   LangText(lkMessageAlreadyPlayedMax, Lang, {IdText(T), std::to_string(T.MaxReentries())}));
    } else if (!acct) {
    } else if (Closing(T)) {
      outcome = TRegisterOutcome::Offline;
      if (Notify) QueueMessage(T, name, LangText(lkMessageGameOffline, Lang, {IdText(T)}));
    } else if (!T.LateRegPeriod()) {
      // Late registration ended (a first prize on a table thread) after the
      // command was routed here: it is a registration for the next run.
      nextRun = true;
    } else {
      // The table first, so an entry that could not be seated is never charged.
      if (!LateEntryHasTable(T)) {
        outcome = TRegisterOutcome::NoSeat;
        LogData.AddEvent("Table", name + " refused late entry to " + id + ": no table has a free seat");
      } else {
        TPayment pay = PayEntry(T, *acct, name, IgnoreTicket, Negative, Notify, Lang, true);
        outcome = pay.Ok ? TRegisterOutcome::Entered : pay.Refusal;
        if (pay.Ok) {
          entered = true;
          amount = pay.Amount;
          auto p = std::make_unique<TTourneyPlayer>(name, Lang);
          p->Avatar = acct->Avatar();
          p->Title = acct->Title();
          p->Level = acct->Level();
          p->Location = acct->Location();
          if (Setting::ClientGender.bValue()) p->Gender = acct->Gender();
          if (Setting::ClientCustom1.bValue()) p->Custom = acct->Custom(1);
          if (Setting::ClientRealNames.bValue()) p->RealName = acct->RealName();
          int64_t bonus = 0;
          if (!T.BonusTicket().empty()) bonus = acct->RedeemBonusTicket(T.BonusTicket(), id);
          p->Chips = LateEntryChips(T.StartingChips(), T.LatePenalty(), played == 0, T.TourneyRunTimer(), bonus);
          p->LastChips = p->Chips;
          p->OwnBounty = T.Bounty();
          p->TimeBank = T.BankClock();
          p->DisTimeBank = T.DisconBank();
          if (!FromClient) p->SitoutStart = Now();
          if (T.PlayerPaid(name)) p->PaidChips = T.BuyIn() + T.EntryFee();
          p->PaidTicket = T.TicketPlayers.IndexOf(name) >= 0;
          LogData.AddEvent("Table", name + " registers late for " + id);
          // 8.1 The field grows; everyone out drops one place.
          TTourneyPlayer* raw = p.get();
          T.PlayerList.push_back(std::move(p));
          SortPlayerList(T);
          T.SetEntrants(T.Entrants() + 1);
          T.SetLateEntrants(T.LateEntrants() + 1);
          if (played == 0) T.SetUniques(T.Uniques() + 1);
          for (auto& f : T.FinishedList) ++f->Place;
          // 8.2 The entry that fills the field closes late registration.
          if (T.Entrants() >= T.MaxEntrants()) {
            T.SetLateRegPeriod(false);
            const bool pre = T.PreRegistration();
            if (pre && !T.PreRegPeriod()) lobby = true;
            T.SetPreRegPeriod(pre);
            T.FinalAfterLateSwitch();
            OfferICMChop(T);
            QueueSystemChat(T, lkDealerLateRegFull, {});
            T.SetWaitPacket(false);
          }
          // 8.3-8.4 Seated by the chosen table's thread before its next hand.
          TTourneyTable* table = OpenLateEntryTable(T);
          if (table) {
            raw->TableNum = table->TableNum();
            tableID = table->GetTableID();
            table->AddNewPlayer(raw);
          } else {
            // Only a table factory failing can get here (capacity was
            // checked under this same hold); the entrant stays listed.
            LogData.AddError("No table could be opened for " + name + " in " + id);
          }
          SortTables(T);
          T.CalcPrizePool(false);
          T.SetInfoPacket(false);
          T.QueueNotice([name, id] { TourneySends()->SittingAdd(name, id); });
        }
      }
    }
  }
  if (Outcome && !nextRun) *Outcome = outcome;
  T.FlushNotices();
  if (nextRun)
    return ProcessRegister(T, name, Notify, Lang, IgnoreTicket, Negative, Outcome) ? TLateEntry::NextRun
                                                                                   : TLateEntry::Refused;
  if (!entered) return TLateEntry::Refused;
  PostRegisterEvent("TourneyRegister", id, name, amount, "Yes");
  T.SaveCrashRunList();
  if (lobby) T.SetLobbyPacket();
  T.SetLobbyPacket();
  T.SetPlayerPacket();
  SendTournamentTableInfo(id);
  LogData.AddEvent("Table", name + " joins " + tableID);
  return TLateEntry::Seated;
}

void ProcessUnregister(TTournament& T, std::string_view Player, int Lang) {
  if (Player.empty()) {
    SaveRegListUnlessBurst(T);
    return;
  }
  std::string given(Player);
  if (size_t star = given.find(" *"); star != std::string::npos) given.erase(star, 2);
  auto acct = FindAccount(given);
  const std::string name = StoredName(given, acct);
  std::string id, amount = "0";
  bool removed = false;
  {
    TWriteGuard g(T.TrnyLock());
    id = T.GameID();
    const int index = T.Waiting.IndexOfName(name);
    if (index < 0) {
      QueueMessage(T, name, LangText(lkMessageNotWaiting, Lang, {IdText(T)}));
    } else {
      removed = true;
      T.QueueNotice([name, id] { TourneySends()->WaitingRemove(name, id); });
      T.Waiting.Delete(static_cast<size_t>(index));
      QueueTableMessages(T, name, LangText(lkTableMessageRegister, Lang));
      LogData.AddEvent("Table", name + " unregisters from " + id);
      bool stored = true;
      amount = RefundRegistration(T, acct.get(), name, stored);
      if (int i = T.CrashRegList.IndexOfName(name); stored && i >= 0) T.CrashRegList.Delete(static_cast<size_t>(i));
      T.CrashRegPending = true;
      // Everyone behind him moves up; the texts in this command's slot.
      for (size_t k = static_cast<size_t>(index); k < T.Waiting.Count(); ++k)
        QueueTableMessages(T, T.Waiting.Names(k),
                           LangText(lkTableMessagePosition, Lang, {std::to_string(k + 1)}));
      T.SetWaitPacket(false);
    }
  }
  T.FlushNotices();
  SaveRegListUnlessBurst(T);
  if (!removed) return;
  T.SetLobbyPacket();
  PostRegisterEvent("TourneyUnregister", id, name, amount, nullptr);
}

void TTournament::UnregisterPlayers() {
  std::string id, names, amounts;
  bool any = false, refused = false;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    const bool primary = FPrimaryCurrency;
    struct TEntry {
      std::string Name;
      int Lang = 0;
      DVHandle<TAccountData> Account;
      bool Refunded = false;
      std::string Ticket;  // handed back
    };
    std::vector<TEntry> entries;
    while (!Waiting.Empty()) {
      TEntry e;
      e.Name = Waiting.Names(0);
      std::string_view v = Waiting.ValueView(0);
      if (size_t bar = v.find('|'); bar != std::string_view::npos)
        for (char c : v.substr(bar + 1))
          if (c >= '0' && c <= '9') e.Lang = e.Lang * 10 + (c - '0');
      std::string name = e.Name;
      QueueNotice([name, id] { TourneySends()->WaitingRemove(name, id); });
      Waiting.Delete(0);
      e.Account = FindAccount(e.Name);
      entries.push_back(std::move(e));
    }
    // Every refund, ticket and refund mark, and the two house totals, in one
    // booking.
    const TMoney cost = FBuyIn + FEntryFee;
    std::vector<TAccountData*> accounts;
    for (auto& e : entries)
      if (e.Account) accounts.push_back(e.Account.get());
    if (!accounts.empty()) {
      TMoney buyInTotal = 0, feeTotal = 0;
      TMoneyMove m(accounts);
      for (auto& e : entries) {
        if (!e.Account) continue;
        if (cost != 0 && PlayerPaid(e.Name) && m.Credit(*e.Account, !primary, cost, id + " unreg")) {
          e.Refunded = true;
          buyInTotal += FBuyIn;
          feeTotal += FEntryFee;
          if (FEntryFee != 0) {
            if (primary)
              e.Account->IncFees(-FEntryFee);
            else
              e.Account->IncFees2(-FEntryFee);
          }
        }
        if (int i = TicketPlayers.IndexOf(e.Name); i >= 0) {
          TicketPlayers.Delete(static_cast<size_t>(i));
          if (!FTicket.empty()) {
            e.Ticket = FTicket;
            e.Account->AddTicket(FTicket, id);
            m.Touch(*e.Account);
          }
        }
        SetRegCrashMark(m, e.Name, "-" + e.Name);
      }
      if (buyInTotal > 0) m.House(primary ? hbTourney : hbTourney2, -buyInTotal, id);
      if (feeTotal > 0) m.House(primary ? hbFee : hbFee2, -feeTotal, id);
      if (!m.Commit()) {
        // Nothing refunded: the TReg file keeps every line for the next start.
        refused = true;
        for (auto& e : entries) {
          if (e.Refunded && FEntryFee != 0) {  // the fees count is no leg: put it back by hand
            if (primary)
              e.Account->IncFees(FEntryFee);
            else
              e.Account->IncFees2(FEntryFee);
          }
          e.Refunded = false;
        }
        LogData.AddError("Refunds of the registrations of " + id +
                         " not booked (Accounts.db takes no booking); they stay in the crash file");
      }
      for (auto& e : entries)
        if (e.Account) e.Account->SaveAccount();
    }
    for (auto& e : entries) {
      if (!e.Account)
        if (int i = TicketPlayers.IndexOf(e.Name); i >= 0) TicketPlayers.Delete(static_cast<size_t>(i));
      std::string amount = e.Refunded ? CurrToText(cost) : "0";
      if (!e.Ticket.empty()) amount += "+" + e.Ticket;
      LogData.AddEvent("Table", e.Name + " unregisters from " + id);
      QueueTableMessages(*this, e.Name, LangText(lkTableMessageRegister, e.Lang));
      names += (any ? "," : "") + e.Name;
      amounts += (any ? "," : "") + amount;
      any = true;
    }
    // Only the lines this booking settles go: a line kept by an earlier
    // refund Accounts.db refused (its player no longer listed) is all that
    // pays him at the next start.
    if (!refused)
      for (const auto& e : entries)
        if (int i = CrashRegList.IndexOfName(e.Name); i >= 0) CrashRegList.Delete(static_cast<size_t>(i));
    CrashRegPending = false;
    SetWaitPacket(false);
  }
  FlushNotices();
  if (!refused) SaveCrashRegList();  // an empty list removes the file
  SetLobbyPacket();
  if (any) PostRegisterEvent("TourneyUnregister", id, names, amounts, nullptr);
}
