// Proves the XML escapes are exact inverses where they must be (one pass, each
// entity replaced once) and that the XML reader turns a file into one
// path=text line per element, with the path held to 10 levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/core/xml_text.h"
#include "shared/string_list.h"

namespace {

class XMLFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so the tests of this fixture don't overwrite each
    // other's file.
    path_ = (std::filesystem::temp_directory_path() /
             ("xml_text_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml"))
                .string();
  }
  // A test that never wrote its file passes here too: removing a missing path returns false and
  // doesn't throw.
  void TearDown() override { std::filesystem::remove(path_); }
  // Binary mode keeps each "\n" and the BOM byte for byte; the temporary stream closes at the end
  // of the statement, so the file is complete before it is read.
  void Write(const std::string& s) { std::ofstream(path_, std::ios::binary) << s; }
  std::string path_;
};

}  // namespace

TEST(XMLEscape, Table) {
  struct Case {
    std::string plain, escaped;
  };
  // An apostrophe stays plain, line breaks become numeric references and UTF-8 letters pass
  // unchanged. Each row must hold in both directions.
  const Case cases[] = {
      {"", ""},
      {"it's", "it's"},
      {"<a href=\"x\">&</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
      {"l1\r\nl2", "l1&#13;&#10;l2"},
      {"grüne ä", "grüne ä"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XMLEscape(c.plain), c.escaped);
    EXPECT_EQ(XMLUnescape(c.escaped), c.plain);
  }
}

TEST(XMLUnescape, OnePassWithoutCase) {
  EXPECT_EQ(XMLUnescape("&AMP;"), "&");
  EXPECT_EQ(XMLUnescape("&Lt;b&GT; &APOS;&Quot;"), "<b> '\"");
  // The "&" made from "&amp;" is not read again with the "quot;" behind it, otherwise this would
  // end as a quote.
  EXPECT_EQ(XMLUnescape("&amp;quot;"), "&quot;");
  EXPECT_EQ(XMLUnescape("&amp;amp;lt;"), "&amp;lt;");
  // A bare "&", entities outside the known set and one without its semicolon stay as they are.
  EXPECT_EQ(XMLUnescape("a & b &nbsp; &#11; &lt"), "a & b &nbsp; &#11; &lt");
  EXPECT_EQ(XMLUnescape("&&lt;&"), "&<&");
}

TEST_F(XMLFile, OneLinePerElement) {
  // The BOM and the declaration give no line. <Language> keeps only the text before its first
  // child, its "\n" read back as "\r\n", and a second top-level element is accepted.
  Write("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Language>\n"
        "  <Text Key=\"GameYes\">Ja &amp; ok</Text>\n"
        "  <Empty/>\n"
        "  < Padded  Key=\"x\" />\n"
        "</Language>\n"
        "<Next>&lt;b&gt;</Next>\n");
  TStringList l;
  // A successful read must replace what the list held.
  l.Add("stale");
  ASSERT_TRUE(XMLFileToList(path_, l));
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{
                           "<Language>=\r\n  ",
                           "<Language><Text Key=\"GameYes\">=Ja & ok",
                           "<Language><Empty>=",
                           "<Language><Padded  Key=\"x\">=",
                           "<Next>=<b>",
                       }));
}

TEST_F(XMLFile, PathStopsGrowingAfterTenLevels) {
  std::string s;
  for (int d = 1; d <= 12; ++d) s += "<L" + std::to_string(d) + ">" + std::to_string(d);
  // L1 stays open, so Sibling becomes its child at level two.
  for (int d = 12; d >= 2; --d) s += "</L" + std::to_string(d) + ">";
  s += "<Sibling>x</Sibling></L1>";
  Write(s);
  TStringList l;
  ASSERT_TRUE(XMLFileToList(path_, l));
  ASSERT_EQ(l.Count(), 13u);
  std::string path10;
  for (int d = 1; d <= 10; ++d) path10 += "<L" + std::to_string(d) + ">";
  EXPECT_EQ(l[9], path10 + "=10");
  EXPECT_EQ(l[10], path10 + "<L11>=11");
  // L11 is missing here: past ten levels an element adds its own tag to the ten-level path but
  // isn't kept for its children.
  EXPECT_EQ(l[11], path10 + "<L12>=12");
  // Closing the levels beyond the path does not eat the path of what follows.
  EXPECT_EQ(l[12], "<L1><Sibling>=x");
}

TEST_F(XMLFile, UnreadableFileLeavesListAlone) {
  TStringList l;
  l.Add("keep");
  EXPECT_FALSE(XMLFileToList(path_ + ".missing", l));
  EXPECT_EQ(l.Count(), 1u);
}
