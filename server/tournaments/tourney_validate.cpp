// The tournament property table's validation: 96 rules in a fixed order, the
// first that fails answering its message, plus the checks that keep a bad
// definition from creating chips or overrunning the payout table.
#include <filesystem>
#include <optional>

#include "server/core/game_types.h"
#include "server/core/money.h"
#include "server/core/time_text.h"
#include "server/core/token_text.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/text_case.h"

namespace {

// Rule 38 compares the start time with this exact text, so the spelling here must match the text a
// definition uses for having no start time.
constexpr std::string_view kNoStartTime = "0000-00-00 00:00";
// The money limits are compared with TMoney amounts, which count fractions of a unit, so the
// billion has to be scaled by WholeMoney first.
constexpr TMoney kBillion = WholeMoney(1000000000);

// Read as SaveTo reads it, so whatever passes here applies without a throw.
std::optional<int64_t> ParseInt(std::string_view s) {
  // The value has to fit 32 bits but is handed on as 64. The rules multiply what they read, and
  // the late penalty product can reach 100000 x 999999, about 10^11, which a 32-bit integer cannot
  // hold.
  std::optional<int32_t> v = TrnyIntValue(s);
  return v ? std::optional<int64_t>(*v) : std::nullopt;
}

// The fallback must lie outside the range the property's rule accepts, otherwise unreadable text
// would pass as a legal number.
int64_t IntOr(const TTrnyProp& p, int64_t fallback) { return ParseInt(p.Value).value_or(fallback); }

// Matches without regard to case. Any other text, blank included, takes the caller's fallback, so
// the caller decides what a misspelt value means.
bool YesNoOr(const TTrnyProp& p, bool fallback) {
  std::string v = LowerCase(p.Value);
  if (v == "yes") return true;
  if (v == "no") return false;
  return fallback;
}

// Items of `text` split at `delim`.
std::vector<std::string_view> Split(std::string_view text, std::string_view delim) {
  // The result has at least one item: empty text gives one empty item, and "a,,b" gives three with
  // an empty one in the middle. The items are views into `text`, which must outlive them. `delim`
  // must not be empty, or the loop would never advance.
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = text.find(delim);
    // Taken before the end test, so the piece after the last delimiter is kept too; with no
    // delimiter left, substr up to npos is the whole remainder.
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + delim.size());
  }
  return out;
}

// The ante test: every level's ante (the text after the second "/", or after
// the first when there is no second) reads as a non-zero integer.
bool AntesAllNonZero(std::string_view blinds) {
  if (TrimView(blinds).empty()) return false;
  for (std::string_view level : Split(blinds, ",")) {
    size_t first = level.find('/');
    // For "10/20/5" the rest is "20/5" and the ante "5". For "0/5" the rest is "5", which has no
    // second slash and is itself the ante. A level with no slash leaves an empty ante.
    std::string_view rest = first == std::string_view::npos ? std::string_view{} : level.substr(first + 1);
    size_t second = rest.find('/');
    std::string_view ante = second == std::string_view::npos ? rest : rest.substr(second + 1);
    // Text that does not read as a number counts as 0, so a missing or garbled ante fails the
    // whole schedule just as a written 0 does.
    if (ParseInt(TrimView(ante)).value_or(0) == 0) return false;
  }
  return true;
}

// "Invalid Small Blind" / "Invalid Big Blind" / "Invalid Ante" for the first
// level part that reads as a negative number, else "".
std::string NegativeBlindError(std::string_view blinds) {
  // Indexed by the part's position within a level, so the order must stay small blind, big blind,
  // ante.
  static const char* kMsg[] = {"Invalid Small Blind", "Invalid Big Blind", "Invalid Ante"};
  for (std::string_view level : Split(blinds, ",")) {
    auto parts = Split(level, "/");
    // Parts after the third have no message and are not looked at. In "10/-20/5" the part at index
    // 1 matches, which answers "Invalid Big Blind".
    for (size_t i = 0; i < parts.size() && i < 3; ++i) {
      std::string_view p = TrimView(parts[i]);
      if (!p.empty() && p[0] == '-') {
        // Any minus sign in front of digits is a negative blind, however large.
        bool digits = p.size() > 1;
        // Scans the digits itself instead of calling ParseInt, because a number such as
        // -99999999999 does not fit 32 bits and could not come back as a negative value. A lone
        // "-" has no digits and is not reported here.
        for (size_t k = 1; k < p.size(); ++k)
          if (p[k] < '0' || p[k] > '9') digits = false;
        if (digits) return kMsg[i];
      }
    }
  }
  return {};
}

