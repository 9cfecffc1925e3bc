// The language table holds exactly the texts the clients and the server use:
// 53 headers each followed by its texts (1082 items, 1029 texts, 530 of them
// sent), every default as the system words it (odd spellings, doubled blanks,
// quotes and tags included), no empty caption, and the slot fallbacks and the
// one-pass placeholder fill that every caller relies on.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <span>
#include <string_view>
#include <set>
#include <string>
#include <vector>

#include "server/core/language_table.h"
#include "server/core/language_texts.h"
#include "server/core/tests/support/jq_tool.h"

namespace {

// Restores every custom slot of the texts a test touched.
class LanguageSlots : public ::testing::Test {
 protected:
  void TearDown() override {
    for (TLangKey k : touched_)
      for (int s = 1; s < kLanguageSlots; ++s) LangVar(k).SetValue(s, "");
  }
  TLangVar& Touch(TLangKey k) {
    touched_.push_back(k);
    return LangVar(k);
  }
  std::vector<TLangKey> touched_;
};

TEST(LanguageList, HasHeadersAndTextsInOrder) {
  TLanguageList& list = LanguageList();
  ASSERT_EQ(list.Count(), 1082u);
  EXPECT_EQ(list.Keys(0), "");
  EXPECT_EQ(list.Items(0).Desc(), "Language Dialog");
  EXPECT_EQ(list.Items(0).Help(), "Language names as they will appear in the player client.");
  EXPECT_EQ(list.Keys(1), "LanguageTitle");
  EXPECT_EQ(list.Keys(1081), "ValCodeSent2");

  int headers = 0, texts = 0, sent = 0;
  std::set<std::string> keys;
  for (size_t i = 0; i < list.Count(); ++i) {
    const TLangVar& v = list.Items(i);
    if (v.Key().empty()) {
      ++headers;
      EXPECT_FALSE(v.Send());
      EXPECT_EQ(v.Value(0), "");
      continue;
    }
    ++texts;
    if (v.Send()) ++sent;
    EXPECT_TRUE(keys.insert(v.Key()).second) << v.Key();
    EXPECT_FALSE(v.Desc().empty()) << v.Key();
    for (char c : v.Key()) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << v.Key();
  }
  EXPECT_EQ(headers, 53);
  EXPECT_EQ(texts, 1029);
  EXPECT_EQ(sent, 530);
}

TEST(LanguageList, CategoryCountsAndSendFlags) {
  // (caption, texts, sent) of a sample of categories, the odd ones included.
  struct Row { const char* caption; int texts; int sent; };
  const Row rows[] = {
      {"Language Dialog", 7, 7},          {"Account Balance Resets", 7, 0},
      {"Account Dialog", 54, 26},         {"Buy-In Dialog", 20, 18},
      {"Connection Dialog", 11, 2},       {"Dealer Chat", 93, 0},
      {"Game Info Properties", 151, 8},   {"Hand History", 65, 1},
      {"Hands", 23, 14},                  {"Misc Messages", 52, 14},
      {"Rules for 6+Hold'em", 7, 7},      {"Site News / FAQ Dialogs", 4, 2},
      {"Table Captions", 23, 21},         {"Validation Code Dialog", 14, 2},
  };
  TLanguageList& list = LanguageList();
  for (const Row& r : rows) {
    size_t i = 0;
    while (i < list.Count() && !(list.Keys(i).empty() && list.Items(i).Desc() == r.caption)) ++i;
    ASSERT_LT(i, list.Count()) << r.caption;
    int texts = 0, sent = 0;
    for (++i; i < list.Count() && !list.Keys(i).empty(); ++i) {
      ++texts;
      if (list.Items(i).Send()) ++sent;
    }
    EXPECT_EQ(texts, r.texts) << r.caption;
    EXPECT_EQ(sent, r.sent) << r.caption;
  }
  // Every category of the table adds up.
  int total = 0;
  for (const TLangCategoryDef& c : kLangCategories) {
    EXPECT_EQ(c.First, total) << c.Caption;
    total += c.Count;
  }
  EXPECT_EQ(total, kLangTextCount);
}

TEST(LanguageList, SendFlagsOfClientPageTexts) {
  // Texts the client page carries itself are not in the session's packet.
  for (TLangKey k : {lkConnectRotate, lkConnectMessage, lkConnectError, lkConnectError4003,
                     lkLobbyButtonFull, lkLobbyButtonReg, lkSitePWWelcome, lkBuyInChips})
    EXPECT_FALSE(LangVar(k).Send()) << LangVar(k).Key();
  for (TLangKey k : {lkConnectTitle, lkConnectRetry, lkHHDealt, lkGameYes, lkStatusStartsTime,
                     lkTableMessageMixed, lkAccountCustom1})
    EXPECT_TRUE(LangVar(k).Send()) << LangVar(k).Key();
}

TEST(LanguageList, HandlesMatchKeys) {
  EXPECT_EQ(LangVar(lkLanguageTitle).Key(), "LanguageTitle");
  EXPECT_EQ(LangVar(lkDealerNewStakessAnte).Key(), "DealerNewStakessAnte");
  EXPECT_EQ(LangVar(lkValCodeSent2).Key(), "ValCodeSent2");
  EXPECT_EQ(&LangVar(lkAccountBadPW), LanguageList().Find("accountbadpw"));
  EXPECT_EQ(LanguageList().Find(""), nullptr);
  EXPECT_EQ(LanguageList().Find("NoSuchKey"), nullptr);
}

TEST(LanguageTexts, DefaultsExactlyAsWritten) {
  struct Row { TLangKey key; const char* text; };
  const Row rows[] = {
      {lkAccountNameLengths, "Player name must from %1% to %2% characters in length"},
      {lkGameRakePercent, "%1%% (%2% cap)"},
      {lkGameRakePlayers, "  %1% players:"},
      {lkDealerNewBlindsAnte, "New Blinds: %1%  Ante: %2%"},
      {lkDealerNewStakessAnte, "New Stakes: %1%  Ante: %2%"},
      {lkHandHelperHiLo, "Hi: %1%  Lo: %2%"},
      {lkAccountNoVal,
       "Account not yet validated. Enter your validation code on the Login dialog. If you did "
       "not receive your code via email you can request it again with the \"Resend Validation "
       "Code\" button."},
      {lkAccountSuspendedUntil,
       "This account has been suspended until %1% UTC:<br><br>Days: %2%<br>Hours: %3%<br>Minutes: "
       "%4%"},
      {lkBalanceResetsRequests,
       "Chip requests can only be made once every:<br><br>Days: %1%<br>Hours: %2%<br>Minutes: %3%"},
      {lkConnectError, "Websocket Connection Error"},
      {lkGamePotLimitHoldem6, "PL 6+Hold'em"},
      {lkPlayerActionSBBB, "Post SB+BB"},
      {lkHHDealt, "Dealt to %1% %2%"},
      {lkStatusStartsTime, "@ %1%"},
      {lkTableButtonBBx, "%1%bb"},
      {lkLobbyCaptionRunning, "%1%  (Running %2%)"},
      {lkReservedAdmin, "Administrator"},
      {lkAccountCustom1, ""},
      {lkAccountCustom5, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(LangVar(r.key).Value(0), r.text) << LangVar(r.key).Key();
}

TEST(LanguageTexts, HelpSentences) {
  EXPECT_EQ(LangVar(lkAccountNameLengths).Help(),
            "The %n% variables will be replaced with values at runtime.");
  EXPECT_EQ(LangVar(lkBalanceResetsRequests).Help(),
            "The <br> tags are used to force line breaks in the message and the %n% variables will "
            "be replaced with values at runtime.");
  EXPECT_EQ(LangVar(lkAccountCustom3).Help(),
            "The default value is specified on System tab -> Account Settings.");
  EXPECT_EQ(LangVar(lkAccountBadPW).Help(), "");
}

TEST(LanguageTexts, EverySentTextHasACaption) {
  // An empty sent text shows as a blank button; only the custom fields, whose
  // slot 0 the settings fill, start empty.
  TLanguageList& list = LanguageList();
  for (size_t i = 0; i < list.Count(); ++i) {
    const TLangVar& v = list.Items(i);
    if (v.Key().empty() || v.Key().rfind("AccountCustom", 0) == 0) continue;
    EXPECT_FALSE(v.Value(0).empty()) << v.Key();
  }
}

TEST_F(LanguageSlots, FallbackRules) {
  TLangVar& v = Touch(lkAccountBadPW);
  struct Row { const char* stored; int slot; const char* shown; };
  const Row rows[] = {
      {"", 1, "Invalid password"},               // not translated
      {"   \t ", 2, "Invalid password"},         // blank
      {"%blank%", 3, ""},                        // explicitly empty
      {"  %blank%  ", 4, ""},                    // trimmed marker
      {"%BLANK%", 5, "%BLANK%"},                 // the marker is case-sensitive
      {" Falsches Passwort ", 1, " Falsches Passwort "},  // untrimmed
  };
  for (const Row& r : rows) {
    v.SetValue(r.slot, r.stored);
    EXPECT_EQ(v.Value(r.slot), r.shown) << "'" << r.stored << "'";
    EXPECT_EQ(v.Value(r.slot, true), r.stored) << "'" << r.stored << "'";
  }
  // Slots out of range always give the default, whatever is stored.
  v.SetValue(1, "Other");
  for (int slot : {0, 6, -1, 100})
    EXPECT_EQ(v.Value(slot), "Invalid password") << slot;
  // Setting out of range is ignored; slot 0 may be set.
  v.SetValue(6, "x");
  v.SetValue(-1, "x");
  EXPECT_EQ(v.Value(0), "Invalid password");
}

TEST_F(LanguageSlots, SlotZeroCanBeSet) {
  TLangVar& v = Touch(lkAccountCustom2);
  v.SetValue(0, "Club:Your home club");
  EXPECT_EQ(v.Value(0), "Club:Your home club");
  EXPECT_EQ(v.Value(3), "Club:Your home club");
  v.SetValue(0, "");
}

TEST_F(LanguageSlots, SendGenerationMovesOnlyForSentTexts) {
  const uint64_t g0 = LanguageSendGeneration();
  Touch(lkAccountBadPW).SetValue(1, "x");  // not sent
  EXPECT_EQ(LanguageSendGeneration(), g0);
  Touch(lkLoginTitle).SetValue(1, "Anmeldung");
  EXPECT_GT(LanguageSendGeneration(), g0);
}

TEST_F(LanguageSlots, ArraysPerSlot) {
  Touch(lkPlayerActionFold).SetValue(2, "Passe");
  TLangTexts t;
  LangVarToArray(t, lkPlayerActionFold);
  EXPECT_EQ(t[0], "Fold");
  EXPECT_EQ(t[1], "Fold");
  EXPECT_EQ(t[2], "Passe");
  FillLangArray(t, "hello");
  for (const auto& s : t) EXPECT_EQ(s, "hello");
  Touch(lkHHDealt).SetValue(3, "%1% erhält %2%");
  LangFillArray(t, lkHHDealt, {"Bob", "[Ah Kd]"});
  EXPECT_EQ(t[0], "Dealt to Bob [Ah Kd]");
  EXPECT_EQ(t[3], "Bob erhält [Ah Kd]");
}

TEST(Placeholders, OnePassFill) {
  struct Row { const char* text; std::vector<std::string> values; const char* out; };
  const Row rows[] = {
      {"%1%% (%2% cap)", {"5", "10"}, "5% (10 cap)"},
      {"Player name must from %1% to %2% characters in length", {"3", "12"},
       "Player name must from 3 to 12 characters in length"},
      // Only the first occurrence is filled.
      {"%1% and %1%", {"Ann"}, "Ann and %1%"},
      // Values put in are never rescanned.
      {"Table %1% seat %2%", {"T %2% X", "4"}, "Table T %2% X seat 4"},
      {"%1%", {"%1%"}, "%1%"},
      // Order in the text does not matter.
      {"%2% before %1%", {"a", "b"}, "b before a"},
      // Missing values leave the placeholder; extra values are ignored.
      {"%1% %2% %3%", {"x"}, "x %2% %3%"},
      {"none", {"x", "y"}, "none"},
      {"%%1%%", {"v"}, "%v%"},
      {"100% sure %1%", {"!"}, "100% sure !"},
      {"%10% %1%", {"a"}, "%10% a"},
      {"%0% %1%", {"a"}, "%0% a"},
      {"", {"a"}, ""},
      {"%1", {"a"}, "%1"},
  };
  for (const Row& r : rows) EXPECT_EQ(FillPlaceholders(r.text, r.values), r.out) << r.text;
  EXPECT_EQ(LangText(lkGameRakePercent, 0, {"5", "10"}), "5% (10 cap)");
  EXPECT_EQ(LangText(lkAccountNameLengths, 0, {"5", "10"}),
            "Player name must from 5 to 10 characters in length");
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("v" + std::to_string(i));
  EXPECT_EQ(FillPlaceholders("%12%-%1%", twelve), "v12-v1");
}

TEST_F(LanguageSlots, YesNo) {
  Touch(lkGameYes).SetValue(1, "Ja");
  EXPECT_EQ(LangYesNo(true, 0), "Yes");
  EXPECT_EQ(LangYesNo(false, 0), "No");
  EXPECT_EQ(LangYesNo(true, 1), "Ja");
  EXPECT_EQ(LangYesNo(false, 1), "No");
}

TEST_F(LanguageSlots, SendMembersPerSlot) {
  const auto slot0 = LanguageSendMembers(0);
  const std::string json = "{" + *slot0 + "}";
  EXPECT_EQ(RunJq(json, "keys_unsorted|length"), "530");
  EXPECT_EQ(RunJq(json, "keys_unsorted|.[0],.[529]"), "\"LanguageTitle\"\n\"ValCodeMsg2\"");
  EXPECT_EQ(RunJq(json, ".HandHelperHiLo"), "\"Hi: %1%  Lo: %2%\"");
  EXPECT_EQ(RunJq(json, "has(\"AccountBadPW\") or has(\"ConnectError\")"), "false");
  // Unchanged texts give the same prebuilt text.
  EXPECT_EQ(LanguageSendMembers(0).get(), slot0.get());
  // A changed sent text shows at the next build, in its slot only.
  Touch(lkLoginTitle).SetValue(2, "Anmeldung \"jetzt\"");
  EXPECT_EQ(RunJq("{" + *LanguageSendMembers(2) + "}", ".LoginTitle"), "\"Anmeldung \\\"jetzt\\\"\"");
  EXPECT_EQ(RunJq("{" + *LanguageSendMembers(0) + "}", ".LoginTitle"), "\"Login\"");
  // Slots out of range read slot 0.
  EXPECT_EQ(*LanguageSendMembers(9), *LanguageSendMembers(0));
  // The prebuilt text held by a caller stays as it was.
  EXPECT_EQ("{" + *slot0 + "}", json);
}

// The fills of stored texts (LangText, LangAppend, TLangVar::Fill read a
// snapshot with each text's placeholders found beforehand) give what the
// one-pass fill gives for the same text, for texts of '%', digits and letters
// of every shape, with more, fewer and placeholder-like values; and a text
// changed in any slot is filled as changed by the next read.
TEST_F(LanguageSlots, StoredTextFillsAsOnePassFill) {
  TLangVar& v = Touch(lkAccountLogged);
  std::mt19937 rng(7);
  const std::string alphabet = "%%%12390a ";
  const std::string wordy = "%%12abcdefghijklmnopqrstuvw ";
  const std::vector<std::string> pool = {"", "x", "%1%", "%2", "Zoe", "12", "a name of twenty-two."};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    // Now and then runs longer than a copied block.
    const bool longRuns = round % 4 == 0;
    const std::string& letters = longRuns ? wordy : alphabet;
    const int len = static_cast<int>(rng() % (longRuns ? 70 : 14));
    for (int i = 0; i < len; ++i) text += letters[rng() % letters.size()];
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    if (trimmed.empty()) continue;  // a blank slot reads the default
    std::vector<std::string> values(rng() % 4);
    for (auto& x : values) x = pool[rng() % pool.size()];
    const int slot = 1 + static_cast<int>(rng() % 5);
    v.SetValue(slot, text);
    const std::string want = FillPlaceholders(text, values);
    ASSERT_EQ(v.Fill(slot, values), want) << "'" << text << "' with " << values.size();
    std::vector<std::string_view> views(values.begin(), values.end());
    ASSERT_EQ(LangText(lkAccountLogged, slot, std::span<const std::string_view>(views)), want) << text;
    std::string appended = "<";
    LangAppend(appended, lkAccountLogged, slot, std::span<const std::string_view>(views));
    ASSERT_EQ(appended, "<" + want) << text;
  }
  std::vector<std::string> many;
  for (int i = 1; i <= 70; ++i) many.push_back("v" + std::to_string(i));
  v.SetValue(2, "%70%-%65%-%1%-%64%");
  EXPECT_EQ(v.Fill(2, many), "v70-v65-v1-v64");
}

TEST_F(LanguageSlots, CustomTextWithRepeatedPlaceholder) {
  Touch(lkAccountLogged).SetValue(1, "%1% ist schon da, %1%!");
  EXPECT_EQ(LangText(lkAccountLogged, 1, {"Zoe"}), "Zoe ist schon da, %1%!");
}

}  // namespace
