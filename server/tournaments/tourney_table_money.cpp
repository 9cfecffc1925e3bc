// A tournament table's money between hands: rebuys and add-ons (requested
// by command, offered to busted players after a hand), the add-on notice,
// the final table's vote to end a break early, and the ICM chop's request
// boxes and vote.
//
// Money: a rebuy or add-on is checked against its period, charged to the
// player and credited to the house in one paired move under the
// tournament's lock (tournament before account is the lock order), with the
// tournament's crash state in the same commit; every commit leaves players
// plus house unchanged in Accounts.db.
//
// Everything here runs on the table's thread (see TTourneyTableImpl).
#include <algorithm>
#include <string>
#include <vector>

#include "server/core/clock.h"
#include "server/core/currency_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_sends.h"
#include "server/tournaments/tourney_table_impl.h"
#include "shared/json_text.h"

namespace {
constexpr const char *kT = "T";
} // namespace

void TTourneyTableImpl::LogLine(const TLangTexts &Texts) {
  for (size_t slot = 0; slot < hand_.HHList.size(); ++slot)
    hand_.HHList[slot].push_back(Texts[slot]);
  HandHistory(Texts[0]);
}

// Steps 4 to 8 of a rebuy or add-on; true when the purchase was made. The
// period is checked, the player charged, the purchase counted and his chips
// added in one hold of the tournament's lock, with the TRun state after it
// in the charge's own commit: a stop at any moment pays him back exactly
// what was committed, and a purchase refused by the period charges nothing.
bool TTourneyTableImpl::PurchaseMoney(TTourneyPlayer &P, bool AddOn) {
  auto acct = AccountList.GetKeyObject<TAccountData>(P.Player);
  if (!acct)
    return false;
  TTournament &t = tourney_;
  const int lang = PlayerLang(P);
  enum { kBooked, kEnded, kShort, kStoreFault } result = kBooked;
  TMoney balance = 0;
  bool primary = true;
  {
    TWriteGuard g(t.TrnyLock());
    primary = t.PrimaryCurrency();
    const std::string id = t.GameID();
    const TMoney cost = t.RebuyCost(), fee = t.RebuyFee(), total = cost + fee;
    const int64_t chips = AddOn ? t.AddOnChips() : t.StartingChips();
    const std::string word = AddOn ? " add-on" : " rebuy";
    const std::string houseSource = P.Player + word + " " + id;
    if ((AddOn ? !t.AddOnPeriod() : !t.RebuyPeriod()) || t.MoneyPaid()) {
      result = kEnded;
    } else if (!AccountsManager.DBReady()) {
      result = kStoreFault;
    } else {
      // 5. The charge, with the house's side in the same commit.
      TMoneyMove m({acct.get()});
      const TMoney taken =
          total == 0 ? 0
                     : m.Debit(*acct, !primary, total, id + word,
                               NegativeBalanceAllowed(primary) ? negAllow : negSkip);
      if (taken != total) {
        m.Cancel();
        result = kShort;
        balance = primary ? acct->Balance() : acct->Balance2();
      } else {
        if (cost != 0)
          m.House(primary ? hbTourney : hbTourney2, cost, houseSource);
        if (fee > 0)
          m.House(primary ? hbFee : hbFee2, fee, houseSource);
        // 6. 8. Counted, and his chips, as the state in the commit shows.
        auto count = [&](int d) {
          if (AddOn) {
            t.SetAddOnCount(t.AddOnCount() + d);
            P.AddOnCount += d;
          } else {
            t.SetRebuyCount(t.RebuyCount() + d);
            P.RebuyCount += d;
          }
          P.Chips += d * chips;
          P.Added += d * chips;
          t.CalcPrizePool(false);
        };
        count(1);
        t.SetRunState(m);
        if (!m.Commit()) {
          count(-1);
          result = kStoreFault;
        } else {
          if (fee > 0) {
            if (primary)
              acct->IncFees(fee);
            else
              acct->IncFees2(fee);
          }
          P.PaidChips += total;
          t.SetInfoPacket(false);
          t.QueueNotice([id] { SendTournamentTableInfo(id); });
        }
      }
    }
  }
  t.FlushNotices();
  switch (result) {
  case kBooked:
    acct->SaveAccount();
    return true;
  case kShort:
    TourneySends()->PlayerMessage(
        P.Player, tableID_,
        LangText(lkChipsRebuyBalance, lang, {FormatMoney(primary, balance)}));
    return false;
  case kEnded:
    TourneySends()->PlayerMessage(
        P.Player, tableID_,
        LangText(AddOn ? lkChipsAddOnEnded : lkChipsRebuyEnded, lang));
    return false;
  case kStoreFault:
    TourneySends()->PlayerMessage(P.Player, tableID_, "Server error");
    return false;
  }
  return false;
}

