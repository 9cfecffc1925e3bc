// The endings at a tournament table: players finished after a hand (places,
// prizes, the announcements and the re-entry invitation), the bounties on
// their heads, the last player of the tournament, and the chops (accepted
// ICM chop, automatic chop).
//
// Bounties: a knock-out is credited and paid only to the knocker seated at
// this table; an unmatched knocker (a resignation, or a knocker removed as
// a no-show in the same hand) credits and pays nobody, and the money stays
// in the house tournament balance. Each payment is one paired move: the
// house tournament balance pays out exactly what the knocker receives.
//
// Everything here runs on the table's thread (see TTourneyTableImpl).
#include <algorithm>
#include <string>
#include <vector>

#include "server/core/currency_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_prizes.h"
#include "server/tournaments/tourney_sends.h"
#include "server/tournaments/tourney_table_impl.h"
#include "shared/text_case.h"

namespace {
constexpr const char *kT = "T";

// Amounts shown as chips when the currency's format is the bare number.
bool ChipsWording(bool Primary) {
  return Trim(Primary ? Setting::FormatPrimary.sValue()
                      : Setting::FormatSecondary.sValue()) == "%1%";
}

// The finishing line of one player in every slot.
TLangTexts FinishTexts(const TTourneyPlayer &P, const std::string &Place,
                       bool Primary) {
  const bool chips = ChipsWording(Primary);
  const std::string money = FormatMoney(Primary, P.Winnings);
  TLangTexts texts;
  if (P.Winnings == 0 && P.TicketWon.empty())
    LangFillArray(texts, lkDealerFinishes, {P.Player, Place});
  else if (P.Winnings != 0 && !P.TicketWon.empty())
    LangFillArray(texts,
                  chips ? lkDealerWinsTicketChips : lkDealerWinsTicketCurrency,
                  {P.Player, Place, P.TicketWon, money});
  else if (!P.TicketWon.empty())
    LangFillArray(texts, lkDealerWinsTicket, {P.Player, Place, P.TicketWon});
  else
    LangFillArray(texts, chips ? lkDealerWinsChips : lkDealerWinsCurrency,
                  {P.Player, Place, money});
  return texts;
}

} // namespace

// &, <, >, " and line breaks made safe inside a markup message.
std::string EscapeMarkup(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\r':
      if (i + 1 < Text.size() && Text[i + 1] == '\n')
        ++i;
      out += "<br>";
      break;
    case '\n':
      out += "<br>";
      break;
    default:
      out += c;
    }
  }
  return out;
}

void TTourneyTableImpl::FinishPlayers(std::vector<TTourneyPlayer *> &List) {
  TTournament &t = tourney_;
  if (List.empty())
    return;
  // 1. Places, prizes and tickets; announced in the order placed (worse first).
  UnseatPlayers(t, List);
  std::stable_sort(List.begin(), List.end(),
                   [](const TTourneyPlayer *a, const TTourneyPlayer *b) {
                     return a->Place > b->Place;
                   });
  const bool primary = t.PrimaryCurrency();
  for (TTourneyPlayer *p : List) {
    // 2. 3.
    const TLangTexts texts = FinishTexts(*p, std::to_string(p->Place), primary);
    Out().Chat(false, texts, true);
    LogLine(texts);
    SendSitOut(p->Player, tableID_, kT, false);
    // 4. Entries counted with the present one (he is on the finished list now).
    if (t.LateRegPeriod() && t.AlreadyPlayed(p->Player) <= t.MaxReentries())
      TourneySends()->PlayerMessage(p->Player, tableID_,
                                    LangText(lkMessageCanReenter,
                                             PlayerLang(*p),
                                             {EscapeMarkup(t.GameID())}));
  }
}

std::vector<TTourneyTableImpl::TBountyKnock>
TTourneyTableImpl::CreditBounties(const std::vector<TTourneyPlayer *> &List) {
  TTournament &t = tourney_;
  TWriteGuard g(t.TrnyLock());
  const bool pko = t.PKOBounty();
  const bool paying = t.Bounty() != 0;
  const TMoney unit = t.PayoutFractions() ? kMoneyUnit / 100 : kMoneyUnit;
  std::vector<TBountyKnock> knocks;
  for (TTourneyPlayer *p : List) {
    if (!p->KO.empty() && p->KO == p->Player) {
      p->Bounties += p->OwnBounty;
      p->KOCount++;
      if (paying && !p->OwnBountyOut) {
        // Out of the shared pool, owed to him alone until paid.
        p->OwnBountyOut = true;
        p->BountyDue += p->OwnBounty;
      }
      knocks.push_back({p, p, p->OwnBounty, true});
      continue;
    }
    // His bounty leaves the shared pool now, for whoever is credited it (or
    // the house): no state built meanwhile by another table counts it twice.
    p->OwnBountyOut = true;
    TTourneyPlayer *w = p->KO.empty() ? nullptr : FindSeat(p->KO);
    if (!w || w == p) {
      knocks.push_back({p, nullptr, 0, false});
      continue;
    }
    TMoney paid = p->OwnBounty, rest = 0;
    if (pko) {
      paid = RoundDivEven(p->OwnBounty, unit) / 2 * unit;
      rest = p->OwnBounty - paid;
    }
    w->Bounties += paid;
    w->OwnBounty += rest;
    w->KOCount++;
    if (paying && paid > 0)
      w->BountyDue += paid;
    knocks.push_back({p, w, paid, false});
  }
  return knocks;
}

