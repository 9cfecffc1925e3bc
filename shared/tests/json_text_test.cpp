// Proves the JSON text the server speaks: packets join into exactly one flat
// object, the writers escape what would break a receiver's parser (control
// characters included), and the two forgiving readers turn browser messages
// back into lines - nested values whole, malformed text never a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/json_text.h"

namespace {

std::vector<std::string> Lines(const TStringList& l) { return l.Lines(); }

TStringList List(std::vector<std::string> lines) {
  TStringList l;
  for (auto& s : lines) l.Add(std::move(s));
  return l;
}

}  // namespace

TEST(JSONEscape, Table) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"a/b", R"("a\/b")"},
      {"\t", R"("\t")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {"say \"hi\" \\o/", R"("say \"hi\" \\o\/")"},
      {"grüne ä €", "\"grüne ä €\""},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\x01\x1f\x1b[31m", R"("\u0001\u001f\u001b[31m")"},
      {"\x7f", "\"\x7f\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JSONEscape(c.in), c.out) << c.in;
}

TEST(JSONWriters, ArraysAndWords) {
  EXPECT_EQ(ListToJSONArray(TStringList(), true), "[]");
  EXPECT_EQ(ListToJSONArray(List({"a", "b\"c"}), true), R"(["a","b\"c"])");
  EXPECT_EQ(ListToJSONArray(List({"1", "[2]", "true"}), false), "[1,[2],true]");
  EXPECT_EQ(BoolToJSON(true), "true");
  EXPECT_EQ(BoolToJSON(false), "false");
  EXPECT_EQ(BoolToYesNo(true), "Yes");
  EXPECT_EQ(BoolToYesNo(false), "No");
  EXPECT_TRUE(YesNoToBool("YES", false));
  EXPECT_TRUE(YesNoToBool("yEs", false));
  EXPECT_FALSE(YesNoToBool("No", true));
  EXPECT_TRUE(YesNoToBool("maybe", true));
  EXPECT_FALSE(YesNoToBool("", false));
  EXPECT_TRUE(YesNoToBool("yes ", true));
  EXPECT_FALSE(YesNoToBool("yes ", false));
  EXPECT_EQ(JSEscape(R"(<a href="x">&</a>)"), R"(\x3Ca href=\x22x\x22\x3E\x26\x3C/a\x3E)");
  EXPECT_EQ(JSEscape("plain 'text'"), "plain 'text'");
}

TEST(Packet, JoinsIntoOneFlatObject) {
  TStringList p;
  EXPECT_EQ(PacketToJSON(p), "");
  p.AddPair("Command", JSONEscape("Chat"));
  EXPECT_EQ(PacketToJSON(p), R"({"Command":"Chat"})");
  p.AddPair("Seat", "3");
  PacketAddText(p, "Text", "a=b \"x\"\n");
  p.AddPair("Cards", ListToJSONArray(List({"Ah", "Kd"}), true));
  p.AddPair("Sitting", BoolToJSON(true));
  EXPECT_EQ(PacketToJSON(p),
            R"({"Command":"Chat","Seat":3,"Text":"a=b \"x\"\n","Cards":["Ah","Kd"],"Sitting":true})");
}

TEST(JSONToList, Table) {
  struct Case {
    std::string in;
    bool keepQuotes;
    std::vector<std::string> out;
  };
  const std::string obj = R"({"A":"x\"y","B":12,"C":[1,[2,3]],"D":true})";
  const Case cases[] = {
      {obj, false, {"A=x\"y", "B=12", "C=[1,[2,3]]", "D=true"}},
      {obj, true, {"A=\"x\"y\"", "B=12", "C=[1,[2,3]]", "D=true"}},
      {R"({"U":"\u0041","E":"a\/b\\c\td"})", false, {"U=u0041", "E=a/b\\c\td"}},
      // Nested values end at their own closing bracket outside strings.
      {R"({"O":{"a":{"b":"}]"}},"Z":[{"k":"[\"]"}],"N":null})",
       false,
       {R"(O={"a":{"b":"}]"}})", R"(Z=[{"k":"[\"]"}])", "N=null"}},
      // A bare value keeps everything up to the separator; only spaces are
      // skipped before a value; names are taken as written.
      {"{\"A\": 1 ,\"B\":\t2\r\n}", false, {"A=1 ", "B=\t2\r\n"}},
      {R"({"A":"x" junk,"B" : "y"})", true, {"A=\"x\"", "B=\"y\""}},
      {R"(noise {"Response":"Button","PNum":5} {"Later":1})", false, {"Response=Button", "PNum=5"}},
      {R"({"a\"b":1})", false, {"a\\=1"}},
      // Malformed text: what was read up to the fault, never a failure.
      {"", false, {}},
      {"no object here", false, {}},
      {R"({"A":1)", false, {}},
      {R"({"A":"x","B":"unterminated)", false, {"A=x"}},
      {R"({"A":[1,2)", false, {}},
      {R"({"A":"x\)", false, {}},
      {"{}", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(JSONToList(c.in, c.keepQuotes)), c.out) << c.in;
}

TEST(JSONToList, ReadsValuesByNameWithoutCase) {
  TStringList l = JSONToList(R"({"Response":"Button","Amount":"12.50","amount":"1"})", false);
  EXPECT_EQ(l.Values("AMOUNT"), "12.50");
  EXPECT_EQ(l.Values("response"), "Button");
}

