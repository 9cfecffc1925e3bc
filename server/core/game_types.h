// Game types: the fixed catalogue of 44 game names, their language texts,
// the family predicates the engines choose deck, dealing and evaluator by,
// the normalisation of mixed-game lists, and the captions of player actions.
//
// A game type is stored and sent as its English name; names are matched
// without regard to case. Indexes 0..41 are the playable games that may stand
// in a mixed list; 42 "Mixed" (a rotation) and 43 "Mixed Choice" (dealer's
// choice) are the two mixed forms. The family predicates take one game name
// or a normalised mixed list and answer whether any listed game belongs to the
// family. Everything here is pure or reads the language table: safe from any
// thread.
#pragma once

#include <string>
#include <string_view>

#include "server/core/language_keys.h"

inline constexpr int kGameTypeCount = 44;
inline constexpr int kPlayableGameTypeCount = 42;

// The caption a seat shows for its player's last action.
enum TPlayerAction {
  paNone, paAddOn, paAllIn, paAnte, paBB, paBet, paBlind, paBringIn, paCall, paCheck, paFold,
  paRaise, paRebuy, paReserved, paSB, paSBBB, paSit, paStraddle, paWait
};

// Catalogue name and language handle of index 0..43.
// REQUIRES: 0 <= Index < kGameTypeCount.
std::string_view GameTypeName(int Index);
TLangKey GameTypeKey(int Index);

// Catalogue index of the name (without regard to case), -1 when absent.
int GameTypeIndex(std::string_view GameType);
// The language text of the name in slot Lang; "?" for a name not in the catalogue.
std::string GameTypeText(std::string_view GameType, int Lang);
// The language text of the action in slot Lang; empty for paNone.
std::string PlayerActionText(TPlayerAction Action, int Lang);

// Items split at commas, trimmed, looked up among the 42 playable names and
// rejoined with ", " in catalogue spelling and given order; unknown items and
// the two mixed forms are dropped, repeats kept.
std::string NormalizeGameList(std::string_view GameList);
// 0 for a blank text, else the number of commas plus one.
int ListItemCount(std::string_view Text);

bool IsFlopGame(std::string_view GameType);        // hold, omaha or courchevel
bool IsStudGame(std::string_view GameType);        // stud or razz
bool IsCourchevel(std::string_view GameType);
bool IsOmaha5(std::string_view GameType);
bool IsOmaha6(std::string_view GameType);
bool IsSixPlusHoldem(std::string_view GameType);   // "6+hold"
bool IsSixPlus(std::string_view GameType);         // "6+"

bool HasLimitGame(std::string_view GameList);          // some item is fixed limit
bool HasCapLimitGame(std::string_view GameList);
bool HasPotNoLimitGame(std::string_view GameList);
bool HasPotNoCapLimitGame(std::string_view GameList);
bool AllLimitGames(std::string_view GameList);         // true for an empty list
