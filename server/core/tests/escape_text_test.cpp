// Proves the escapes that turn IDs into file names and URL parts and back:
// exactly the listed characters are escaped, decoders never read past the end
// of their input, and malformed input decodes to defined text. Also the small
// name checks that sit beside them: table-name splitting, tokens, addresses,
// blind-level texts and property-kind names.
#include <gtest/gtest.h>

#include <string>

#include "server/core/escape_text.h"
#include "server/core/prop_type.h"
#include "server/core/structure_text.h"
#include "server/core/table_id.h"
#include "server/core/token_text.h"

namespace {

struct Pair {
  std::string in;
  std::string out;
};

TEST(EscapeText, FileNameEscape) {
  const Pair cases[] = {
      {"A/B:C", "A%2FB%3AC"},
      {"\\?*|\"<>%", "%5C%3F%2A%7C%22%3C%3E%25"},
      {"Sunday Big - Table 12", "Sunday Big - Table 12"},
      {"Grüße.txt", "Grüße.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameEscape(c.in), c.out);
    EXPECT_EQ(PercentDecode(c.out), c.in);
  }
}

TEST(EscapeText, URLEncode) {
  const Pair cases[] = {
      {" ", "%20"},
      {"~", "~"},
      {"AZaz09!'()*-._~", "AZaz09!'()*-._~"},
      {"a+b&c=d/e", "a%2Bb%26c%3Dd%2Fe"},
      {"é", "%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(URLEncode(c.in), c.out);
    EXPECT_EQ(URLDecode(c.out), c.in);
  }
}

TEST(EscapeText, Decoders) {
  const struct {
    std::string in, url, percent;
  } cases[] = {
      {"a+b", "a b", "a+b"},
      {"%zz", "?", "%"},
      {"%41%2f", "A/", "A/"},
      {"%C3%A9", "é", "Ã©"},       // percent decoding gives characters, not bytes
      {"x%4", "x?", "x%"},          // too short at the end: nothing past it is read
      {"x%", "x?", "x%"},
      {"%%41", "?1", "%1"},
      {"%FF", "\xEF\xBF\xBD", "ÿ"},  // a lone byte is no UTF-8: replacement character
      {"é+", "é ", "é+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(URLDecode(c.in), c.url);
    EXPECT_EQ(PercentDecode(c.in), c.percent);
  }
  // A "%" at the very end of a buffer with more bytes behind it in memory.
  std::string backing = "ab%41";
  EXPECT_EQ(URLDecode(std::string_view(backing).substr(0, 3)), "ab?");
  EXPECT_EQ(PercentDecode(std::string_view(backing).substr(0, 4)), "ab%");
}

TEST(TableID, Splits) {
  const struct {
    const char* id;
    const char* game;
    int num;
  } cases[] = {
      {"Sunday Big - Table 12", "Sunday Big", 12},
      {"Heads Up", "Heads Up", 0},
      {"Turbo-6 - Table 7", "Turbo-6", 7},
      {"A - Table 12345", "A", 1234},
      {"A - Table x1", "A", 0},
      {"NoSpace", "NoSpace", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string game = "stale";
    int num = -1;
    SplitTableID(c.id, game, num);
    EXPECT_EQ(game, c.game);
    EXPECT_EQ(num, c.num);
  }
}

TEST(TokenText, ValidTokenAndColon) {
  EXPECT_TRUE(ValidToken("", false));
  EXPECT_TRUE(ValidToken("VIP2024", false));
  EXPECT_TRUE(ValidToken("Größe", false));
  EXPECT_TRUE(ValidToken("abcdefghijklmno", false));
  EXPECT_FALSE(ValidToken("abcdefghijklmnop", false));
  EXPECT_FALSE(ValidToken("a-b", false));
  EXPECT_FALSE(ValidToken("-vip", false));
  EXPECT_TRUE(ValidToken("-abcdefghijklmno", true));
  EXPECT_FALSE(ValidToken("-abcdefghijklmnop", true));
  EXPECT_FALSE(ValidToken("-", true));
  EXPECT_FALSE(ValidToken("a b", true));
  EXPECT_FALSE(ValidToken("\xFF", false));
  EXPECT_EQ(TextBeforeColon("10.0.0.1:8080"), "10.0.0.1");
  EXPECT_EQ(TextBeforeColon("10.0.0.1"), "");
}

TEST(StructureText, BlindLevels) {
  EXPECT_TRUE(ValidBlindLevels(DefaultBlindLevels));
  EXPECT_TRUE(ValidBlindLevels(" 10/20/0, 15/30/0 "));
  EXPECT_FALSE(ValidBlindLevels("10/20/0,15/30/0"));
  EXPECT_FALSE(ValidBlindLevels(""));
  EXPECT_FALSE(ValidBlindLevels("10/20"));
  EXPECT_FALSE(ValidBlindLevels("10/20/0/5"));
  EXPECT_FALSE(ValidBlindLevels("10/-20/0"));
  EXPECT_FALSE(ValidBlindLevels("10/20/0, "));
  EXPECT_FALSE(ValidBlindLevels("10/99999999999/0"));
  EXPECT_TRUE(ValidPayouts(DefaultPayouts));
  EXPECT_TRUE(DefaultPayouts.starts_with("2-4, 100.00|5-7"));
  EXPECT_TRUE(DefaultPayouts.ends_with("0.25x30, 0.15x30"));
}

TEST(PropType, Names) {
  EXPECT_EQ(PropTypeName(ptStr), "ptStr");
  EXPECT_EQ(PropTypeName(ptRake), "ptRake");
  EXPECT_EQ(PropTypeName(ptAP), "ptAP");
  EXPECT_EQ(PropTypeName(static_cast<TPropType>(14)), "?");
}

}  // namespace