void TTourneyTableImpl::PayBounties(const std::vector<TBountyKnock> &Knocks) {
  TTournament &t = tourney_;
  if (t.Bounty() == 0)
    return;
  const bool primary = t.PrimaryCurrency();
  const bool chips = ChipsWording(primary);
  const std::string id = t.GameID();
  for (const TBountyKnock &k : Knocks) {
    if (!k.Knocker)
      continue;
    const std::string amount = FormatMoney(primary, k.Paid);
    const std::string winner = k.Knocker->Player;
    TLangTexts texts;
    for (int slot = 0; slot < kLanguageSlots; ++slot) {
      const std::string whose =
          k.Own ? LangText(lkDealerOwn, slot) : k.P->Player;
      texts[static_cast<size_t>(slot)] =
          LangText(chips ? lkDealerWinsBountyChips : lkDealerWinsBountyCurrency,
                   slot, {winner, amount, whose});
    }
    Out().Chat(false, texts, true);
    LogLine(texts);
    if (k.Paid <= 0)
      continue;
    auto acct = AccountList.GetKeyObject<TAccountData>(winner);
    bool paid = false;
    if (acct) {
      TWriteGuard g(t.TrnyLock());
      TMoneyMove m({acct.get()});
      if (m.Credit(*acct, !primary, k.Paid, id + " bounty") &&
          m.House(primary ? hbTourney : hbTourney2, -k.Paid,
                  acct->Player() + " bounty from " + id)) {
        k.Knocker->BountyDue -= k.Paid;
        t.SetRunState(m);
        paid = m.Commit();
        if (!paid)
          k.Knocker->BountyDue += k.Paid;
      } else {
        m.Cancel();
      }
    }
    if (paid)
      acct->SaveAccount();
    else
      LogData.AddError("Bounty of " + CurrToText(k.Paid) + " to " + winner +
                       " from " + id +
                       " not paid; it stays owed in the crash marks");
  }
}

void TTourneyTableImpl::FinishByChop() {
  TTournament &t = tourney_;
  std::vector<TTourneyPlayer *> list;
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer *p = SeatPlayer(s);
    if (!p)
      continue;
    {
      TWriteGuard g(t.TrnyLock());
      p->LastChips = p->Chips;
    }
    p->KO = p->Player;
    list.push_back(p);
    if (t.ICMChopOK()) {
      t.SetICMChopOK(false);
      ICMChopUpdateNow();
    }
    SendFoldCards(p->Player, tableID_, kT, false);
    ClearSeat(s);
  }
  if (list.empty())
    return;
  PayBounties(CreditBounties(list));
  FinishPlayers(list);
}

bool TTourneyTableImpl::FinishWinner() {
  TTournament &t = tourney_;
  if (t.PlayersRemaining() != 1)
    return false;
  TTourneyPlayer *p = nullptr;
  int seat = 0;
  for (int s = 1; s <= seats_ && !p; ++s)
    if ((p = SeatPlayer(s)))
      seat = s;
  if (!p)
    return false; // he sits at another table, which finishes him
  p->KO = p->Player;
  {
    TWriteGuard g(t.TrnyLock());
    p->LastChips = p->Chips;
  }
  ClearSeat(seat);
  std::vector<TTourneyPlayer *> list{p};
  PayBounties(CreditBounties(list));
  UnseatPlayers(t, list);
  const TLangTexts texts = FinishTexts(*p, "1", t.PrimaryCurrency());
  Out().Chat(false, texts, true);
  LogLine(texts);
  if (t.ICMChopOK()) {
    t.SetICMChopOK(false);
    ICMChopUpdateNow();
  }
  SendSitOut(p->Player, tableID_, kT, false);
  SendTableWaitStatus(tableID_, kT);
  // A stop under way keeps its status.
  for (;;) {
    const TTrnyStatus cur = t.GameStatus();
    if (cur == tsClosing || cur == tsClosed || cur == tsResetting)
      break;
    if (t.CompareSetGameStatus(cur, tsResetting))
      break;
  }
  return true;
}

void TTourneyTableImpl::FinishHand(std::vector<TTourneyPlayer *> &Busted) {
  TTournament &t = tourney_;
  if (!Busted.empty()) {
    const auto knocks = CreditBounties(Busted);
    FinishPlayers(Busted);
    PayBounties(knocks);
  }
  if (t.PlayersRemaining() == 1) {
    FinishWinner();
    return;
  }
  // Only where every remaining player sits: a chop of places 1..n among part
  // of the field would pay places other tables still play for.
  if (StopByChop(t) && Players(false) == t.PlayersRemaining()) {
    TLangTexts texts;
    LangFillArray(texts, lkDealerChopAuto, {});
    Out().Chat(false, texts, true);
    LogLine(texts);
    FinishByChop();
  }
}
