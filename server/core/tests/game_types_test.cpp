// The game-type catalogue answers the engines' questions from a name or a
// list: the 44 names with their indexes and language texts, case-insensitive
// look-ups, the normalised mixed lists, the family predicates (for a list:
// whether any listed game belongs to the family) and the action captions.
#include <gtest/gtest.h>

#include "server/core/game_types.h"
#include "server/core/language_table.h"

namespace {

TEST(GameTypes, Catalogue) {
  EXPECT_EQ(GameTypeName(0), "Limit Hold'em");
  EXPECT_EQ(GameTypeName(41), "Limit Stud Hi-Lo");
  EXPECT_EQ(GameTypeName(42), "Mixed");
  EXPECT_EQ(GameTypeName(43), "Mixed Choice");
  // The round trip fails if two entries share a name, since a look-up can answer only one of their
  // indexes.
  for (int i = 0; i < kGameTypeCount; ++i) EXPECT_EQ(GameTypeIndex(GameTypeName(i)), i);
  // Names, keys and short texts must stay in step by index: 4 is the pot limit 6+Hold'em entry
  // here and in the look-up rows of the next test, and 22 is the cap limit Omaha-5 Hi-Lo one.
  EXPECT_EQ(LangVar(GameTypeKey(4)).Key(), "GamePotLimitHoldem6");
  EXPECT_EQ(LangVar(GameTypeKey(22)).Key(), "GameCapLimitOmaha5HiLo");
  EXPECT_EQ(LangVar(GameTypeKey(43)).Key(), "GameMixedChoice");
}

TEST(GameTypes, IndexAndText) {
  struct Row { const char* name; int index; const char* text; };
  // A name must match as a whole. "Limit 6+Hold'em" is no entry, although it is the tail of "POT
  // LIMIT 6+HOLD'EM", so it answers -1 and the text "?".
  const Row rows[] = {
      {"no limit hold'em", 2, "NL Hold'em"},
      {"Limit 6+Hold'em", -1, "?"},
      {"POT LIMIT 6+HOLD'EM", 4, "PL 6+Hold'em"},
      {"Cap Limit Omaha-5 Hi-Lo", 22, "CL Omaha-5 Hi-Lo"},
      {"Limit Razz", 39, "Limit Razz"},
      {"mixed choice", 43, "Mixed Choice"},
      {"Chess", -1, "?"},
      {"", -1, "?"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GameTypeIndex(r.name), r.index) << r.name;
    EXPECT_EQ(GameTypeText(r.name, 0), r.text) << r.name;
  }
  // Only slot 2 gets a text of its own; slot 1 has none and must still answer the built-in "NL
  // Hold'em".
  LangVar(lkGameNoLimitHoldem).SetValue(2, "NL Texas");
  EXPECT_EQ(GameTypeText("No Limit Hold'em", 2), "NL Texas");
  EXPECT_EQ(GameTypeText("No Limit Hold'em", 1), "NL Hold'em");
  // The language table is shared state, so the slot is emptied again for whatever reads it next.
  LangVar(lkGameNoLimitHoldem).SetValue(2, "");
}

TEST(GameTypes, NormalizeAndCount) {
  EXPECT_EQ(NormalizeGameList("limit razz,  NO LIMIT OMAHA , Chess"), "Limit Razz, No Limit Omaha");
  // "Mixed" and "Mixed Choice" are dropped although the catalogue has them, while a repeated game
  // stays in the list twice.
  EXPECT_EQ(NormalizeGameList("Mixed, Limit Stud, Mixed Choice, limit stud"),
            "Limit Stud, Limit Stud");
  EXPECT_EQ(NormalizeGameList(""), "");
  EXPECT_EQ(NormalizeGameList(",,"), "");
  EXPECT_EQ(ListItemCount("   "), 0);
  EXPECT_EQ(ListItemCount(""), 0);
  EXPECT_EQ(ListItemCount("A, B"), 2);
  EXPECT_EQ(ListItemCount("A"), 1);
  // Each comma adds an item even when nothing follows it, so "A,," counts 3. Only a blank list
  // counts 0.
  EXPECT_EQ(ListItemCount("A,,"), 3);
}

TEST(GameTypes, FamilyPredicates) {
  struct Row {
    const char* game;
    // The rows fill these flags by position, and a swapped pair would still compile, so a new flag
    // needs its value at the same place in each row.
    bool flop, stud, courchevel, omaha5, omaha6, sixPlusHoldem, sixPlus;
  };
  const Row rows[] = {
      {"No Limit Hold'em", true, false, false, false, false, false, false},
      {"No Limit 6+Hold'em", true, false, false, false, false, true, true},
      {"Limit Stud", false, true, false, false, false, false, false},
      {"Limit Razz", false, true, false, false, false, false, false},
      {"Pot Limit Omaha-5 Hi-Lo", true, false, false, true, false, false, false},
      {"cap limit omaha-6", true, false, false, false, true, false, false},
      {"Limit Courchevel Hi-Lo", true, false, true, false, false, false, false},
      {"Limit Razz, Pot Limit Omaha-6", true, true, false, false, true, false, false},
      {"", false, false, false, false, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsFlopGame(r.game), r.flop) << r.game;
    EXPECT_EQ(IsStudGame(r.game), r.stud) << r.game;
    EXPECT_EQ(IsCourchevel(r.game), r.courchevel) << r.game;
    EXPECT_EQ(IsOmaha5(r.game), r.omaha5) << r.game;
    EXPECT_EQ(IsOmaha6(r.game), r.omaha6) << r.game;
    EXPECT_EQ(IsSixPlusHoldem(r.game), r.sixPlusHoldem) << r.game;
    EXPECT_EQ(IsSixPlus(r.game), r.sixPlus) << r.game;
  }
}

TEST(GameTypes, LimitListPredicates) {
  // An empty list has no game of any kind, yet allLimit is true for it because no item contradicts
  // it. Callers that need at least one limit game must ask HasLimitGame too.
  struct Row { const char* list; bool limit, cap, potNo, potNoCap, allLimit; };
  // The word "Limit" alone decides nothing: "No Limit Omaha" is not a limit game. Adding "Limit
  // Razz" turns limit true but leaves allLimit false.
  const Row rows[] = {
      {"No Limit Omaha", false, false, true, true, false},
      {"No Limit Omaha, Limit Razz", true, false, true, true, false},
      {"Limit Razz, Pot Limit Omaha", true, false, true, true, false},
      {"Limit Razz, Limit Stud", true, false, false, false, true},
      {"Cap Limit Hold'em", false, true, false, true, false},
      {"  limit   razz ,LIMIT STUD", true, false, false, false, true},
      {"", false, false, false, false, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(HasLimitGame(r.list), r.limit) << r.list;
    EXPECT_EQ(HasCapLimitGame(r.list), r.cap) << r.list;
    EXPECT_EQ(HasPotNoLimitGame(r.list), r.potNo) << r.list;
    EXPECT_EQ(HasPotNoCapLimitGame(r.list), r.potNoCap) << r.list;
    EXPECT_EQ(AllLimitGames(r.list), r.allLimit) << r.list;
  }
}

TEST(GameTypes, PlayerActionCaptions) {
  EXPECT_EQ(PlayerActionText(paNone, 0), "");
  EXPECT_EQ(PlayerActionText(paAddOn, 0), "Add-on");
  EXPECT_EQ(PlayerActionText(paAnte, 0), "Post Ante");
  EXPECT_EQ(PlayerActionText(paSBBB, 0), "Post SB+BB");
  EXPECT_EQ(PlayerActionText(paSit, 3), "Sitting Out");
  EXPECT_EQ(PlayerActionText(paWait, 0), "Wait for BB");
  // A value without a caption answers an empty text, unlike an unknown game name, which answers
  // "?".
  EXPECT_EQ(PlayerActionText(static_cast<TPlayerAction>(99), 0), "");
}

}  // namespace