void TTourneyTableImpl::ExecuteRebuys() {
  TTournament &t = tourney_;
  // Set again below for a request that must wait for the end of a hand.
  rebuysPending_.store(false, std::memory_order_release);
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer *p = SeatPlayer(s);
    if (!p || p->Rebuy.empty())
      continue;
    if (p->Cards[0] != 0) {
      rebuysPending_.store(true, std::memory_order_release);  // after his hand
      continue;
    }
    // 1.
    if (p->Lang < 0)
      p->Lang = PlayerLang(*p);
    p->Rebuy.clear();
    const int lang = PlayerLang(*p);
    // 2. 3.
    const int maxRebuys = t.MaxRebuys();
    if (maxRebuys >= 0 && p->RebuyCount >= maxRebuys) {
      TourneySends()->PlayerMessage(
          p->Player, tableID_,
          LangText(lkChipsRebuyMax, lang, {std::to_string(maxRebuys)}));
      continue;
    }
    const int64_t threshold = t.RebuyThreshold();
    if (p->Chips > threshold) {
      TourneySends()->PlayerMessage(
          p->Player, tableID_,
          LangText(lkChipsRebuyStack, lang, {std::to_string(threshold)}));
      continue;
    }
    // 4. to 7.
    if (!PurchaseMoney(*p, false))
      continue;
    SendActionChips(tableID_, kT, "", 2000, WholeMoney(p->Chips), s, paRebuy,
                    p->SitoutStart != TDateTime{} ? paSit : paNone);
    TLangTexts texts;
    LangFillArray(texts, lkDealerRebuys, {p->Player});
    Out().Chat(true, texts, false);
    SendHistoryLine(texts);
    t.SaveCrashRunList();
  }
}

void TTourneyTableImpl::ExecuteAddOns() {
  TTournament &t = tourney_;
  const int64_t addOnChips = t.AddOnChips();
  if (addOnChips == 0)
    return;
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer *p = SeatPlayer(s);
    if (!p || !p->AddOn || p->Cards[0] != 0)
      continue;
    if (p->Lang < 0)
      p->Lang = PlayerLang(*p);
    p->AddOn = false;
    const int lang = PlayerLang(*p);
    if (p->AddOnCount > 0) {
      TourneySends()->PlayerMessage(p->Player, tableID_,
                                    LangText(lkChipsAddOnMax, lang));
      continue;
    }
    if (!PurchaseMoney(*p, true))
      continue;
    SendActionChips(tableID_, kT, "", 2000, WholeMoney(p->Chips), s, paAddOn, p->Action);
    TLangTexts texts;
    LangFillArray(texts, lkDealerAddOn, {p->Player});
    Out().Chat(true, texts, false);
    SendHistoryLine(texts);
    t.SaveCrashRunList();
  }
}

bool TTourneyTableImpl::DoubleRebuyOffered() const {
  return !(tourney_.RebuyThreshold() < tourney_.StartingChips() || tourney_.MaxRebuys() == 1);
}

void TTourneyTableImpl::OfferRebuys() {
  TTournament &t = tourney_;
  ExecuteRebuys();
  const int wait = t.TurnClock();
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer *p = SeatPlayer(s);
    if (!p || p->Chips != 0 || p->SitoutStart != TDateTime{} || p->Resigned)
      continue;
    // a.
    hand_.Turn = s;
    SetTablePacket();
    SendTableMessage(p->Player, tableID_, kT, "");
    SendClear(p->Player, tableID_, kT);
    p->Button.clear();
    SendHotSeat(tableID_, kT, s);
    // b.
    TButtonsInfo b;
    b.Button1 = "Leave";
    b.Button2 = "Rebuy";
    if (!(t.RebuyThreshold() < t.StartingChips() || t.MaxRebuys() == 1))
      b.Button3 = "Double Rebuy";
    SendButtons(p->Player, tableID_, kT, b);
    TLangTexts texts;
    LangFillArray(texts, lkDealerSecondsRebuy,
                  {p->Player, std::to_string(wait)});
    Out().Chat(true, texts, false);
    // c. Only time while the tournament plays counts.
    int64_t waited = 0;
    while (waited < static_cast<int64_t>(wait) * 1000) {
      const TTrnyStatus st = t.GameStatus();
      if (st == tsClosing || st == tsClosed || StopRequested() ||
          !p->Button.empty())
        break;
      if (st == tsPaused) {
        SendLevelTimer(tableID_, kT, level_, t.TourneyLevelTimer(), true);
        while (t.GameStatus() == tsPaused && !StopRequested()) {
          ServeQueues();
          if (OnRebuyOffer)
            OnRebuyOffer(*p);
          WaitStep();
        }
        SendLevelTimer(tableID_, kT, level_, t.TourneyLevelTimer(), false);
        continue;
      }
      const int64_t before = Clock().NowMs();
      while (SeatQueuedPlayer()) {
      }
      while (!QueueEmpty())
        ProcessPacket();
      if (OnRebuyOffer)
        OnRebuyOffer(*p);
      if (!p->Button.empty())
        break;
      WaitStep();
      waited += std::max<int64_t>(Clock().NowMs() - before, 0);
    }
    // d.
    SendClear(p->Player, tableID_, kT);
    hand_.Turn = 0;
    SetTablePacket();
    SendHotSeat(tableID_, kT, 0);
    // e.
    const std::string button = p->Button;
    if (button.find("Rebuy") != std::string::npos) {
      p->Cards.fill(0);
      p->Rebuy = "Yes";
      rebuysPending_.store(true, std::memory_order_release);
      ExecuteRebuys();
      if (p->Chips > 0 && button == "Double Rebuy") {
        p->Rebuy = "Yes";
        rebuysPending_.store(true, std::memory_order_release);
        ExecuteRebuys();
      }
    }
    // f.
    p->Button.clear();
  }
}

