// Loading, applying and storing the tournament property table.
#include "server/tournaments/tourney_settings.h"

#include <charconv>

#include "server/core/game_types.h"
#include "server/core/money.h"
#include "server/tournaments/tournament.h"
#include "server/core/store.h"
#include "server/tournaments/tournaments_db.h"
#include "shared/json_text.h"

namespace {

// LoadFrom writes flags in this form, and ReadYesNo reads them back whatever their case.
std::string YesNo(bool b) { return b ? "Yes" : "No"; }

// "yes"/"no" in any case; anything else the property's fallback.
bool ReadYesNo(const TTrnyProp& p, bool fallback) {
  // Lowers a copy, ASCII letters only, and leaves the property untouched. Nothing is trimmed, so
  // "YES" counts as yes while "yes " with a trailing space gives the fallback.
  std::string v = p.Value;
  for (char& c : v) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  if (v == "yes") return true;
  if (v == "no") return false;
  return fallback;
}

// Throws EConvertError where TrnyIntValue finds no whole number, an empty text included. SaveTo
// therefore calls it only before its first setter.
int32_t ReadInt(const TTrnyProp& p) {
  std::optional<int32_t> v = TrnyIntValue(p.Value);
  if (!v) throw EConvertError("'" + p.Value + "' is not a valid integer value");
  return *v;
}

std::string StatusText(const TTournament& t) {
  switch (t.GameStatus()) {
    case tsClosed:
      return "Offline";
    case tsClosing:
      return "Closing...";
    case tsRegistering:
      // During pre-registration the count is shown as "x" instead of a number, as in "Registered:
      // x of 50".
      return "Registered: " + (t.PreRegPeriod() ? std::string("x") : std::to_string(t.WaitCount())) + " of " +
             std::to_string(t.MaxEntrants());
    case tsStarting:
      return "Starting: " + std::to_string(t.Entrants());
    case tsPaused:
      return "Paused: " + std::to_string(t.PlayersRemaining()) + " of " + std::to_string(t.Entrants());
    case tsSync:
    case tsBreak:
      // A sync or a break has no text of its own, so the status property is left empty for as long
      // as it lasts.
      return {};
    case tsPlaying:
      // A leading "*" marks the last run: 12 players left of 40 entrants reads "*Playing: 12 of
      // 40".
      return std::string(t.LastGame() ? "*" : "") + "Playing: " + std::to_string(t.PlayersRemaining()) + " of " +
             std::to_string(t.Entrants());
    case tsResetting:
      return "Resetting";
  }
  // Reached only by a status value outside the cases above. The switch has no default, so a
  // compiler that checks enum switches can point out a newly added status.
  return {};
}

}  // namespace

