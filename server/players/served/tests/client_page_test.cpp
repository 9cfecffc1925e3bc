// The client page has its fixed lines in order, each ended by CR LF; script
// values are escaped so no value can end its string or its script (line
// breaks, backslashes and the HTML specials included) while ordinary values
// come out unchanged; the optional params appear only when given; the
// connect texts follow the page's language slot; HTTPS and ProxyWSS choose
// the WebSocket port; every link carries the same CRC sum of the five files.
#include "server/players/served/client_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/language_table.h"
#include "server/players/served/client_files.h"
#include "server/players/served/media_files.h"

namespace {

// The search position ends just past the last CR LF, so leftover text shows up as a mismatch:
// "a\r\nb" stops at 3 while the size is 4.
std::vector<std::string> Lines(const std::string& page) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t e; (e = page.find("\r\n", at)) != std::string::npos; at = e + 2) out.push_back(page.substr(at, e - at));
  EXPECT_EQ(at, page.size()) << "every line ends with CR LF";
  return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// Passing 0 to rfind allows a match only at the start of the line, so nothing further along is
// searched.
bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// The page puts checksums of the loaded files into its links, so both lists are loaded before each
// test and freed after it. Google Test makes a new fixture object per test, so changes to s_ and
// r_ do not carry over.
class ClientPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadClientFiles();
    // Empty media settings select the built-in images, which keeps the result independent of files
    // on the machine.
    LoadImages({});
    s_.SiteName = "Dorvik";
    s_.ClientColorBackground = "#C9BBA1";
    s_.WSPort = "8080";
    s_.WSSPort = "8443";
    s_.WebTopSize = "0";
    s_.WebMinWidth = "800";
    s_.WebMinHeight = "600";
    // Each slot gets a different value, so two player settings swapped in the page would be
    // noticed.
    for (int i = 0; i < 20; ++i) s_.PlayerSettings[i] = "v" + std::to_string(i);
  }
  void TearDown() override {
    FreeClientFiles();
    FreeImages();
  }
  TClientPageSettings s_;
  TClientPageRequest r_;
};

}  // namespace

TEST_F(ClientPageTest, FixedLinesInOrder) {
  auto lines = Lines(BuildClientPage(r_, s_));
  // A fatal check, because the fixed indexes read below would run past the end of a shorter page.
  ASSERT_GE(lines.size(), 44u);
  EXPECT_EQ(lines[0], "<!DOCTYPE html>");
  EXPECT_EQ(lines[1], "<html style=\"width: 100%; height: 100%; overflow: hidden;\">");
  EXPECT_EQ(lines[3], "    <title>Dorvik</title>");
  EXPECT_EQ(lines[10], "    <link rel=\"manifest\" href=\"Source?Name=Manifest\">");
  const std::string crc = Hex8(ClientSourceCrc());
  // Inside an HTML attribute the ampersands are written as entities. The style rule checked next
  // has plain ones, because style text is not entity-decoded.
  EXPECT_EQ(lines[11], "    <link href=\"Source?Name=PokerMinCss&amp;Ver=7.19&amp;Crc=" + crc +
                           "\" rel=\"stylesheet\" type=\"text/css\">");
  EXPECT_EQ(lines[20], "      #client_div { top: 0px; left: 0px; right: 0px; bottom: 0px; background-color: #C9BBA1; "
                       "background-image: url(\"Image?Name=Loader&Crc=" + Hex8(ImageCheckSum()) +
                           "\"); background-repeat: no-repeat; background-position: center; }");
  EXPECT_EQ(lines[24], "    <script>");  // no head line without WebHeadHTML
  EXPECT_EQ(lines[25], "      var params = {};");
  EXPECT_EQ(lines[26], "      params.sitePlatform = \"Win32\";");
  EXPECT_EQ(lines[27], "      params.packetPort = 8080;");
  EXPECT_EQ(lines.back(), "</html>");
  EXPECT_TRUE(Has(lines, "    <script src=\"Source?Name=JQueryMinJs&amp;Ver=7.19&amp;Crc=" + crc +
                             "\" type=\"text/javascript\"></script>"));
  EXPECT_TRUE(Has(lines, "    <script src=\"Source?Name=PokerMinJs&amp;Ver=7.19&amp;Crc=" + crc +
                             "\" type=\"text/javascript\"></script>"));
  EXPECT_TRUE(Has(lines, "      params.minWidth = 800;"));
  EXPECT_TRUE(Has(lines, "      params.language = 0;"));
  EXPECT_TRUE(Has(lines, "      params.rabbitHunt = \"No\";"));
  EXPECT_TRUE(Has(lines, "      params.sixPlus = \"Yes\";"));
  EXPECT_TRUE(Has(lines, "      pset.DecimalUSA = \"v0\";"));
  EXPECT_TRUE(Has(lines, "      pset.PostFlopButton4 = \"v19\";"));
  // Matching by prefix catches these parameters whatever value they might carry, even an empty
  // one.
  for (const char* absent : {"params.guiMode", "params.loginName", "params.loginPassword", "params.sessionKey",
                             "params.tableName", "params.tableType", "params.logoutLink"})
    EXPECT_FALSE(HasPrefix(lines, std::string("      ") + absent)) << absent;
  // Unsigned addition wraps modulo 2^32, so the total matches regardless of the order in which the
  // five CRCs are added.
  uint32_t sum = 0;
  for (const char* n : {"ClientHtm", "JQueryMinJs", "PokerMinCss", "PokerMinJs", "Manifest"})
    sum += FindClientFile(n)->Crc();
  EXPECT_EQ(ClientSourceCrc(), sum);
}