void TTourneyTableImpl::ProcessButtonClick(std::string_view Player,
                                           std::string_view Button,
                                           std::string_view Amount) {
  TTourneyPlayer *p = FindSeat(Player);
  if (!p)
    return;
  // Any button shows the player is present (the flag is published under
  // the tournament's lock: its player list reads it).
  if (p->NoShow) {
    TWriteGuard g(tourney_.TrnyLock());
    p->NoShow = false;
  }
  if (Button == "Ready") {
    // Back from sitting out; a player without chips stays out.
    if (p->Chips <= 0)
      return;
    {
      TWriteGuard g(tourney_.TrnyLock());  // the player list reads his time away under it
      p->SitoutStart = TDateTime{};
    }
    p->SitoutNextHand = false;
    p->Action = paNone;
    SendSitOut(p->Player, tableID_, kT, true);
    SetTablePacket();
    SendTable(tableID_, kT, false);  // the others see him back
    return;
  }
  p->Button = Button;
  if (Button == "Fold" || Button == "Show") {
    p->Amount = 0;
    p->ShowMask = Amount;
    return;
  }
  // Amounts arrive as money of whole units; the seat bets whole chips.
  // A Call or Check comes with no amount: it reads as the default, 0.
  const TMoney a = Amount.empty() ? 0 : TextToCurr(Amount, 0);
  p->Amount = a > 0 ? a / kMoneyUnit : 0;
}

// ---- The end-break vote
// ---------------------------------------------------------------

void TTourneyTableImpl::ProcessEndBreak(const std::string &Player,
                                        const std::string &Checked) {
  if (TTourneyPlayer *p = FindSeat(Player))
    p->EndBreak = YesNoToBool(Checked, false);
  EndBreakUpdate();
}

void TTourneyTableImpl::ClearEndBreak() {
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer *p = SeatPlayer(s))
      p->EndBreak = false;
}

void TTourneyTableImpl::EndBreakUpdate() {
  TTournament &t = tourney_;
  const int remaining = t.PlayersRemaining();
  const int perTable = t.SeatsPerTable();
  TLangTexts captions;
  if (OnBreak() && perTable >= remaining) {
    int votes = 0;
    for (int s = 1; s <= seats_; ++s)
      if (TTourneyPlayer *p = SeatPlayer(s); p && p->EndBreak)
        ++votes;
    LangFillArray(captions, lkTableCaptionEndBreak,
                  {std::to_string(votes), std::to_string(remaining)});
    if (votes == remaining) {
      TLangTexts texts;
      LangFillArray(texts, lkDealerEndBreak, {});
      Out().Chat(false, texts, false);
      t.SetEndBreakEarly(true);
    }
  } else {
    ClearEndBreak();
  }
  SendEndBreak(tableID_, kT, captions);
}

// ---- The ICM chop at the table
// ------------------------------------------------------------

void TTourneyTableImpl::ProcessICMChop(const std::string &Player,
                                       const std::string &Checked) {
  if (TTourneyPlayer *p = FindSeat(Player))
    p->ICMChop = YesNoToBool(Checked, false);
  ICMChopUpdateNow();
}

