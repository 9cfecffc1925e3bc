// The game-type catalogue and its predicates.
#include "server/core/game_types.h"

#include <array>

#include "server/core/language_table.h"
#include "shared/text_case.h"

namespace {

// Name is both the stored spelling and the text the predicates search, while Key only leads to the
// translated caption. Changing a Name therefore changes how games are matched, and changing a Key
// changes only what is displayed.
struct TGameTypeDef {
  std::string_view Name;
  TLangKey Key;
};

// An entry's position is its index, as GameTypeIndex answers it and GameTypeName takes it. The
// playable games fill 0 to 41, and NormalizeGameList stops at kPlayableGameTypeCount, so the two
// mixed forms must stay last or they would be let into a mixed list.
constexpr std::array<TGameTypeDef, kGameTypeCount> kGameTypes = {{
    {"Limit Hold'em", lkGameLimitHoldem},
    {"Pot Limit Hold'em", lkGamePotLimitHoldem},
    {"No Limit Hold'em", lkGameNoLimitHoldem},
    {"Cap Limit Hold'em", lkGameCapLimitHoldem},
    {"Pot Limit 6+Hold'em", lkGamePotLimitHoldem6},
    {"No Limit 6+Hold'em", lkGameNoLimitHoldem6},
    {"Cap Limit 6+Hold'em", lkGameCapLimitHoldem6},
    {"Limit Omaha", lkGameLimitOmaha},
    {"Pot Limit Omaha", lkGamePotLimitOmaha},
    {"No Limit Omaha", lkGameNoLimitOmaha},
    {"Cap Limit Omaha", lkGameCapLimitOmaha},
    {"Limit Omaha Hi-Lo", lkGameLimitOmahaHiLo},
    {"Pot Limit Omaha Hi-Lo", lkGamePotLimitOmahaHiLo},
    {"No Limit Omaha Hi-Lo", lkGameNoLimitOmahaHiLo},
    {"Cap Limit Omaha Hi-Lo", lkGameCapLimitOmahaHiLo},
    {"Limit Omaha-5", lkGameLimitOmaha5},
    {"Pot Limit Omaha-5", lkGamePotLimitOmaha5},
    {"No Limit Omaha-5", lkGameNoLimitOmaha5},
    {"Cap Limit Omaha-5", lkGameCapLimitOmaha5},
    {"Limit Omaha-5 Hi-Lo", lkGameLimitOmaha5HiLo},
    {"Pot Limit Omaha-5 Hi-Lo", lkGamePotLimitOmaha5HiLo},
    {"No Limit Omaha-5 Hi-Lo", lkGameNoLimitOmaha5HiLo},
    {"Cap Limit Omaha-5 Hi-Lo", lkGameCapLimitOmaha5HiLo},
    {"Limit Omaha-6", lkGameLimitOmaha6},
    {"Pot Limit Omaha-6", lkGamePotLimitOmaha6},
    {"No Limit Omaha-6", lkGameNoLimitOmaha6},
    {"Cap Limit Omaha-6", lkGameCapLimitOmaha6},
    {"Limit Omaha-6 Hi-Lo", lkGameLimitOmaha6HiLo},
    {"Pot Limit Omaha-6 Hi-Lo", lkGamePotLimitOmaha6HiLo},
    {"No Limit Omaha-6 Hi-Lo", lkGameNoLimitOmaha6HiLo},
    {"Cap Limit Omaha-6 Hi-Lo", lkGameCapLimitOmaha6HiLo},
    {"Limit Courchevel", lkGameLimitCourchevel},
    {"Pot Limit Courchevel", lkGamePotLimitCourchevel},
    {"No Limit Courchevel", lkGameNoLimitCourchevel},
    {"Cap Limit Courchevel", lkGameCapLimitCourchevel},
    {"Limit Courchevel Hi-Lo", lkGameLimitCourchevelHiLo},
    {"Pot Limit Courchevel Hi-Lo", lkGamePotLimitCourchevelHiLo},
    {"No Limit Courchevel Hi-Lo", lkGameNoLimitCourchevelHiLo},
    {"Cap Limit Courchevel Hi-Lo", lkGameCapLimitCourchevelHiLo},
    {"Limit Razz", lkGameLimitRazz},
    {"Limit Stud", lkGameLimitStud},
    {"Limit Stud Hi-Lo", lkGameLimitStudHiLo},
    {"Mixed", lkGameMixed},
    {"Mixed Choice", lkGameMixedChoice},
}};

// Captions of paAddOn .. paWait in enumeration order (paNone has none).
constexpr std::array<TLangKey, 18> kActionKeys = {
    lkPlayerActionAddOn, lkPlayerActionAllIn,
    lkPlayerActionAnte, lkPlayerActionBB, lkPlayerActionBet, lkPlayerActionBlind,
    lkPlayerActionBringIn, lkPlayerActionCall, lkPlayerActionCheck, lkPlayerActionFold,
    lkPlayerActionRaise, lkPlayerActionRebuy, lkPlayerActionReserved, lkPlayerActionSB,
    lkPlayerActionSBBB, lkPlayerActionSit, lkPlayerActionStraddle, lkPlayerActionWait};

// Only GameType is lowered, so part must be passed in lower case or it can never match.
bool Contains(std::string_view GameType, std::string_view part) {
  return LowerCase(GameType).find(part) != std::string::npos;
}

// "," + the list without spaces, in lower case: items then start after a comma.
std::string Squeezed(std::string_view GameList) {
  // The leading comma gives the first item the same mark as the later ones: "Pot Limit Omaha,
  // Limit Razz" becomes ",potlimitomaha,limitrazz". A search for ",limit" then finds an item that
  // starts with Limit and skips the one where Limit follows Pot.
  std::string s = ",";
  for (char c : LowerCase(GameList))
    if (c != ' ') s.push_back(c);
  return s;
}

// Calls fn once per comma-separated piece, empty pieces included: "A,,B" gives "A", "" and "B",
// and an empty list still gives one empty item. Callers have to cope with the empty ones.
template <typename Fn>
void ForEachItem(std::string_view list, Fn fn) {
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    // Without a further comma the length is npos, which makes substr take the rest of the list as
    // the last item.
    fn(TrimView(list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                    : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

}  // namespace

std::string_view GameTypeName(int Index) { return kGameTypes[static_cast<size_t>(Index)].Name; }
TLangKey GameTypeKey(int Index) { return kGameTypes[static_cast<size_t>(Index)].Key; }

// A linear scan that returns the first match; callers must test for -1 before they use the result
// as an index, since GameTypeName and GameTypeKey do no range check.
int GameTypeIndex(std::string_view GameType) {
  for (int i = 0; i < kGameTypeCount; ++i)
    if (SameText(kGameTypes[static_cast<size_t>(i)].Name, GameType)) return i;
  return -1;
}

std::string GameTypeText(std::string_view GameType, int Lang) {
  const int i = GameTypeIndex(GameType);
  if (i < 0) return "?";
  return LangText(GameTypeKey(i), Lang);
}

std::string PlayerActionText(TPlayerAction Action, int Lang) {
  // Rejects paNone and values outside the enumeration before they can index the table. The table
  // has no entry for paNone, hence the minus one below: paAddOn (1) reads slot 0 and paWait (18)
  // reads slot 17.
  if (Action <= paNone || Action > paWait) return std::string();
  return LangText(kActionKeys[static_cast<size_t>(Action) - 1], Lang);
}

// Each item is replaced by the catalogue's own spelling: "limit razz,Mixed,LIMIT STUD" becomes
// "Limit Razz, Limit Stud". Mixed is lost because the inner loop ends before index 42.
std::string NormalizeGameList(std::string_view GameList) {
  std::string out;
  ForEachItem(GameList, [&](std::string_view item) {
    for (int i = 0; i < kPlayableGameTypeCount; ++i) {
      if (SameText(kGameTypes[static_cast<size_t>(i)].Name, item)) {
        // The separator depends on what has been kept so far, so a dropped item leaves no stray
        // comma at the start or in the middle.
        if (!out.empty()) out += ", ";
        out += kGameTypes[static_cast<size_t>(i)].Name;
        break;
      }
    }
  });
  return out;
}

int ListItemCount(std::string_view Text) {
  // Needed because the count below starts at 1 and would report one item for a blank text.
  if (TrimView(Text).empty()) return 0;
  int n = 1;
  // Commas are counted, not valid names, so "a,,b" gives 3. Pass the text through
  // NormalizeGameList first when only known games should count.
  for (char c : Text)
    if (c == ',') ++n;
  return n;
}

// A substring search, so it works on a whole mixed list as well as on one name. "Limit Razz, Limit
// Omaha" is true here and in IsStudGame, so the two answers do not exclude each other; the bare
// name "Mixed" is false in both.
bool IsFlopGame(std::string_view GameType) {
  const std::string s = LowerCase(GameType);
  return s.find("hold") != std::string::npos || s.find("omaha") != std::string::npos ||
         s.find("courchevel") != std::string::npos;
}
bool IsStudGame(std::string_view GameType) {
  const std::string s = LowerCase(GameType);
  return s.find("stud") != std::string::npos || s.find("razz") != std::string::npos;
}
bool IsCourchevel(std::string_view GameType) { return Contains(GameType, "courchevel"); }
// The hyphen and digit keep plain Omaha out, while the Hi-Lo forms still match: "Limit Omaha-5
// Hi-Lo" is true and "Limit Omaha" is false.
bool IsOmaha5(std::string_view GameType) { return Contains(GameType, "omaha-5"); }
bool IsOmaha6(std::string_view GameType) { return Contains(GameType, "omaha-6"); }
bool IsSixPlusHoldem(std::string_view GameType) { return Contains(GameType, "6+hold"); }
bool IsSixPlus(std::string_view GameType) { return Contains(GameType, "6+"); }

// Pot, no and cap limit names also contain "limit"; the comma in the pattern keeps them out, as
// "No Limit Omaha" squeezes to ",nolimitomaha".
bool HasLimitGame(std::string_view GameList) {
  return Squeezed(GameList).find(",limit") != std::string::npos;
}
bool HasCapLimitGame(std::string_view GameList) {
  return Squeezed(GameList).find(",caplimit") != std::string::npos;
}
// Cap limit games do not count here; HasPotNoCapLimitGame is the variant that includes them.
bool HasPotNoLimitGame(std::string_view GameList) {
  const std::string s = Squeezed(GameList);
  return s.find(",potlimit") != std::string::npos || s.find(",nolimit") != std::string::npos;
}
bool HasPotNoCapLimitGame(std::string_view GameList) {
  const std::string s = Squeezed(GameList);
  return s.find(",potlimit") != std::string::npos || s.find(",nolimit") != std::string::npos ||
         s.find(",caplimit") != std::string::npos;
}

bool AllLimitGames(std::string_view GameList) {
  // ForEachItem would hand over one empty item for an empty list, and that item would fail the
  // prefix test.
  if (GameList.empty()) return true;
  bool all = true;
  ForEachItem(GameList, [&](std::string_view item) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: "limit razz" passes, "pot limit omaha" does not.
    if (LowerCase(item).rfind("limit", 0) != 0) all = false;
  });
  return all;
}
