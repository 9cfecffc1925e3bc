// Proves the chat filters on tables of cases: emoticons are replaced only as
// words of their own, with the default list; the profanity filter collapses
// spaces and masks words without regard to case, counting characters; names
// are checked against the filter; a new filter list is stored normalized.
#include <gtest/gtest.h>

#include "server/core/chat_filters.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"

namespace {

class ChatFiltersTest : public ::testing::Test {
 protected:
  void TearDown() override { CreateSystemSettings(); }  // store closed: back to the defaults
};

TEST_F(ChatFiltersTest, EmoticonsWithTheDefaultList) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"hi :)", "hi \U0001F60A"},
      {"hi:)", "hi:)"},
      {":) hi", "\U0001F60A hi"},
      {":)", "\U0001F60A"},
      {"a :( b", "a \u2639 b"},
      {"  :D  ", "\U0001F604"},
      {"no emoticon here", "no emoticon here"},
      // Two emoticons share their one space: the second stays as typed.
      {":) :)", "\U0001F60A :)"},
      {":) x :)", "\U0001F60A x \U0001F60A"},
      {":p", ":p"},  // with case
      {"pipe :| here", "pipe \U0001F610 here"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyEmoticons(c.in), c.out) << c.in;
}

TEST_F(ChatFiltersTest, EmoticonListEdges) {
  Setting::ChatEmoticons.SetsValue("   ");
  EXPECT_EQ(ApplyEmoticons("  hi :)  "), "  hi :)  ");  // blank list: unchanged, not even trimmed
  Setting::ChatEmoticons.SetsValue("zz=:)\r\n=:(\r\n41=\r\n42=<3\r\n");
  EXPECT_EQ(ApplyEmoticons("a :) b :( c  <3"), "a :) b :( c  B");
}

TEST_F(ChatFiltersTest, ProfanityFilter) {
  Setting::ChatFilter.SetsValue("darn\r\n\r\nheck\r\nörg\r\n");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Darn  it", "**** it"},
      {"DARNdarn", "********"},
      {"a    b", "a b"},
      {"oh heck, HeCk", "oh ****, ****"},
      {"ÖRGer", "***er"},
      {"clean", "clean"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyChatFilter(c.in), c.out) << c.in;
}

TEST_F(ChatFiltersTest, SpaceCollapseIsLinear) {
  std::string spaces(200000, ' ');
  EXPECT_EQ(ApplyChatFilter("a" + spaces + "b"), "a b");
}

TEST_F(ChatFiltersTest, NameFilter) {
  EXPECT_FALSE(NameIsFiltered("Anyone"));
  Setting::ChatFilter.SetsValue("darn\r\n\r\nbad word\r\n");
  struct Case {
    std::string name;
    bool filtered;
  } cases[] = {{"DarnIt", true}, {"xBAD WORDx", true}, {"Badword", false}, {"Clean", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(NameIsFiltered(c.name), c.filtered) << c.name;
}

TEST_F(ChatFiltersTest, NormalizeFilterList) {
  EXPECT_EQ(NormalizeFilterList("Foo\r\n\r\n Bar"), " bar\r\nfoo\r\n");
  EXPECT_EQ(NormalizeFilterList("  \r\nZED\nÄrger\r\nabc"), "abc\r\nzed\r\närger\r\n");
  EXPECT_EQ(NormalizeFilterList(""), "");
}

}  // namespace