// Strict decimal parse: the whole text must be one number that fits 32 bits. "12" gives 12, while
// "12a", " 12" and "2147483648" give nullopt.
std::optional<int32_t> TrnyIntValue(std::string_view Text) {
  int32_t v = 0;
  const char* b = Text.data();
  const char* e = Text.data() + Text.size();
  // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over here. A
  // lone "+" then leaves b equal to e and is turned down below.
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  // The pointer check catches trailing characters, since from_chars reports success once it has
  // read the leading digits. A value out of range comes back through ec.
  if (b == e || r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

// Fills every property with text in the form SaveTo parses: flags through YesNo, integers through
// to_string, money through CurrToText. A setting added here needs its counterpart in SaveTo, or
// edits to it never reach the tournament.
void TTrnySettings::LoadFrom(const TTournament& T) {
  // One hold of the read lock for a consistent picture; the readers below
  // take it again (re-entrant).
  TReadGuard g(T.TrnyLock());
  GameID.Value = T.GameID();
  Creator.Value = T.Creator();
  Description.Value = T.Description();
  AutoStart.Value = YesNo(T.AutoStart());
  GameType.Value = T.GameType();
  MixedList.Value = T.MixedList();
  Shootout.Value = YesNo(T.Shootout());
  Password.Value = T.Password();
  PrivateGame.Value = YesNo(T.PrivateGame());
  PermVisible.Value = T.PermVisible();
  PermRegister.Value = T.PermRegister();
  PermUnregister.Value = T.PermUnregister();
  PermObserve.Value = T.PermObserve();
  PermPlayerChat.Value = T.PermPlayerChat();
  PermObserverChat.Value = T.PermObserverChat();
  SuspendChatAllIn.Value = YesNo(T.SuspendChatAllIn());
  Seats.Value = std::to_string(T.SeatsPerTable());
  MaxEntrants.Value = std::to_string(T.MaxEntrants());
  StartFull.Value = YesNo(T.StartFull());
  // The property StartNow carries the tournament's StartMin; SaveTo maps it back the same way.
  StartNow.Value = std::to_string(T.StartMin());
  StartCode.Value = std::to_string(T.StartCode());
  StartTime.Value = T.StartTime();
  StartTimeHold.Value = std::to_string(T.StartTimeHold());
  RegMinutes.Value = std::to_string(T.RegMinutes());
  LateRegMinutes.Value = std::to_string(T.LateRegMinutes());
  LatePenalty.Value = std::to_string(T.LatePenalty());
  MinPlayers.Value = std::to_string(T.MinPlayers());
  RecurMinutes.Value = std::to_string(T.RecurMinutes());
  ResetSeconds.Value = std::to_string(T.ResetSeconds());
  MaxRuns.Value = std::to_string(T.MaxRuns());
  NoShowMinutes.Value = std::to_string(T.NoShowMinutes());
  PrimaryCurrency.Value = YesNo(T.PrimaryCurrency());
  BuyIn.Value = CurrToText(T.BuyIn());
  Bounty.Value = CurrToText(T.Bounty());
  PKOBounty.Value = YesNo(T.PKOBounty());
  EntryFee.Value = CurrToText(T.EntryFee());
  Ticket.Value = T.Ticket();
  TicketRequired.Value = YesNo(T.TicketRequired());
  TicketFunded.Value = YesNo(T.TicketFunded());
  PrizeBonus.Value = CurrToText(T.PrizeBonus());
  MultiplyBonus.Value = T.MultiplyBonus();
  StartingChips.Value = std::to_string(T.StartingChips());
  BonusTicket.Value = T.BonusTicket();
  AddOnChips.Value = std::to_string(T.AddOnChips());
  TurnClock.Value = std::to_string(T.TurnClock());
  TurnWarning.Value = std::to_string(T.TurnWarning());
  BankClock.Value = std::to_string(T.BankClock());
  BankSync.Value = YesNo(T.BankSync());
  BankReset.Value = std::to_string(T.BankReset());
  DisconBank.Value = std::to_string(T.DisconBank());
  LevelDuration.Value = std::to_string(T.LevelDuration());
  RebuyLevels.Value = std::to_string(T.RebuyLevels());
  RebuyThreshold.Value = std::to_string(T.RebuyThreshold());
  MaxRebuys.Value = std::to_string(T.MaxRebuys());
  RebuyCost.Value = CurrToText(T.RebuyCost());
  RebuyFee.Value = CurrToText(T.RebuyFee());
  MaxReentries.Value = std::to_string(T.MaxReentries());
  CanResign.Value = YesNo(T.CanResign());
  BreakTime.Value = std::to_string(T.BreakTime());
  BreakInterval.Value = std::to_string(T.BreakInterval());
  BreakSync.Value = YesNo(T.BreakSync());
  AutoChop.Value = T.AutoChop();
  PlayerChopMax.Value = std::to_string(T.PlayerChopMax());
  BringInPercent.Value = std::to_string(T.BringInPercent());
  Blinds.Value = T.Blinds();
  Payout.Value = T.Payout();
  PayoutFractions.Value = YesNo(T.PayoutFractions());
  PayoutTickets.Value = T.PayoutTickets();
  UnregLogout.Value = YesNo(T.UnregLogout());
  TableGraphic.Value = T.TableGraphic();
  TableGraphicFinal.Value = T.TableGraphicFinal();
  TableColorOn.Value = T.TableColorOn();
  TableColorOff.Value = T.TableColorOff();
  Note.Value = T.Note();
  // Derived from the run's state and one-way: SaveTo has no line for it, so changing this text
  // doesn't change the tournament.
  Status.Value = StatusText(T);
}

// Works in three steps: parse the integers, filter the game rotation, then take the write lock and
// set everything. A ReadInt failure leaves by exception before the lock is taken.
void TTrnySettings::SaveTo(TTournament& T) const {
  // Every conversion first: a bad integer must not leave a live tournament
  // half changed.
  const int32_t seats = ReadInt(Seats), maxEntrants = ReadInt(MaxEntrants), startMin = ReadInt(StartNow),
                startCode = ReadInt(StartCode), startHold = ReadInt(StartTimeHold), regMin = ReadInt(RegMinutes),
                lateReg = ReadInt(LateRegMinutes), latePen = ReadInt(LatePenalty), minPlayers = ReadInt(MinPlayers),
                recur = ReadInt(RecurMinutes), resetSec = ReadInt(ResetSeconds), maxRuns = ReadInt(MaxRuns),
                noShow = ReadInt(NoShowMinutes), chips = ReadInt(StartingChips), addOn = ReadInt(AddOnChips),
                turnClock = ReadInt(TurnClock), turnWarn = ReadInt(TurnWarning), bank = ReadInt(BankClock),
                bankReset = ReadInt(BankReset), disBank = ReadInt(DisconBank), levelDur = ReadInt(LevelDuration),
                rebuyLev = ReadInt(RebuyLevels), threshold = ReadInt(RebuyThreshold), maxRebuys = ReadInt(MaxRebuys),
                maxReentries = ReadInt(MaxReentries), breakTime = ReadInt(BreakTime),
                breakInt = ReadInt(BreakInterval), chopMax = ReadInt(PlayerChopMax),
                bringIn = ReadInt(BringInPercent);
  // The rotation leaves out cap-limit games: a tournament has no cap setting.
  std::string mixed;
  {
    std::string normal = NormalizeGameList(MixedList.Value);
    // A view into normal, which must stay alive and unchanged until the loop ends.
    std::string_view rest = normal;
    while (!rest.empty()) {
      // With "A, B, C" where B has a cap limit, the first pass finds the separator at 1, keeps "A"
      // and drops three characters. "B" is then skipped, "C" is the last item, and mixed ends as
      // "A, C".
      size_t at = rest.find(", ");
      // For the last item at is npos, and substr then takes all that remains.
      std::string item(rest.substr(0, at));
      if (!HasCapLimitGame(item)) {
        // The separator depends on what has been kept, not on the position in the list, so a
        // skipped first game leaves no leading ", ". If every game is skipped, mixed stays empty.
        if (!mixed.empty()) mixed += ", ";
        mixed += item;
      }
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 2);
    }
  }

  // Held until the last setter, so a thread under the read lock, LoadFrom included, sees either
  // the old settings or the new ones and no mixture.
  TWriteGuard g(T.TrnyLock());
  T.SetGameID(GameID.Value);
  T.SetCreator(Creator.Value);
  T.SetDescription(Description.Value);
  // The second argument is what an unreadable flag becomes. It is yes for AutoStart, StartFull,
  // PrimaryCurrency, BankSync and PayoutFractions, and no for the other flags. A bad flag
  // therefore doesn't stop the save, unlike a bad integer.
  T.SetAutoStart(ReadYesNo(AutoStart, true));
  T.SetGameType(GameType.Value);
  // Only the tournament gets the filtered list. MixedList.Value keeps its text, and SettingsJSON
  // writes that text as it stands.
  T.SetMixedList(mixed);
  T.SetShootout(ReadYesNo(Shootout, false));
  T.SetPassword(Password.Value);
  T.SetPrivateGame(ReadYesNo(PrivateGame, false));
  T.SetPermVisible(PermVisible.Value);
  T.SetPermRegister(PermRegister.Value);
  T.SetPermUnregister(PermUnregister.Value);
  T.SetPermObserve(PermObserve.Value);
  T.SetPermPlayerChat(PermPlayerChat.Value);
  T.SetPermObserverChat(PermObserverChat.Value);
  T.SetSuspendChatAllIn(ReadYesNo(SuspendChatAllIn, false));
  T.SetSeatsPerTable(seats);
  T.SetMaxEntrants(maxEntrants);
  T.SetStartFull(ReadYesNo(StartFull, true));
  T.SetStartMin(startMin);
  T.SetStartCode(startCode);
  T.SetStartTime(StartTime.Value);
  T.SetStartTimeHold(startHold);
  T.SetRegMinutes(regMin);
  T.SetLateRegMinutes(lateReg);
  T.SetLatePenalty(latePen);
  T.SetMinPlayers(minPlayers);
  T.SetRecurMinutes(recur);
  T.SetResetSeconds(resetSec);
  T.SetMaxRuns(maxRuns);
  T.SetNoShowMinutes(noShow);
  T.SetPrimaryCurrency(ReadYesNo(PrimaryCurrency, true));
  T.SetBuyIn(TextToCurr(BuyIn.Value, 0));
  T.SetBounty(TextToCurr(Bounty.Value, 0));
  T.SetPKOBounty(ReadYesNo(PKOBounty, false));
  T.SetEntryFee(TextToCurr(EntryFee.Value, 0));
  T.SetTicket(Ticket.Value);
  T.SetTicketRequired(ReadYesNo(TicketRequired, false));
  T.SetTicketFunded(ReadYesNo(TicketFunded, false));
  T.SetPrizeBonus(TextToCurr(PrizeBonus.Value, 0));
  T.SetMultiplyBonus(MultiplyBonus.Value);
  T.SetStartingChips(chips);
  T.SetBonusTicket(BonusTicket.Value);
  T.SetAddOnChips(addOn);
  T.SetTurnClock(turnClock);
  T.SetTurnWarning(turnWarn);
  T.SetBankClock(bank);
  T.SetBankSync(ReadYesNo(BankSync, true));
  T.SetBankReset(bankReset);
  T.SetDisconBank(disBank);
  // The tournament takes the level length unsigned, while ReadInt answers a signed value, hence
  // the cast.
  T.SetLevelDuration(static_cast<uint32_t>(levelDur));
  T.SetRebuyLevels(rebuyLev);
  T.SetRebuyThreshold(threshold);
  T.SetMaxRebuys(maxRebuys);
  T.SetRebuyCost(TextToCurr(RebuyCost.Value, 0));
  T.SetRebuyFee(TextToCurr(RebuyFee.Value, 0));
  T.SetMaxReentries(maxReentries);
  T.SetCanResign(ReadYesNo(CanResign, false));
  T.SetBreakTime(breakTime);
  T.SetBreakInterval(breakInt);
  T.SetBreakSync(ReadYesNo(BreakSync, false));
  T.SetAutoChop(AutoChop.Value);
  T.SetPlayerChopMax(chopMax);
  T.SetBringInPercent(bringIn);
  T.SetBlinds(Blinds.Value);
  T.SetPayout(Payout.Value);
  T.SetPayoutFractions(ReadYesNo(PayoutFractions, true));
  T.SetPayoutTickets(PayoutTickets.Value);
  T.SetUnregLogout(ReadYesNo(UnregLogout, false));
  T.SetTableGraphic(TableGraphic.Value);
  T.SetTableGraphicFinal(TableGraphicFinal.Value);
  T.SetTableColorOn(TableColorOn.Value);
  T.SetTableColorOff(TableColorOff.Value);
  T.SetNote(Note.Value);
}

// Builds one flat object in PropertyList order. Each value goes out as the property's text,
// numbers and flags included, so a reader has to convert them again.
std::string TTrnySettings::SettingsJSON() const {
  std::string s = "{";
  for (size_t i = 0; i < PropertyList.Count(); ++i) {
    if (i) s += ",";
    // No quotes are added around names or values in this loop; the output is valid JSON only
    // because AppendJSONEscape supplies them.
    AppendJSONEscape(s, PropertyList.Names(i));
    s += ":";
    AppendJSONEscape(s, PropertyList.Objects(i)->Value);
  }
  return s + "}";
}

// An empty answer from WriteGameRow counts as success, and any other answer is reduced to false.
// What is stored is this object's texts, not the live tournament, so call LoadFrom first when the
// tournament's current settings are wanted.
bool TTrnySettings::SaveToDB() const { return WriteGameRow(TournamentsStore(), GameID.Value, SettingsJSON()).empty(); }