// The most places any range of the payout text pays.
int64_t MostPayoutPlaces(std::string_view payout) {
  int64_t most = 0;
  for (std::string_view range : Split(payout, "|")) {
    // The first item of a range is not a place, so counting starts at index 1. A range
    // "A,50,20,10x3" counts 1 + 1 + 3 = 5 places.
    auto items = Split(range, ",");
    int64_t places = 0;
    for (size_t i = 1; i < items.size(); ++i) {
      std::string_view item = TrimView(items[i]);
      if (item.empty()) continue;
      size_t x = item.find_first_of("xX");
      if (x == std::string_view::npos) {
        ++places;
      } else {
        auto n = ParseInt(TrimView(item.substr(x + 1)));
        // A repeat count that is unreadable, zero or negative still counts as one place, since the
        // item itself is there.
        places += n && *n > 0 ? *n : 1;
      }
      // Stops long after the limit of 1000 is passed but well before the sum could overflow: one
      // item adds at most a 32-bit value to a total of no more than a million.
      if (places > 1000000) break;
    }
    most = std::max(most, places);
  }
  return most;
}

bool HasControlChar(std::string_view s) {
  // Read as unsigned char so that the bytes of accented UTF-8 letters, 0x80 and up, do not turn
  // negative and fall below 0x20.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool FileExists(const std::string& path) {
  // With the error_code overload a missing or unreadable path answers false instead of throwing; a
  // directory also answers false.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Reads the values first, then returns the message of the first rule that fails, or an empty
// string when all pass. The order matters: later rules rely on ranges established by earlier ones,
// and the order decides which message is shown when several fail. Fallbacks are usually -1, but
// max rebuys uses -2 because -1 is legal there, and late penalty uses -999999 because small
// negative values are legal. `VStrict` only adds the checks that the graphic files exist.
std::string TTrnySettings::Validate(bool VStrict) const {
  // Values as read, with the fallbacks that make a non-number fail its rule.
  const int64_t seats = IntOr(Seats, -1), maxEntrants = IntOr(MaxEntrants, -1), startMin = IntOr(StartNow, -1),
                startCode = IntOr(StartCode, -1), startHold = IntOr(StartTimeHold, -1),
                lateReg = IntOr(LateRegMinutes, -1), latePen = IntOr(LatePenalty, -999999),
                minPlayers = IntOr(MinPlayers, -1), recur = IntOr(RecurMinutes, -1),
                resetSec = IntOr(ResetSeconds, -1), maxRuns = IntOr(MaxRuns, -1), noShow = IntOr(NoShowMinutes, -1),
                chips = IntOr(StartingChips, -1), addOn = IntOr(AddOnChips, -1), turnClock = IntOr(TurnClock, -1),
                turnWarn = IntOr(TurnWarning, -1), bank = IntOr(BankClock, -1), bankReset = IntOr(BankReset, -1),
                disBank = IntOr(DisconBank, -1), levelDur = IntOr(LevelDuration, -1),
                rebuyLev = IntOr(RebuyLevels, -1), threshold = IntOr(RebuyThreshold, -1),
                maxRebuys = IntOr(MaxRebuys, -2), maxReentries = IntOr(MaxReentries, -1),
                breakTime = IntOr(BreakTime, -1), breakInt = IntOr(BreakInterval, -1),
                chopMax = IntOr(PlayerChopMax, -1);
  const std::optional<int64_t> regMinutes = ParseInt(RegMinutes.Value);
  const int64_t regMin = regMinutes.value_or(-1);
  const std::optional<int64_t> bringInRead = ParseInt(BringInPercent.Value);
  const int64_t bringIn = bringInRead.value_or(-1);
  const TMoney buyIn = TextToCurr(BuyIn.Value, -kMoneyUnit), entryFee = TextToCurr(EntryFee.Value, -kMoneyUnit),
               bounty = TextToCurr(Bounty.Value, -kMoneyUnit), prizeBonus = TextToCurr(PrizeBonus.Value, -kMoneyUnit),
               rebuyCost = TextToCurr(RebuyCost.Value, -kMoneyUnit),
               rebuyFee = TextToCurr(RebuyFee.Value, -kMoneyUnit);
  // An unreadable switch counts as off, except payout fractions, which counts as on and so skips
  // the whole-units rule.
  const bool shootout = YesNoOr(Shootout, false), priv = YesNoOr(PrivateGame, false),
             ticketRequired = YesNoOr(TicketRequired, false), ticketFunded = YesNoOr(TicketFunded, false),
             pko = YesNoOr(PKOBounty, false), breakSync = YesNoOr(BreakSync, false),
             payoutFractions = YesNoOr(PayoutFractions, true);

  const std::string& game = GameType.Value;
  const bool mixedGame = game == "Mixed";
  const std::string mixed = NormalizeGameList(MixedList.Value);
  const std::string mixedLower = LowerCase(mixed);
  const int mixedCount = ListItemCount(mixed);
  // Names single games only. A Mixed game is not an ante game here, whatever its rotation holds,
  // so rule 1 does not apply to it.
  const bool anteGame = game == "Pot Limit 6+Hold'em" || game == "No Limit 6+Hold'em" ||
                        game == "Cap Limit 6+Hold'em" || game == "Limit Razz" || game == "Limit Stud" ||
                        game == "Limit Stud Hi-Lo";
  const std::string gameLower = LowerCase(game);
  // For a Mixed game the word is searched in the whole rotation, so one Omaha-6 game in it is
  // enough to hold the table to 7 seats. `word` must be lower case, as both texts searched are.
  auto family = [&](std::string_view word) {
    return mixedGame ? mixedLower.find(word) != std::string::npos : gameLower.find(word) != std::string::npos;
  };
  // Also true for a rotation with a single stud or razz game, which brings in both the 8-seat
  // limit and the bring-in range.
  const bool studGame = mixedGame ? (mixedLower.find("stud") != std::string::npos ||
                                     mixedLower.find("razz") != std::string::npos)
                                  : (game == "Limit Razz" || game == "Limit Stud" || game == "Limit Stud Hi-Lo");
  const bool omaha5 = family("omaha-5"), omaha6 = family("omaha-6"), courchevel = family("courchevel");
  const bool ticketBlank = TrimView(Ticket.Value).empty();
  const bool payoutTicketsBlank = TrimView(PayoutTickets.Value).empty();
  // Compared exactly, unlike the switches read by YesNoOr: anything other than "No" counts as Auto
  // Chop being on.
  const bool autoChop = AutoChop.Value != "No";
  const std::string& id = GameID.Value;

  // 1
  if (anteGame && !AntesAllNonZero(Blinds.Value)) return "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games";
  // A negative blind or ante would take chips out of nowhere at the table.
  if (std::string e = NegativeBlindError(Blinds.Value); !e.empty()) return e;
  // 2-5
  if (id != Trim(id)) return "Tournament name cannot have leading or trailing spaces";
  // A name made only of spaces has already failed the trim rule, so a plain empty test is enough.
  if (id.empty()) return "No tournament name specified";
  if (id == "*" || HasControlChar(id)) return "Invalid tournament name specified";
  // Counted in characters, not bytes, so a name with accented letters gets the same 40 as a plain
  // one.
  if (CodePointCount(id) > 40) return "Tournament name cannot exceed 40 characters in length";
  // 6-8
  if (Password.Value.empty() && priv) return "Private setting must be \"No\" if password is blank";
  if (!Password.Value.empty() && (!PermRegister.Value.empty() || !PermUnregister.Value.empty()))
    return "Register/unregister permissions must be blank if password is set";
  if (!PermObserve.Value.empty() && PermRegister.Value.empty())
    return "Observe permission must be blank if register permission is blank";
  // 9-16
  if (!ValidToken(PermVisible.Value, true)) return "Invalid visible permission";
  if (!ValidToken(PermRegister.Value, true)) return "Invalid register permission";
  if (!ValidToken(PermUnregister.Value, true)) return "Invalid unregister permission";
  if (!ValidToken(PermObserve.Value, true)) return "Invalid observe permission";
  if (!ValidToken(PermPlayerChat.Value, true)) return "Invalid chat permission";
  if (!ValidToken(PermObserverChat.Value, true)) return "Invalid chat permission";
  if (!ValidToken(Ticket.Value, false)) return "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (!ValidToken(BonusTicket.Value, false))
    return "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)";
  // 17-21
  if (shootout && !BonusTicket.Value.empty()) return "Bonus ticket not allowed in shootout tournament";
  if (ticketBlank && ticketRequired) return "Ticket Required must be No when Ticket is blank";
  if (ticketBlank && ticketFunded) return "Ticket Funded must be No when Ticket is blank";
  if (CodePointCount(Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (CodePointCount(Note.Value) > 500) return "Note cannot exceed 500 characters";
  // 22-24
  if (mixedGame && mixedCount < 2) return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  if (!mixedGame && mixedCount > 0) return "Mixed property must be blank when Game type is not set to Mixed";
  {
    // "Mixed" need not be in the list of game names; any other type must equal an entry exactly.
    bool known = mixedGame;
    for (const auto& g : TrnyGameNames())
      if (g == game) known = true;
    // A tournament has no cap setting, so no rotation may name a cap-limit game.
    if (!known || (mixedGame && HasCapLimitGame(mixed))) return "Invalid Game Type specified";
  }
  // 25-33
  if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
  // The seat rule just above guarantees at least 2, so this cannot divide by zero. An unreadable
  // entrant count, -1, leaves a remainder of -1 and fails here.
  if (maxEntrants % seats != 0) return "Max entrants must be a multiple of the seats per table setting";
  // With 9 seats a shootout needs at least 18 entrants, which is two full tables; the next rule
  // caps the same table size at 900.
  if (shootout && maxEntrants < 2 * seats)
    return "Max entrants cannot be less than twice the seats per table setting for shootout format";
  if (maxEntrants > 100 * seats) return "Max entrants cannot exceed 100 times seats per table setting";
  if (studGame && seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
  if (omaha5 && seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (omaha6 && seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (courchevel && seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
  if (startMin < 0 || startMin > seats) return "The Start Now count cannot exceed the Seat count";
  // 34-45
  if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";
  if (!ValidDateTimeText(StartTime.Value)) return "Start time must in the form: YYYY-MM-DD HH:MM";
  if (startHold < 0 || startHold > 15) return "Start time hold must be a number from 0 to 15";
  // A non-integer period must fail here (its fallback -1 would be valid).
  if (!regMinutes || regMin < -1 || regMin > 999999) return "Registration period must be from -1 to 999999 minutes";
  if (regMin != 0 && StartTime.Value == kNoStartTime)
    return "Registration period must be 0 when Start time is 0000-00-00 00:00";
  if (lateReg < 0 || lateReg > 999999) return "Late registration must be from 0 to 999999 minutes";
  // This also shuts out re-entries and a late penalty in shootouts, since both are refused further
  // down when late registration is 0.
  if (lateReg > 0 && shootout) return "Late registration must be 0 for shootout tournaments";
  if (minPlayers < 2 || minPlayers > 1000) return "Min Players must be a number from 2 to 1000";
  if (recur < 0 || recur > 999999) return "Recur minutes must be a number from 0 to 999999";
  if (resetSec < 10 || resetSec > 999999) return "Reset seconds must be a number from 10 to 999999";
  if (maxRuns < 0 || maxRuns > 999999) return "Maximum runs must be a number from 0 to 999999";
  if (noShow < 0 || noShow > 999999) return "No-show minutes must be a number from 0 to 999999";
  // 46-54
  if (rebuyLev < 0 || rebuyLev > 1000) return "Rebuy levels must be a number from 0 to 1000";
  // Together with the max rebuys rule below and the add-on rule further down, this keeps one
  // invariant: rebuy levels are above 0 exactly when rebuys or add-ons are offered.
  if (rebuyLev > 0 && maxRebuys == 0 && addOn == 0) return "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0";
  if (rebuyLev > 0 && shootout) return "Rebuy levels must be 0 for shootout tournaments";
  if (threshold < 0 || threshold > 999999) return "Rebuy threshold must be a number from 0 to 999999";
  if (maxRebuys < -1 || maxRebuys > 999999) return "Max rebuys must be a number from -1 to 999999";
  if (maxRebuys != 0 && rebuyLev == 0) return "Max rebuys must be 0 if Rebuy levels is 0";
  if (maxReentries < 0 || maxReentries > 100) return "Max re-entries must be a number from 0 to 100";
  // Tested against 0 rather than as greater than 0, because max rebuys of -1 also enables rebuys.
  if (maxReentries > 0 && maxRebuys != 0) return "Max re-entries must be 0 when rebuys are enabled";
  if (maxReentries > 0 && lateReg == 0) return "Max re-entries must be 0 when Late Registration is 0";
  // 55-69
  if (buyIn < 0) return "Buy-in value cannot be less than 0";
  if (buyIn > kBillion) return "Buy-in value cannot exceed 1 billion";
  if (entryFee < 0) return "Entry fee cannot be less than 0";
  if (entryFee > kBillion) return "Entry fee value cannot exceed 1 billion";
  if (bounty < 0) return "Bounty cannot be less than 0";
  if (bounty > buyIn) return "Bounty cannot exceed the Buy-in value";
  if (bounty > 0 && maxRebuys != 0) return "Bounty must be 0 in a rebuy tournament";
  // Where a ticket is named, a bounty needs Ticket Required or Ticket Funded set to yes; with no
  // ticket named this rule does not apply.
  if (bounty > 0 && !ticketBlank && !ticketRequired && !ticketFunded)
    return "Bounty must be 0 when tickets are not required and not funded";
  if (prizeBonus < 0) return "Prize bonus cannot be less than 0";
  if (prizeBonus > kBillion) return "Prize bonus cannot exceed 1 billion";
  if (rebuyCost < 0) return "Rebuy cost value cannot be less than 0";
  if (rebuyCost > kBillion) return "Rebuy cost value cannot exceed 1 billion";
  if (rebuyFee < 0) return "Rebuy fee cannot be less than 0";
  if (rebuyFee > kBillion) return "Rebuy fee value cannot exceed 1 billion";
  // True when the amount is not a whole number of units: at 10000 to the unit, 12.50 is 125000 and
  // leaves 5000.
  auto fraction = [](TMoney m) { return m % kMoneyUnit != 0; };
  if (!payoutFractions && (fraction(buyIn) || fraction(entryFee) || fraction(rebuyCost) || fraction(rebuyFee) ||
                           fraction(prizeBonus)))
    return "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, or Prize bonus "
           "have fractional values";
  // 70-71
  if (studGame && bringIn < 1) return "Bring-in percent must be greater than 0";
  if (studGame && bringIn >= 100) return "Bring-in percent must be less than 100";
  // A non-integer percent would fail SaveTo, whatever the game.
  if (!bringInRead) return "Bring-in percent must be greater than 0";
  // 72-78
  if (chips < 10 || chips > 100000) return "Starting Chips must be from 10 to 100000";
  // Catches the fallback of an unreadable penalty, and bounds the product two rules below.
  // Positive values are limited by the starting chips instead.
  if (latePen < -100000) return "Late Penalty value is invalid";
  if (latePen != 0 && lateReg == 0) return "Late Penalty must be 0 when Late Registration is 0";
  if (latePen > 0 && latePen > chips / 2) return "Late penalty cannot exceed half of Starting Chips";
  // A negative penalty is weighed per minute over the whole late registration period. With 1500
  // chips the limit is 750: -10 over 60 minutes gives 600 and passes, over 80 minutes gives 800
  // and fails.
  if (latePen < 0 && -latePen * lateReg > chips / 2)
    return "Late penalty times Late registration cannot exceed half of Start Chips";
  if (addOn < 0 || addOn > 200000) return "Add-on Chips must be from 0 to 200000";
  if (addOn > 0 && rebuyLev == 0) return "Add-on Chips must be 0 if Rebuy Levels is 0";
  // 79-85
  if (turnClock < 10 || turnClock > 120) return "Turn Clock must be from 10 to 120 seconds";
  // With the next rule this leaves 5 up to one second less than the turn clock, so a 10 second
  // clock allows a warning of 5 to 9.
  if (turnWarn >= turnClock) return "Time Warning must less than the Turn Clock value";
  if (turnWarn < 5) return "Time Warning must be at least 5 seconds";
  if (bank < 0 || bank > 600) return "Time Bank must be from 0 to 600 seconds";
  if (disBank < 0 || disBank > 180) return "Disconnect Bank must be from 0 to 180 seconds";
  if (bankReset < 0 || bankReset > 999999) return "Time Bank Reset must be from 0 to 999999 hands";
  if (levelDur < 1 || levelDur > 1000) return "Level Duration must be from 1 to 1000 minutes";
  // 86-90
  if (chopMax < 0 || chopMax == 1) return "Invalid Player Chop Max value";
  // After this rule the value is either 0, which is off, or from 2 to the seat count.
  if (chopMax > seats) return "Player Chop Max cannot exceed Seats per Table";
  if (autoChop && chopMax != 0) return "Player Chop Max must be 0 when Auto Chop is enabled";
  if (!payoutTicketsBlank && (autoChop || chopMax != 0))
    return "Cannot have payout tickets when Auto Chop or Player Chop Max is enabled";
  if (chopMax != 0 && pko) return "Player Chop Max must be 0 when PKO Bounty is enabled";
  // 91-92
  if (VStrict) {
    // A blank path means no graphic was set and passes. These two rules depend on the disk as well
    // as the definition, so the same table can pass at one time and fail at another.
    std::string g = Trim(TableGraphic.Value);
    if (!g.empty() && !FileExists(g)) return "Table graphic file not found";
    std::string f = Trim(TableGraphicFinal.Value);
    if (!f.empty() && !FileExists(f)) return "Final table graphic file not found";
  }
  // 93-96
  if (breakTime < 0 || breakTime > 60) return "Break Time must be from 0 to 60 minutes";
  // The allowed range depends on Break Sync: 0 passes only with sync on, and 90 only with it off.
  // An unreadable interval, -1, fails both ways.
  if (breakSync && (breakInt < 0 || breakInt > 59)) return "Break Interval must be from 0 to 59 when Break Sync is true";
  if (!breakSync && (breakInt < 1 || breakInt > 1000))
    return "Break Interval must be from 1 to 1000 when Break Sync is false";
  // Each token is trimmed before its check, so a space after a comma does no harm.
  for (std::string_view item : Split(PayoutTickets.Value, ","))
    if (!ValidToken(TrimView(item), false))
      return "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)";
  // The prize table has 1000 places.
  if (MostPayoutPlaces(Payout.Value) > 1000) return "Payout structure cannot pay more than 1000 places";
  return {};
}
