// Masked cards: the key is the upper-case hex SHA-256 of the seed followed by
// the salt; card i is XORed with key byte i, a hand value with the first four
// key bytes read big-endian. The expected values were computed outside the
// program with `openssl dgst -sha256`, both in this file and in the shared
// vectors file that the browser client's tests read too.
#include <gtest/gtest.h>

#include "server/players/session/masked_cards.h"
#include "server/players/session/tests/support/session_test_support.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

int Hex2(const std::string& s) { return std::stoi(s, nullptr, 16); }

// An array element as the vectors file writes it (indented, maybe quoted).
std::string Elem(const std::string& s) {
  std::string t = Trim(s);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

TEST(MaskedCards, KeyBytesAreTheDigestOfSeedAndSaltInUpperCaseHex) {
  // printf '%s' '3F2A...2B0123456789ABCDEF' | openssl dgst -sha256
  const std::string seed = "3F2A9C01-0D1E2F3A4B5C6D7E8F901A2B3C4D5E6F708192A3B4C5D6E7F8091A2B";
  const std::string key = MaskKeyText(seed, "0123456789ABCDEF");
  EXPECT_EQ(key, "E30233DF7017BEA2080A1E51D33D7DC79157720C53AFF94110FA72505BD02A8C");
  // A two of clubs (code 1) in place 1: key byte 1 (0xE3) XOR 1.
  EXPECT_EQ(MaskCard(key, 1, 1), "E2");
  // No card: the key byte itself, two digits.
  EXPECT_EQ(MaskCard(key, 3, 0), "33");
}

TEST(MaskedCards, HandValueKeyIsBigEndianFirstFourBytes) {
  // printf '%s' 'A1B2C3D4E5F60718293A1111111111111111' | openssl dgst -sha256 -> CAA40370...
  const std::string key = MaskKeyText("A1B2C3D4E5F60718293A", "1111111111111111");
  EXPECT_EQ(key.substr(0, 8), "CAA40370");
  EXPECT_EQ(MaskHandValue(key, 0x9ABCDE), "CA3EBFAE");  // 0xCAA40370 ^ 0x009ABCDE
  EXPECT_EQ(MaskHandValue(key, 0), "CAA40370");
}

TEST(MaskedCards, SharedVectorsFileHolds) {
  std::string text = ReadWholeFile(std::string(DV_SOURCE_DIR) + "/tests/vectors/masked_cards.json");
  ASSERT_FALSE(text.empty());
  TStringList top = JSONToList(text, false);
  auto ecards = JSONObjectsOf(top.Values("ecards"));
  auto hands = JSONObjectsOf(top.Values("handValues"));
  ASSERT_GE(ecards.size(), 4u);
  ASSERT_GE(hands.size(), 4u);
  for (const std::string& o : ecards) {
    TStringList c = JSONToList(o, false);
    std::string key = MaskKeyText(c.Values("seed"), c.Values("salt"));
    EXPECT_EQ(key, c.Values("key"));
    TStringList cards = JSONArrayToList(c.Values("cards")), masked = JSONArrayToList(c.Values("masked"));
    ASSERT_EQ(cards.Count(), 6u);
    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(MaskCard(key, i, std::stoi(Elem(cards[static_cast<size_t>(i - 1)]))),
                Elem(masked[static_cast<size_t>(i - 1)]));
  }
  for (const std::string& o : hands) {
    TStringList h = JSONToList(o, false);
    std::string key = MaskKeyText(h.Values("seed"), h.Values("salt"));
    EXPECT_EQ(key, h.Values("key"));
    EXPECT_EQ(MaskHandValue(key, static_cast<uint32_t>(std::stoul(h.Values("value")))), h.Values("masked"));
  }
}

class MaskedSenders : public ::testing::Test {
 protected:
  void SetUp() override { ClearSessionWorld(); }
  void TearDown() override { ClearSessionWorld(); }
};

TEST_F(MaskedSenders, ECardsUnmaskWithTheSeedAndTwoSendsDiffer) {
  TTestSession a("Ann", 0);
  a.S->SetSeed("secret-seed");
  SendECards("Ann", "Table 1", "R", "12-3", {14, 27, 0, 0, 0, 0}, false);
  SendECards("Ann", "Table 1", "R", "12-3", {14, 27, 0, 0, 0, 0}, false);
  auto got = a.Drain();
  ASSERT_EQ(got.size(), 2u);
  std::vector<std::string> salts;
  for (const std::string& t : got) {
    TStringList p = JSONToList(t, false);
    EXPECT_EQ(p.Names(0), "Command");
    EXPECT_EQ(p.Values("Command"), "ECards");
    EXPECT_EQ(p.Names(3), "Salt");
    EXPECT_EQ(p.Names(4), "Hand");
    EXPECT_EQ(p.Names(11), "Show");
    std::string salt = p.Values("Salt");
    ASSERT_EQ(salt.size(), 16u);
    EXPECT_EQ(salt, UpperCase(salt));
    salts.push_back(salt);
    std::string key = MaskKeyText("secret-seed", salt);
    const int expect[6] = {14, 27, 0, 0, 0, 0};
    for (int i = 1; i <= 6; ++i) {
      std::string m = p.Values("Card" + std::to_string(i));
      ASSERT_EQ(m.size(), 2u);
      EXPECT_EQ(Hex2(m) ^ Hex2(key.substr(static_cast<size_t>(2 * i - 2), 2)), expect[i - 1]);
    }
  }
  EXPECT_NE(salts[0], salts[1]);
  EXPECT_NE(got[0], got[1]);
}

TEST_F(MaskedSenders, HandHelperSendsNoLowAsZero) {
  TTestSession a("Ann", 0);
  a.S->SetSeed("s");
  SendHandHelper("Ann", "Table 1", "R", 0x512345, 0xFFFFFF, true);
  auto got = a.Drain();
  ASSERT_EQ(got.size(), 1u);
  TStringList p = JSONToList(got[0], false);
  std::vector<std::string> names;
  for (size_t i = 0; i < p.Count(); ++i) names.push_back(p.Names(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Command", "Table", "Type", "HSalt", "LSalt", "HRank", "LRank", "SixPlus"}));
  EXPECT_NE(p.Values("HSalt"), p.Values("LSalt"));
  auto unmask = [](const std::string& salt, const std::string& rank) {
    return static_cast<uint32_t>(std::stoul(rank, nullptr, 16) ^ std::stoul(MaskKeyText("s", salt).substr(0, 8), nullptr, 16));
  };
  EXPECT_EQ(unmask(p.Values("HSalt"), p.Values("HRank")), 0x512345u);
  EXPECT_EQ(unmask(p.Values("LSalt"), p.Values("LRank")), 0u);
  EXPECT_EQ(p.Values("SixPlus"), "Yes");
}

TEST_F(MaskedSenders, NoSessionNoPacket) {
  SendECards("Nobody", "Table 1", "R", "1-1", {1, 2, 0, 0, 0, 0}, false);
  SendHandHelper("Nobody", "Table 1", "R", 1, 2, false);
  SUCCEED();
}

}  // namespace