TEST_F(ClientPageTest, ScriptValuesAreEscaped) {
  // The tab and NUL case passes its length of 9 because a string made from a bare literal would
  // stop at the NUL. U+2028 and U+2029 are covered since JavaScript has treated them as line ends,
  // while the accented letters and the euro sign must pass through as they are.
  struct {
    std::string in, out;
  } cases[] = {
      {"plain value 123", "plain value 123"},
      {"a\"b", "a\\x22b"},
      {"</script><b>&", "\\x3C/script\\x3E\\x3Cb\\x3E\\x26"},
      {"back\\slash", "back\\\\slash"},
      {"line\r\nbreak", "line\\r\\nbreak"},
      {std::string("tab\tnul\0x", 9), "tab\\x09nul\\x00x"},
      {"sep\xE2\x80\xA8para\xE2\x80\xA9", "sep\\u2028para\\u2029"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    // Each value is checked twice, directly and through a whole page, where an unescaped CR LF
    // would also split the expected line in two.
    EXPECT_EQ(PageScriptEscape(c.in), c.out);
    r_.LoginName = c.in;
    auto lines = Lines(BuildClientPage(r_, s_));
    EXPECT_TRUE(Has(lines, "      params.loginName = \"" + c.out + "\";")) << c.out;
  }
  // The same kind of character is escaped by context: the title is HTML and gets entities, while
  // the password sits in a script string and gets \x22.
  s_.SiteName = "A&B <C>";
  s_.SitePassword = "pa\"ss";
  auto lines = Lines(BuildClientPage(r_, s_));
  EXPECT_EQ(lines[3], "    <title>A&amp;B &lt;C&gt;</title>");
  EXPECT_TRUE(Has(lines, "      params.sitePassword = \"pa\\x22ss\";"));
}

TEST_F(ClientPageTest, OptionalParamsWhenGiven) {
  r_.GUIMode = "Mobile";
  r_.LoginPassword = "pw";
  r_.SessionKey = "KEY";
  r_.TableName = "Table 1";
  auto lines = Lines(BuildClientPage(r_, s_));
  // The mode is lower-cased on its way into the page: "Mobile" becomes "mobile".
  EXPECT_TRUE(Has(lines, "      params.guiMode = \"mobile\";"));
  EXPECT_TRUE(Has(lines, "      params.loginPassword = \"pw\";"));
  EXPECT_TRUE(Has(lines, "      params.sessionKey = \"KEY\";"));
  EXPECT_TRUE(Has(lines, "      params.tableName = \"Table 1\";"));
  // Giving a table name brings out tableType even when it is empty, whereas an empty tablePassword
  // is left out.
  EXPECT_TRUE(Has(lines, "      params.tableType = \"\";"));
  EXPECT_FALSE(HasPrefix(lines, "      params.tablePassword"));
  r_.TablePassword = "tp";
  r_.TableDelimiter = ",";
  s_.LogoutLink = "https://example.invalid/";
  s_.WebHeadHTML = "<meta name=\"x\">";
  s_.RabbitHunt = true;
  lines = Lines(BuildClientPage(r_, s_));
  EXPECT_TRUE(Has(lines, "      params.tablePassword = \"tp\";"));
  EXPECT_TRUE(Has(lines, "      params.tableDelimiter = \",\";"));
  EXPECT_TRUE(Has(lines, "      params.logoutLink = \"https://example.invalid/\";"));
  EXPECT_TRUE(Has(lines, "      params.rabbitHunt = \"Yes\";"));
  // The head line takes index 24, where the opening script tag stands when WebHeadHTML is empty.
  EXPECT_EQ(lines[24], "    <meta name=\"x\">");
}

TEST_F(ClientPageTest, SecureAndProxyChooseThePort) {
  struct {
    bool secure, proxy;
    const char* port;
    // In the last case port and SSL flag part ways: behind the proxy the page names the plain port
    // 8080 but still reports SSL as on.
    const char* ssl;
  } cases[] = {{false, false, "8080", "No"}, {true, false, "8443", "Yes"}, {true, true, "8080", "Yes"}};
  for (const auto& c : cases) {
    r_.Secure = c.secure;
    s_.ProxyWSS = c.proxy;
    auto lines = Lines(BuildClientPage(r_, s_));
    EXPECT_TRUE(Has(lines, std::string("      params.packetPort = ") + c.port + ";"));
    EXPECT_TRUE(Has(lines, std::string("      params.useSSL = \"") + c.ssl + "\";"));
  }
}

TEST_F(ClientPageTest, ConnectTextsFollowTheSlot) {
  TLangVar& v = LangVar(lkConnectError);
  // The language table is shared by the whole process, so the text of slot 3 is kept here and put
  // back at the end. The EXPECT checks in between do not leave the test on failure, so the restore
  // is still reached.
  const std::string old = v.Value(3, true);
  v.SetValue(3, "Verbindungsfehler");
  r_.Language = 3;
  auto lines = Lines(BuildClientPage(r_, s_));
  EXPECT_TRUE(Has(lines, "      params.connectError = \"Verbindungsfehler\";"));
  EXPECT_TRUE(Has(lines, "      params.language = 3;"));
  r_.Language = 0;
  lines = Lines(BuildClientPage(r_, s_));
  // The expected text goes through the same escaping as the page, so the check holds whatever
  // characters the default wording contains.
  EXPECT_TRUE(Has(lines, "      params.connectError = \"" + PageScriptEscape(LangText(lkConnectError, 0)) + "\";"));
  v.SetValue(3, old);
}

TEST_F(ClientPageTest, NonNumericSizesAndPortsBecomeZero) {
  // Leading digits do not rescue a bad value: "10; } ..." must give 0px rather than 10px, and the
  // port below 0 rather than 80. That keeps stray text out of the style rule and the script.
  s_.WebLeftSize = "10; } body { display:none";
  s_.WSPort = "80\"80";
  auto lines = Lines(BuildClientPage(r_, s_));
  EXPECT_TRUE(HasPrefix(lines, "      #left_div { top: 0px; left: 0px; width: 0px;"));
  EXPECT_TRUE(Has(lines, "      params.packetPort = 0;"));
}
