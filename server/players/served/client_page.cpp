// Layout of the page: see BuildClientPage below; the lines come in a fixed
// order and each ends with CR LF.
#include "server/players/served/client_page.h"

#include <charconv>
#include <cstdio>

#include "server/core/escape_text.h"
#include "server/core/language_table.h"
#include "server/core/version.h"
#include "server/core/xml_text.h"
#include "server/players/served/client_files.h"
#include "server/players/served/media_files.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

// A setting written where only a number may stand (pixel sizes, ports):
// its integer value, 0 when the text is not a whole number.
std::string Number(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  long long v = 0;
  // from_chars accepts no plus sign and stops at the first character it cannot use, so the end
  // pointer is checked too: " 80 " gives 80, while "12px", an empty text and a number too large
  // for long long give 0.
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) v = 0;
  // Printing the parsed value instead of the text lets only digits and perhaps a minus sign reach
  // the page: "007" comes out as 7.
  return std::to_string(v);
}

class TPage {
 public:
  void Line(std::string_view s) {
    text_.append(s);
    text_.append("\r\n");
  }
  void Param(std::string_view name, std::string_view value) {
    Line("      params." + std::string(name) + " = \"" + PageScriptEscape(value) + "\";");
  }
  // Writes the value without quotes or escaping, so callers pass only numbers made by Number or
  // to_string. An empty value would leave nothing after the equals sign and break the whole script
  // block.
  void RawParam(std::string_view name, std::string_view value) {
    Line("      params." + std::string(name) + " = " + std::string(value) + ";");
  }
  void PSet(std::string_view name, std::string_view value) {
    Line("      pset." + std::string(name) + " = \"" + PageScriptEscape(value) + "\";");
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

// Works in two passes: the loop escapes backslashes, control characters and the two line
// separators, then JSEscape handles the markup characters and quotes. In the other order, the
// backslashes JSEscape adds would be doubled.
std::string PageScriptEscape(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() + 8);
  for (size_t i = 0; i < Text.size(); ++i) {
    // As a plain char, a byte from 0x80 up may be negative and would pass the control character
    // test below; unsigned keeps UTF-8 text unchanged.
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      // Room for four characters and the terminating zero: a tab becomes \x09. A script reads
      // exactly two hex digits here, so a digit that follows in the text stays separate.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < Text.size() && static_cast<unsigned char>(Text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(Text[i + 2]) == 0xA8 || static_cast<unsigned char>(Text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(Text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // The separators take three bytes in UTF-8, E2 80 A8 or E2 80 A9. The loop's own step passes
      // one of them, so 2 more are skipped.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return JSEscape(out);
}

std::string BuildClientPage(const TClientPageRequest& Request, const TClientPageSettings& S) {
  // Read once, so all tagged links of one page carry the same sum even if the files are loaded
  // again meanwhile.
  const std::string crc = Hex8(ClientSourceCrc());
  // Makes a link for an HTML attribute, hence the escaped ampersands. A new version or sum changes
  // the URL, so a browser does not take its cached copy of the old file.
  auto link = [&](const char* name) {
    return std::string("Source?Name=") + name + "&amp;Ver=" + URLEncode(kDVVersion) + "&amp;Crc=" + crc;
  };
  const std::string T = Number(S.WebTopSize), L = Number(S.WebLeftSize), R = Number(S.WebRightSize),
                    B = Number(S.WebBottomSize);
  const int slot = Request.Language;
  TPage p;
  p.Line("<!DOCTYPE html>");
  p.Line("<html style=\"width: 100%; height: 100%; overflow: hidden;\">");
  p.Line("  <head>");
  p.Line("    <title>" + XMLEscape(S.SiteName) + "</title>");
  p.Line("    <meta charset=\"UTF-8\">");
  p.Line("    <meta id=\"viewport\" name=\"viewport\" content=\"width=960\">");
  p.Line("    <meta name=\"apple-mobile-web-app-capable\" content=\"yes\">");
  p.Line("    <link rel=\"apple-touch-icon\" sizes=\"128x128\" href=\"Image?Name=MobileIcon\">");
  p.Line("    <meta name=\"mobile-web-app-capable\" content=\"yes\">");
  p.Line("    <link rel=\"icon\" sizes=\"128x128\" href=\"Image?Name=MobileIcon\">");
  p.Line("    <link rel=\"manifest\" href=\"Source?Name=Manifest\">");
  p.Line("    <link href=\"" + link("PokerMinCss") + "\" rel=\"stylesheet\" type=\"text/css\">");
  p.Line("    <style type=\"text/css\">");
  p.Line("      body { height: 100%; margin: 0; padding: 0; overflow: hidden; }");
  p.Line("      .edgepanel { display: none; position: absolute; overflow: hidden; background-color: " +
         S.ClientColorBackground + "; }");
  p.Line("      .centerpanel { position: absolute; overflow: hidden; }");
  p.Line("      #top_div { top: 0px; left: 0px; right: 0px; height: " + T + "px; }");
  p.Line("      #left_div { top: " + T + "px; left: 0px; width: " + L + "px; bottom: " + B + "px; }");
  p.Line("      #right_div { top: " + T + "px; right: 0px; width: " + R + "px; bottom: " + B + "px; }");
  p.Line("      #bottom_div { bottom: 0px; left: 0px; right: 0px; height: " + B + "px; }");
  // Text in a style element is not decoded as HTML, so the ampersand stands plain here. The image
  // sum in the URL keeps a browser from showing an old cached loader picture.
  p.Line("      #client_div { top: " + T + "px; left: " + L + "px; right: " + R + "px; bottom: " + B +
         "px; background-color: " + S.ClientColorBackground + "; background-image: url(\"Image?Name=Loader&Crc=" +
         Hex8(ImageCheckSum()) + "\"); background-repeat: no-repeat; background-position: center; }");
  p.Line("      #client_div button, #client_div input, #client_div select { font-family: inherit; font-size: inherit; }");
  p.Line("      #client_div div, #client_div table { position: absolute; }");
  p.Line("    </style>");
  if (!S.WebHeadHTML.empty()) p.Line("    " + S.WebHeadHTML);
  p.Line("    <script>");
  p.Line("      var params = {};");
  // The WSS port is used only for a secure request with ProxyWSS off. With ProxyWSS on, the page
  // names WSPort, while useSSL below still says Yes because it follows Request.Secure alone.
  const bool wss = Request.Secure && !S.ProxyWSS;
  p.Param("sitePlatform", "Win32");
  p.RawParam("packetPort", Number(wss ? S.WSSPort : S.WSPort));
  p.Param("sitePassword", S.SitePassword);
  p.Param("useSSL", Request.Secure ? "Yes" : "No");
  p.Param("rabbitHunt", S.RabbitHunt ? "Yes" : "No");
  p.Param("sitAndGoTab", S.SitAndGoTab);
  p.Param("bannerOfs", S.TableBannerOffset);
  p.Param("fontFamily", S.FontFamily);
  p.Param("fontSmall", S.FontSizeSmall);
  p.Param("fontNormal", S.FontSizeNormal);
  p.Param("fontLarge", S.FontSizeLarge);
  p.Param("buttonRadius", S.ButtonRadius);
  p.Param("gradients", S.ClientGradients);
  p.RawParam("minWidth", Number(S.WebMinWidth));
  p.RawParam("minHeight", Number(S.WebMinHeight));
  p.Param("connectFull", LangText(lkLobbyButtonFull, slot));
  p.Param("connectReg", LangText(lkLobbyButtonReg, slot));
  p.Param("connectRotate", LangText(lkConnectRotate, slot));
  p.Param("connectMsg", LangText(lkConnectMessage, slot));
  p.Param("connectError", LangText(lkConnectError, slot));
  p.Param("connectError4000", LangText(lkConnectError4000, slot));
  p.Param("connectError4001", LangText(lkConnectError4001, slot));
  p.Param("connectError4002", LangText(lkConnectError4002, slot));
  p.Param("connectError4003", LangText(lkConnectError4003, slot));
  p.Param("connectTextColor", S.ClientColorBackgroundText);
  p.Param("showNetChips", S.ClientNetChips);
  // Optional parameters are left out when empty, so the client's script finds them undefined, not
  // set to an empty string.
  if (!Request.GUIMode.empty()) p.Param("guiMode", LowerCase(Request.GUIMode));
  p.RawParam("language", std::to_string(slot));
  if (!Request.LoginName.empty()) p.Param("loginName", Request.LoginName);
  if (!Request.LoginPassword.empty()) p.Param("loginPassword", Request.LoginPassword);
  if (!Request.SessionKey.empty()) p.Param("sessionKey", Request.SessionKey);
  // The type, password and delimiter are written only along with a table name; the type is then
  // written even when empty.
  if (!Request.TableName.empty()) {
    p.Param("tableName", Request.TableName);
    p.Param("tableType", Request.TableType);
    if (!Request.TablePassword.empty()) p.Param("tablePassword", Request.TablePassword);
    if (!Request.TableDelimiter.empty()) p.Param("tableDelimiter", Request.TableDelimiter);
  }
  if (!S.LogoutLink.empty()) p.Param("logoutLink", S.LogoutLink);
  p.Param("sixPlus", "Yes");
  p.Line("      var pset = {};");
  // Paired by position with PlayerSettings, so both must change together: the ninth name, Deck,
  // takes entry 8, PSCardDeck, and PostFlopButton4 takes entry 19.
  static const char* const kPSet[20] = {
      "DecimalUSA",      "LobbyChatTime",   "TableChatTime",   "ChatBlockAsterisk", "TimeFormat12",
      "BringToFront",    "HandHelper",      "AutoMuck",        "Deck",              "DealFaceDown",
      "MuteDealer",      "Rules6Holdem",    "PreFlopButton1",  "PreFlopButton2",    "PreFlopButton3",
      "PreFlopButton4",  "PostFlopButton1", "PostFlopButton2", "PostFlopButton3",   "PostFlopButton4"};
  for (int i = 0; i < 20; ++i) p.PSet(kPSet[i], S.PlayerSettings[i]);
  p.Line("    </script>");
  // jQuery stands before the client's script and the inline script that uses $, since plain script
  // tags run in page order.
  p.Line("    <script src=\"" + link("JQueryMinJs") + "\" type=\"text/javascript\"></script>");
  p.Line("    <script src=\"" + link("PokerMinJs") + "\" type=\"text/javascript\"></script>");
  p.Line("  </head>");
  p.Line("  <body>");
  p.Line("    <div id=\"top_div\" class=\"edgepanel\">" + S.WebTopHTML + "</div>");
  p.Line("    <div id=\"left_div\" class=\"edgepanel\">" + S.WebLeftHTML + "</div>");
  p.Line("    <div id=\"client_div\" class=\"centerpanel\"></div>");
  p.Line("    <div id=\"right_div\" class=\"edgepanel\">" + S.WebRightHTML + "</div>");
  p.Line("    <div id=\"bottom_div\" class=\"edgepanel\">" + S.WebBottomHTML + "</div>");
  p.Line("    <script>if (\"WebSocket\" in window == false) alert(\"Error: this browser does not support WebSockets\");</script>");
  // Inside a script the link is a URL, not HTML text: its "&" stays plain.
  std::string htm = link("ClientHtm");
  // Each pass shortens the text by four characters, so the search ends. Left escaped, the request
  // would carry a parameter named "amp;Ver" in place of "Ver".
  for (size_t at; (at = htm.find("&amp;")) != std::string::npos;) htm.replace(at, 5, "&");
  // Waits for the window's load event, then requests the markup for client_div. poker() is called
  // from the callback, because before that the elements of the markup are not yet in the page.
  p.Line("    <script>$(window).on(\"load\", function () { $(\"#client_div\").load(\"" + htm +
         "\", function () { poker(); }); });</script>");
  p.Line("  </body>");
  p.Line("</html>");
  return p.Take();
}