namespace {
std::vector<std::string> gDropped;
void Dropped(const std::string& text) { gDropped.push_back(text); }
}  // namespace

// No client can set a name it did not send: a member named "Player=Bob"
// would read back as Player "Bob=x".
TEST(JSONToList, DropsNamesWithAnEqualsSignOrAControlCharacterAndNotesItOnce) {
  SetJSONDropSink(&Dropped);
  struct Case {
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {R"({"Player=Bob":"x","Amount":"1"})", {"Amount=1"}},
      {"{\"Pla\nyer\":\"x\",\"A\":\"1\"}", {"A=1"}},
      {"{\"A\x01\":1,\"B\":2}", {"B=2"}},
      {R"({"A":"x=y"})", {"A=x=y"}},  // "=" in a value is fine
  };
  for (const Case& c : cases) {
    TStringList l = JSONToList(c.in, false);
    EXPECT_EQ(Lines(l), c.out) << c.in;
    EXPECT_EQ(l.Values("Player"), "") << c.in;
  }
  ASSERT_EQ(gDropped.size(), 1u);  // noted once
  EXPECT_NE(gDropped[0].find("Player=Bob"), std::string::npos);
  SetJSONDropSink(nullptr);
}

TEST(JSONArrayToList, Table) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {R"(["a","b"])", {"a", "b"}},
      {"[1, 2]", {"1", " 2"}},
      {"[\"a\", \"b\",\n\t\"c\"]", {"a", "b", "c"}},
      {"[ \"a\" , 1]", {"a", " 1"}},
      {"[]", {}},
      {R"(["x\"y\n","\u00e9"])", {"x\"y\n", "u00e9"}},
      {R"(["a" ,true,null])", {"a", "true", "null"}},
      {R"(x ["a"])", {"a"}},
      {R"(["a","b")", {"a"}},
      {"", {}},
      {"[1,2", {"1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(JSONArrayToList(c.in)), c.out) << c.in;
}

TEST(JSONArrayToList, DecodingUnicodeEscapesRestoresEveryWrittenString) {
  const std::string hostile = std::string("a\"b\\c/d\te\x01\x1f\xc3\xa9\n", 15);
  TStringList arr = JSONArrayToList(ListToJSONArray(List({hostile, "2"}), true), true);
  EXPECT_EQ(Lines(arr), (std::vector<std::string>{hostile, "2"}));
  struct Case {
    std::string in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {R"(["\u00e9\u20ac"])", {"\xc3\xa9\xe2\x82\xac"}},
      {R"(["\ud83d\ude00"])", {"\xf0\x9f\x98\x80"}},  // a surrogate pair, one code point
      {R"(["\ud83dx"])", {"ud83dx"}},                     // a lone high surrogate stays as written
      {R"(["\u12"])", {"u12"}},                           // too short
      {R"(["\uZZZZ"])", {"uZZZZ"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(JSONArrayToList(c.in, true)), c.out) << c.in;
}

TEST(JSONToList, DecodingUnicodeEscapesRestoresEveryWrittenString) {
  const std::string hostile = std::string("a\"b\\c/d\te\x01\x1f\xc3\xa9\n", 15);
  TStringList p;
  PacketAddText(p, "Text", hostile);
  p.Add(R"(List=["\u0001"])");
  const TStringList back = JSONToList(PacketToJSON(p), false, true);
  EXPECT_EQ(back.Values("Text"), hostile);
  EXPECT_EQ(back.Values("List"), R"(["\u0001"])");  // a nested value stays raw
  EXPECT_EQ(JSONToList(R"({"A":"\ud83dx"})", false, true).Values("A"), "ud83dx");
}

TEST(JSONText, WriterOutputReadsBack) {
  const std::string hostile = std::string("a\"b\\c/d\te\x01\x1f€\n", 15);
  TStringList p;
  PacketAddText(p, "Text", hostile);
  p.AddPair("List", ListToJSONArray(List({hostile, "2"}), true));
  TStringList back = JSONToList(PacketToJSON(p), false);
  ASSERT_EQ(back.Count(), 2u);
  // Control escapes other than the five named ones come back as "u00xx".
  EXPECT_EQ(back.Values("Text"), std::string("a\"b\\c/d\teu0001u001f€\n"));
  TStringList arr = JSONArrayToList(back.Values("List"));
  EXPECT_EQ(Lines(arr), (std::vector<std::string>{std::string("a\"b\\c/d\teu0001u001f€\n"), "2"}));
}

TEST(JSONReaders, EveryCutOfAMessageIsSafe) {
  // Frames arrive from anyone: a message cut anywhere must read as a prefix
  // of the whole reading, never past the end of the text.
  const std::string msg = R"({"A":"x\"y\\","B":12,"C":[1,{"k":"]"}],"D":{"e":[]},"E":true})";
  const auto whole = Lines(JSONToList(msg, true));
  for (size_t n = 0; n <= msg.size(); ++n) {
    auto part = Lines(JSONToList(msg.substr(0, n), true));
    ASSERT_LE(part.size(), whole.size());
    for (size_t i = 0; i < part.size(); ++i) EXPECT_EQ(part[i], whole[i]) << n;
  }
  const std::string arr = R"(["a\"","b\\",3,"\u0041"])";
  for (size_t n = 0; n <= arr.size(); ++n) JSONArrayToList(arr.substr(0, n));
}
