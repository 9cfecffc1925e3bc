// Proves the case-insensitive text rules every look-up relies on (code points,
// not bytes) and the Name=Value list semantics: first duplicate wins, names
// match without case, text splitting handles every line-break form.
#include <gtest/gtest.h>

#include "shared/string_list.h"
#include "shared/text_case.h"

TEST(TextCase, FoldsCodePoints) {
  EXPECT_TRUE(SameText("ADMIN", "admin"));
  EXPECT_TRUE(SameText("ÄRGER", "ärger"));
  EXPECT_FALSE(SameText("ab", "abc"));
  EXPECT_EQ(UpperCase("grüne ä"), "GRÜNE Ä");
  EXPECT_LT(CompareText("a", "B"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_TRUE(StartsText("GET /ADMIN", "get /admin/x"));
  EXPECT_EQ(CodePointCount("äb\xff"), 3u);
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
}

TEST(StringList, NameValueRules) {
  TStringList l;
  l.Add("Command=Button");
  l.Add("command=Second");
  l.Add("Amount=1=2");
  l.Add("NoEquals");
  EXPECT_EQ(l.Values("COMMAND"), "Button");
  EXPECT_EQ(l.Values("amount"), "1=2");
  EXPECT_EQ(l.Values("NoEquals"), "");
  EXPECT_EQ(l.IndexOfName("missing"), -1);
  l.SetValue("Amount", "5");
  EXPECT_EQ(l[2], "Amount=5");
  l.SetValue("New", "x");
  EXPECT_EQ(l[4], "New=x");
  l.SetValue("New", "");
  EXPECT_EQ(l.Count(), 4u);
}

TEST(StringList, TextAndDelimited) {
  TStringList l("a\r\nb\nc\rd\r\n");
  ASSERT_EQ(l.Count(), 4u);
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
  l.SetDelimited("Command=Sit|Player=Bob||", '|');
  ASSERT_EQ(l.Count(), 4u);
  EXPECT_EQ(l.Join("|"), "Command=Sit|Player=Bob||");
  l.Clear();
  l.Add("B");
  l.Add("a");
  l.Sort();
  EXPECT_EQ(l.Text(), "a\r\nB\r\n");
}

TEST(OneLine, EveryLineBreakFormBecomesOneSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\r\nb", "a - b"}, {"a\nb", "a - b"}, {"a\rb", "a - b"}, {"a\n\nb", "a -  - b"}, {"\r\n", " - "}, {"plain", "plain"},
      {"a\vb\fc", "a - b - c"}, {"a\xC2\x85" "b", "a - b"}, {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a - b - c"},
      // Neighbours of the breaks stay: NBSP, an ellipsis, a dash, a lone trail byte.
      {"\xC2\xA0\xE2\x80\xA6\xE2\x80\x94\xC2", "\xC2\xA0\xE2\x80\xA6\xE2\x80\x94\xC2"},
      {"\xE2\x80", "\xE2\x80"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(OneLine(in), out) << in;
}