void TTourneyTableImpl::ProcessICMChopSelect(const std::string &Player,
                                             const std::string &Select) {
  if (TTourneyPlayer *p = FindSeat(Player))
    p->ICMResponse = Select;
}

void TTourneyTableImpl::ICMChopUpdateNow() {
  const bool open = tourney_.ICMChopOK();
  int count = 0, votes = 0;
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer *p = SeatPlayer(s);
    if (p && !open)
      p->ICMChop = false;
    if (p)
      ++count;
    if (p && p->ICMChop)
      ++votes;
  }
  SetTablePacket();
  // The seats' votes go to the table's watchers alone (before every hand):
  // with nobody watching, nothing is built.
  if (!Watched())
    return;
  TStringList entries;
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer *p = SeatPlayer(s);
    entries.Add(p && p->ICMChop ? "Yes" : "No");
  }
  TLangTexts captions;
  if (open)
    LangFillArray(captions, lkTableCaptionChop,
                  {std::to_string(votes), std::to_string(count)});
  SendICMChop(tableID_, kT, ListToJSONArray(entries, true), captions);
}

bool TTourneyTableImpl::AllWantChop() const {
  int n = 0;
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer *p = SeatPlayer(s)) {
      if (!p->ICMChop)
        return false;
      ++n;
    }
  return n > 0;
}

void TTourneyTableImpl::HideICMChop(const std::vector<TTourneyPlayer *> &List) {
  TStringList pk;
  PacketAddText(pk, "Command", "ICMChopCalc");
  PacketAddText(pk, "Table", tableID_);
  PacketAddText(pk, "Type", kT);
  PacketAddText(pk, "Show", "No");
  const std::string text = pk.Text();
  for (TTourneyPlayer *p : List)
    SendPlayerPacket(p->Player, text);
}

void TTourneyTableImpl::ICMChopVote() {
  TTournament &t = tourney_;
  // The vote runs only where every remaining player sits: a chop of places
  // 1..n among part of the field would pay places other tables still play for.
  std::vector<TTourneyPlayer *> list;
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer *p = SeatPlayer(s))
      list.push_back(p);
  if (static_cast<int>(list.size()) != t.PlayersRemaining())
    return;
  // 2.
  std::vector<TTourneyPlayer *> sorted = list;
  if (!t.ICMChopCalc(tableID_, sorted))
    return;
  // 3. Only a playing tournament is paused (a stop's tsClosing stays).
  const bool paused = t.CompareSetGameStatus(tsPlaying, tsPaused);
  SendLevelTimer(tableID_, kT, level_, t.TourneyLevelTimer(), true);
  TLangTexts pause;
  LangFillArray(pause, lkDealerChopPause, {});
  Out().Chat(false, pause, false);
  // 4.
  const int64_t limit =
      static_cast<int64_t>(std::clamp(Setting::ChopSeconds.iValue(), 10, 60)) *
      1000;
  const int64_t start = Clock().NowMs();
  for (;;) {
    while (!QueueEmpty())
      ProcessPacket();
    if (OnChopVoteStep)
      OnChopVoteStep();
    int accepted = 0, declined = 0;
    for (TTourneyPlayer *p : list) {
      accepted += p->ICMResponse == "Accept";
      declined += p->ICMResponse == "Decline";
    }
    if (accepted == static_cast<int>(list.size()))
      t.SetICMChopAccepted(true);
    if (accepted + declined == static_cast<int>(list.size()))
      break;
    if (Clock().NowMs() - start >= limit || StopRequested())
      break;
    const TTrnyStatus st = t.GameStatus();
    if (st == tsClosing || st == tsClosed)
      break;
    for (int i = 0; i < 10 && !StopRequested(); ++i)
      WaitStep();
  }
  // 5.
  TLangTexts line;
  if (t.ICMChopAccepted()) {
    LangFillArray(line, lkDealerChopAccepted, {});
    LogLine(line);
  } else {
    HideICMChop(list);
    LangFillArray(line, lkDealerChopDeclined, {});
  }
  Out().Chat(false, line, false);
  // 6.
  if (paused)
    t.CompareSetGameStatus(tsPaused, tsPlaying);
  SendLevelTimer(tableID_, kT, level_, t.TourneyLevelTimer(), false);
}

bool TTourneyTableImpl::ChopBeforeHand() {
  ICMChopUpdateNow();
  if (!tourney_.ICMChopOK() || !AllWantChop())
    return false;
  ICMChopVote();
  if (!tourney_.ICMChopAccepted())
    return false;
  FinishByChop();
  SendHistory(hand_.HHList);
  for (auto &l : hand_.HHList)
    l.clear();
  return true;
}
