// The bootstrap page of the player client: generated for every request to
// "/", it carries the site's title and icons, the page layout with its edge
// panels, the script objects `params` (what the client needs before it
// connects) and `pset` (default player settings), and the links to the
// client's static files, each tagged with the sum of their CRCs.
//
// Pure apart from reading the language table and the published CRC sums;
// any number of threads build pages at once.
#pragma once

#include <string>

struct TClientPageRequest {
  std::string LoginName, LoginPassword, SessionKey;  // empty: not given
  bool Secure = false;  // HTTPS port, or ProxyWSS on and a host that is not loopback
  int Language = 0;     // already checked by the router
  std::string GUIMode, TableDelimiter, TablePassword, TableType, TableName;
};

// The settings the page reads, as their stored texts.
struct TClientPageSettings {
  std::string SiteName, SitePassword;
  std::string ClientColorBackground, ClientColorBackgroundText;
  std::string WebTopSize, WebLeftSize, WebRightSize, WebBottomSize;
  std::string WebTopHTML, WebLeftHTML, WebRightHTML, WebBottomHTML, WebHeadHTML;
  std::string WSPort, WSSPort;
  bool ProxyWSS = false;
  bool RabbitHunt = false;
  std::string SitAndGoTab, TableBannerOffset, FontFamily, FontSizeSmall, FontSizeNormal, FontSizeLarge;
  std::string ButtonRadius, ClientGradients, WebMinWidth, WebMinHeight, ClientNetChips, LogoutLink;
  // PSDecimalUSA, PSLobbyChatTime, PSTableChatTime, PSChatBlockAsterisk, PSTimeFormat12,
  // PSBringToFront, PSHandHelper, PSAutoMuck, PSCardDeck, PSDealFaceDown, PSMuteDealer,
  // PSRules6Holdem, PSPreFlopButton1..4, PSPostFlopButton1..4: in this order.
  std::string PlayerSettings[20];
};

// The page text, each line ended by CR LF. Reads ImageCheckSum() and
// ClientSourceCrc() as published by the loaders.
std::string BuildClientPage(const TClientPageRequest& Request, const TClientPageSettings& Settings);

// A value for a double-quoted string inside the page's scripts: backslash,
// CR, LF, other control characters, U+2028 and U+2029 escaped, then <, >, &
// and " as \x3C, \x3E, \x26 and \x22. Other characters are unchanged.
std::string PageScriptEscape(std::string_view Text);
