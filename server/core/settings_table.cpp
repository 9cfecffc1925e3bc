// The settings table: key, editor kind, default, caption and help text of
// every system setting, and the console's 14 category headers.
//
// The defaults are behaviour: a new installation runs with exactly these
// values. The 15 settings under "Manager Settings" are overwritten at every
// service start with the instance settings of the registry, whose defaults are
// the same.
#include "server/core/settings_table.h"

namespace {
// Ten emoticons, each line: hexadecimal code point, "=", the emoticon, CR LF.
constexpr const char* kDefaultEmoticons =
    "2639=:(\r\n"
    "1F604=:D\r\n"
    "1F609=;)\r\n"
    "1F60A=:)\r\n"
    "1F60E=8)\r\n"
    "1F610=:|\r\n"
    "1F616=:?\r\n"
    "1F61D=:P\r\n"
    "1F620=:x\r\n"
    "1F632=:o\r\n";
}  // namespace

namespace Setting {

// Site Information
TSysVar SiteName(vtSiteName, etText, "SiteName", "", "Site name",
    "Name of the site, shown in the client and sent to the directory listing.");
TSysVar SiteDescription(vtSiteDescription, etMemo, "SiteDescription", "", "Site description",
    "Sent to the directory listing; the console cuts it to 500 characters.");
TSysVar SitePassword(vtSitePassword, etText, "SitePassword", "", "Site password",
    "When set, the player page first asks for it; also flags the listing entry as private.");
TSysVar SitePasswordPOST(vtSitePasswordPOST, etBool, "SitePasswordPOST", "No", "Site password POST",
    "The site-password form uses POST instead of GET.");
TSysVar SiteNews(vtSiteNews, etMemo, "SiteNews", "", "Site news",
    "Text shown after login as SiteNewsShow says; a change stamps SiteNewsDate.");
TSysVar SiteNewsShow(vtSiteNewsShow, etText, "SiteNewsShow", "New", "Site news show",
    "One of New, Yes, No; New shows the news only when edited since the player's previous login.");
TSysVar SiteFAQ(vtSiteFAQ, etMemo, "SiteFAQ", "", "Site FAQ",
    "Frequently asked questions shown in the client; may hold HTML markup.");
TSysVar SiteEmail(vtSiteEmail, etText, "SiteEmail", "", "Support email",
    "E-mail address where players can contact support.");
TSysVar WebSite(vtWebSite, etText, "WebSite", "", "Support web site",
    "Address of the support web site; must begin with http.");
TSysVar DirListing(vtDirListing, etBool, "DirListing", "No", "Directory listing",
    "When Yes, the server is listed in the public server directory.");
TSysVar InternetURL(vtInternetURL, etLookup, "InternetURL", "", "Internet URL",
    "Address (IP or domain name) given to the directory; IPv6 in square brackets; the lookup button fetches the public address.");
TSysVar AppendPort(vtAppendPort, etBool, "AppendPort", "Yes", "Auto append port",
    "The directory URL gets \":\" and the HTTP (or HTTPS) port when the port is not the protocol default.");
TSysVar AutoLookup(vtAutoLookup, etBool, "AutoLookup", "No", "Auto lookup IP",
    "The public address is looked up at every game-server start and stored in InternetURL.");

// Manager Settings
TSysVar AdminHash(vtAdminHash, etHash, "AdminHash", "", "Administrator password",
    "Salted hash of the administrator password; blank disables the Administrator account.");
TSysVar AdminPath(vtAdminPath, etText, "AdminPath", "admin", "Admin path",
    "Path of the admin console under the web root.");
TSysVar AdminTimeout(vtAdminTimeout, etText, "AdminTimeout", "0", "Admin timeout",
    "Minutes an admin session may stay idle; 0 = no limit.");
TSysVar AdminWhitelist(vtAdminWhitelist, etText, "AdminWhitelist", "", "Admin whitelist",
    "One address or domain per line; blank = any; loopback always passes.");
TSysVar HTTPPort(vtHTTPPort, etText, "HTTPPort", "80", "HTTP port",
    "Port of the plain HTTP listener that serves the player client, the admin console and the API.");
TSysVar WSPort(vtWSPort, etText, "WSPort", "8080", "WS port",
    "Port of the plain WebSocket listener used by the player client and the admin console.");
TSysVar SSL(vtSSL, etBool, "SSL", "No", "SSL encryption",
    "When Yes, the HTTPS and secure WebSocket listeners run as well, using the SSL key and certificate files.");
TSysVar SSLKey(vtSSLKey, etFile, "SSLKey", "", "SSL key file",
    "Path of the private key file used for HTTPS and secure WebSocket connections.");
TSysVar SSLPassword(vtSSLPassword, etText, "SSLPassword", "", "SSL password",
    "Password of the SSL key file, when it has one.");
TSysVar SSLCert(vtSSLCert, etFile, "SSLCert", "", "SSL certificate file",
    "Path of the certificate file used for HTTPS and secure WebSocket connections.");
TSysVar SSLRoot(vtSSLRoot, etFile, "SSLRoot", "", "SSL root certificate file",
    "Path of the root (chain) certificate file that goes with the SSL certificate.");
TSysVar SSLRedirect(vtSSLRedirect, etBool, "SSLRedirect", "No", "SSL redirect",
    "When Yes, a request made by domain name that did not arrive on the HTTPS port is redirected to it.");
TSysVar HTTPSPort(vtHTTPSPort, etText, "HTTPSPort", "443", "HTTPS port",
    "Port of the HTTPS listener (used only with SSL encryption on).");
TSysVar WSSPort(vtWSSPort, etText, "WSSPort", "8443", "WSS port",
    "Port of the secure WebSocket listener (used only with SSL encryption on).");
TSysVar LocalIP(vtLocalIP, etText, "LocalIP", "All", "Local IP address",
    "Addresses to bind, one per line, or All.");

// Server Settings
TSysVar MaxSessions(vtMaxSessions, etText, "MaxSessions", "500", "Max sessions",
    "Most player sessions at one time; 0 admits no new session.");
TSysVar MaxIdleMinutes(vtMaxIdleMinutes, etText, "MaxIdleMinutes", "0", "Max idle minutes",
    "Idle player connections are closed after this many minutes; 0 = never.");
TSysVar MaxDisconMinutes(vtMaxDisconMinutes, etText, "MaxDisconMinutes", "2", "Max disconnect minutes",
    "A disconnected player is logged out after this many minutes.");
TSysVar AllowDupeIPs(vtAllowDupeIPs, etBool, "AllowDupeIPs", "No", "Allow duplicate IPs",
    "No refuses a second login from the same address unless it is in DupeIPWhitelist.");
TSysVar DupeIPWhitelist(vtDupeIPWhitelist, etMemo, "DupeIPWhitelist", "", "Duplicate IP whitelist",
    "One address or domain per line.");
TSysVar AllowDupePCs(vtAllowDupePCs, etBool, "AllowDupePCs", "No", "Allow duplicate PCs",
    "No refuses a second login from the same computer.");
TSysVar AutoStart(vtAutoStart, etBool, "AutoStart", "No", "Auto start server at bootup",
    "When Yes, the game server starts when the service starts (unless the service was started manually with ManualStart).");
TSysVar KeepAlive(vtKeepAlive, etBool, "KeepAlive", "No", "KeepAlive connections",
    "HTTP keep-alive on the web ports; applied to the listeners at once when changed.");
TSysVar ConnectionSweep(vtConnectionSweep, etText, "ConnectionSweep", "0", "Connection sweep minutes",
    "Minutes an idle connection may stay on the HTTP or WS port; 0 = off.");
TSysVar MaxHTTPConnections(vtMaxHTTPConnections, etText, "MaxHTTPConnections", "0", "Max HTTP connections",
    "Most connections at one time on the HTTP ports; 0 = no limit.");
TSysVar MaxHTTPConnectionsIP(vtMaxHTTPConnectionsIP, etText, "MaxHTTPConnectionsIP", "0", "Max HTTP connections per IP",
    "Most connections at one time from one address on the HTTP ports; 0 = no limit.");
TSysVar MaxWSConnections(vtMaxWSConnections, etText, "MaxWSConnections", "0", "Max WS connections",
    "Most connections at one time on the WebSocket ports; 0 = no limit.");
TSysVar MaxWSConnectionsIP(vtMaxWSConnectionsIP, etText, "MaxWSConnectionsIP", "0", "Max WS connections per IP",
    "Most connections at one time from one address on the WebSocket ports; 0 = no limit.");
TSysVar MaxWhitelist(vtMaxWhitelist, etMemo, "MaxWhitelist", "", "Max connection whitelist",
    "Addresses exempt from the four connection limits, one per line.");
TSysVar BadPasswordMax(vtBadPasswordMax, etText, "BadPasswordMax", "0", "Bad password max",
    "Failed logins allowed per address in 5 minutes (players, admins, API); 0 = off.");
TSysVar ProxyIPHeader(vtProxyIPHeader, etText, "ProxyIPHeader", "", "Proxy IP header",
    "Request header that carries the client address behind a reverse proxy; blank = use the socket address.");
TSysVar ProxyWSS(vtProxyWSS, etBool, "ProxyWSS", "No", "Proxy WSS",
    "The client connects with secure WebSocket even when the page came over plain HTTP (TLS ends at a proxy); not for loopback.");
TSysVar SameOriginPolicy(vtSameOriginPolicy, etBool, "SameOriginPolicy", "Yes", "Same-origin policy",
    "WebSocket Host and Origin headers must name the same host.");

// API Settings
TSysVar EnableAPI(vtEnableAPI, etBool, "EnableAPI", "No", "Enable API",
    "When Yes, the HTTP API answers requests; it needs an API password.");
TSysVar APIHash(vtAPIHash, etHash, "APIHash", "", "API password",
    "Salted hash of the API password.");
TSysVar APIWhitelist(vtAPIWhitelist, etMemo, "APIWhitelist", "", "API whitelist",
    "One address or domain per line; blank = any; loopback always passes.");
TSysVar APIPath(vtAPIPath, etText, "APIPath", "api", "API path",
    "Path of the API under the web root, compared without case.");

// Chip Settings
TSysVar FormatPrimary(vtFormatPrimary, etText, "FormatPrimary", "%1%", "Primary currency format",
    "Display mask with the placeholder %1% for the amount.");
TSysVar BalanceStarting(vtBalanceStarting, etCurrency, "BalanceStarting", "0", "Starting primary balance",
    "Money given to a new account.");
TSysVar BalanceNegative(vtBalanceNegative, etBool, "BalanceNegative", "No", "Allow negative primary balance",
    "Balances may fall below zero.");
TSysVar AllowBalanceResets(vtAllowBalanceResets, etBool, "AllowBalanceResets", "No", "Allow primary balance resets",
    "A player below the starting balance may ask for a reset.");
TSysVar BalanceReset(vtBalanceReset, etText, "BalanceReset", "60", "Primary balance reset minutes",
    "Minutes between two balance resets.");
TSysVar AllowTransfers(vtAllowTransfers, etBool, "AllowTransfers", "No", "Allow primary chip transfers",
    "Players may send each other money (each account also needs its own transfer and accept flags).");
TSysVar SecondaryCurrency(vtSecondaryCurrency, etBool, "SecondaryCurrency", "No", "Enable secondary currency",
    "Enables the secondary currency (Balance2).");
TSysVar FormatSecondary(vtFormatSecondary, etText, "FormatSecondary", "%1%", "Secondary currency format",
    "Display mask of secondary-currency amounts, with the placeholder %1% for the amount.");
TSysVar BalanceStarting2(vtBalanceStarting2, etCurrency, "BalanceStarting2", "0", "Starting secondary balance",
    "Secondary-currency money given to a new account.");
TSysVar BalanceNegative2(vtBalanceNegative2, etBool, "BalanceNegative2", "No", "Allow negative secondary balance",
    "Secondary-currency balances may fall below zero.");
TSysVar AllowBalanceResets2(vtAllowBalanceResets2, etBool, "AllowBalanceResets2", "No", "Allow secondary balance resets",
    "A player below the starting secondary balance may ask for a reset.");
TSysVar BalanceReset2(vtBalanceReset2, etText, "BalanceReset2", "60", "Secondary balance reset minutes",
    "Minutes between two secondary balance resets.");
TSysVar AllowTransfers2(vtAllowTransfers2, etBool, "AllowTransfers2", "No", "Allow secondary chip transfers",
    "Players may send each other secondary-currency money (each account also needs its own transfer and accept flags).");

// Account Settings
TSysVar RequireSessionKeys(vtRequireSessionKeys, etBool, "RequireSessionKeys", "No", "Require session keys",
    "Players may log in only with a single-use session key made through the API.");
TSysVar PlayerNameMin(vtPlayerNameMin, etText, "PlayerNameMin", "3", "Minimum name length",
    "Shortest player name; the longest is 12.");
TSysVar AllowUnicodeNames(vtAllowUnicodeNames, etBool, "AllowUnicodeNames", "Yes", "Allow Unicode names",
    "No restricts names to A-Z, digits, hyphen and underscore.");
TSysVar AllowNewAccounts(vtAllowNewAccounts, etBool, "AllowNewAccounts", "Yes", "Allow new accounts",
    "When Yes, players may create their own accounts from the client.");
TSysVar AllowAccountChanges(vtAllowAccountChanges, etBool, "AllowAccountChanges", "Yes", "Allow account changes",
    "When Yes, players may change their own account details from the client.");
TSysVar AllowPasswordRecovery(vtAllowPasswordRecovery, etBool, "AllowPasswordRecovery", "No", "Allow password recovery",
    "Client offers a password reset by mailed code; needs SMTPHost.");
TSysVar ValidateEmails(vtValidateEmails, etBool, "ValidateEmails", "No", "Validate email addresses",
    "A code mailed to the player must be entered before the first login and after an e-mail change; needs SMTPHost.");
TSysVar AllowDupeEmails(vtAllowDupeEmails, etBool, "AllowDupeEmails", "No", "Allow duplicate email addresses",
    "When Yes, several accounts may share one e-mail address.");
TSysVar CrashRecovery(vtCrashRecovery, etBool, "CrashRecovery", "Yes", "Crash recovery",
    "When Yes, the money left on tables by a server crash (the CrashProtect files) is refunded when the service starts.");
TSysVar RealNameEnable(vtRealNameEnable, etBool, "RealNameEnable", "Yes", "Enable Real Name field",
    "When Yes, accounts have a Real Name field.");
TSysVar LocationEnable(vtLocationEnable, etBool, "LocationEnable", "Yes", "Enable Location field",
    "When Yes, accounts have a Location field.");
TSysVar GenderEnable(vtGenderEnable, etBool, "GenderEnable", "Yes", "Enable Gender field",
    "When Yes, accounts have a Gender field.");
TSysVar CustomField1(vtCustomField1, etText, "CustomField1", "", "Custom field #1",
    "Name and description separated by a colon; blank hides the field.");
TSysVar CustomField2(vtCustomField2, etText, "CustomField2", "", "Custom field #2",
    "Custom account field #2: a name and a description separated by a colon; blank hides the field.");
TSysVar CustomField3(vtCustomField3, etText, "CustomField3", "", "Custom field #3",
    "Custom account field #3: a name and a description separated by a colon; blank hides the field.");
TSysVar CustomField4(vtCustomField4, etText, "CustomField4", "", "Custom field #4",
    "Custom account field #4: a name and a description separated by a colon; blank hides the field.");
TSysVar CustomField5(vtCustomField5, etText, "CustomField5", "", "Custom field #5",
    "Custom account field #5: a name and a description separated by a colon; blank hides the field.");
TSysVar AllowDupeTickets(vtAllowDupeTickets, etBool, "AllowDupeTickets", "No", "Allow duplicate tickets",
    "An account may hold the same ticket token more than once.");
TSysVar AllowSuspend(vtAllowSuspend, etBool, "AllowSuspend", "No", "Allow self-suspension",
    "Players may suspend their own account for a time.");

// Client Settings
TSysVar Language1(vtLanguage1, etBool, "Language1", "No", "Enable custom language 1",
    "Enable custom language slot 1. A language slot can only be enabled when the slot below it is enabled too.");
TSysVar Language2(vtLanguage2, etBool, "Language2", "No", "Enable custom language 2",
    "Enable custom language slot 2. A language slot can only be enabled when the slot below it is enabled too.");
TSysVar Language3(vtLanguage3, etBool, "Language3", "No", "Enable custom language 3",
    "Enable custom language slot 3. A language slot can only be enabled when the slot below it is enabled too.");
TSysVar Language4(vtLanguage4, etBool, "Language4", "No", "Enable custom language 4",
    "Enable custom language slot 4. A language slot can only be enabled when the slot below it is enabled too.");
TSysVar Language5(vtLanguage5, etBool, "Language5", "No", "Enable custom language 5",
    "Enable custom language slot 5. A language slot can only be enabled when the slot below it is enabled too.");
TSysVar ClientRemoveAbout(vtClientRemoveAbout, etBool, "ClientRemoveAbout", "No", "Remove About dialog",
    "When Yes, the client does not show its About dialog.");
TSysVar SitAndGoTab(vtSitAndGoTab, etBool, "SitAndGoTab", "No", "Sit and Go tab",
    "Start-when-full tournaments get their own lobby tab.");
TSysVar LogoutLink(vtLogoutLink, etText, "LogoutLink", "", "Logout link",
    "Page the client opens after logout.");
TSysVar ChatTitle(vtChatTitle, etBool, "ChatTitle", "No", "Show player title in chat",
    "The player's title in brackets before the name in chat.");
TSysVar TableChat(vtTableChat, etBool, "TableChat", "Yes", "Table chat",
    "Players may chat at tables.");
TSysVar LobbyChat(vtLobbyChat, etBool, "LobbyChat", "Yes", "Lobby chat",
    "Lobby chat box shown.");
TSysVar LobbyChatPermission(vtLobbyChatPermission, etText, "LobbyChatPermission", "", "Lobby chat permission",
    "Permission token a player needs to use the lobby chat; a leading \"-\" excludes the holders of the token instead. Blank lets everyone chat.");
TSysVar ChatFilter(vtChatFilter, etMemo, "ChatFilter", "", "Profanity filter",
    "One word or phrase per line. Each is replaced by asterisks in chat, and player names and locations that contain one are refused.");
TSysVar ChatEmoticons(vtChatEmoticons, etMemo, "ChatEmoticons", kDefaultEmoticons, "Emoticons filter",
    "One emoticon per line, written as the character's hexadecimal code point, \"=\" and the emoticon text (for example 1F60A=:) ). An emoticon typed as a word of its own in chat is replaced by that character.");
TSysVar ChatFloodMax(vtChatFloodMax, etText, "ChatFloodMax", "0", "Chat flood max",
    "Chat lines allowed per flood period; 0 = off.");
TSysVar ChatFloodPeriod(vtChatFloodPeriod, etText, "ChatFloodPeriod", "0", "Chat flood period",
    "Length of the chat flood period, in seconds.");
TSysVar ChatFloodPenalty(vtChatFloodPenalty, etText, "ChatFloodPenalty", "0", "Chat flood penalty",
    "Minutes of chat suspension for a player who floods the chat.");
TSysVar InviteSeconds(vtInviteSeconds, etText, "InviteSeconds", "30", "Table invite seconds",
    "Seconds a waiting-list player has to take an offered seat.");
TSysVar TourneyStartSeconds(vtTourneyStartSeconds, etText, "TourneyStartSeconds", "30", "Tournament start seconds",
    "Seconds before the first tournament hand after seating.");
TSysVar AllInPause(vtAllInPause, etText, "AllInPause", "0", "All-in pause seconds",
    "Seconds before each board street in an all-in of a pot-limit or no-limit game.");
TSysVar ShowdownSeconds(vtShowdownSeconds, etText, "ShowdownSeconds", "2", "Showdown seconds",
    "Seconds of pause after a hand with a showdown.");
TSysVar RebuySeconds(vtRebuySeconds, etText, "RebuySeconds", "10", "Rebuy seconds",
    "Seconds a busted ring player has to add chips.");
TSysVar RunTwiceIcon(vtRunTwiceIcon, etBool, "RunTwiceIcon", "Yes", "Run-it-twice icon",
    "Show a mark over players who chose run-it-twice.");
TSysVar RunTwiceSeconds(vtRunTwiceSeconds, etText, "RunTwiceSeconds", "15", "Run-it-twice seconds",
    "Seconds to answer run once or twice.");
TSysVar ChopSeconds(vtChopSeconds, etText, "ChopSeconds", "30", "Player chop seconds",
    "Seconds to accept a tournament chop.");
TSysVar HandHighlight(vtHandHighlight, etBool, "HandHighlight", "Yes", "Highlight winning hand",
    "Dim unused cards at showdown.");
TSysVar AllowLurkers(vtAllowLurkers, etBool, "AllowLurkers", "Yes", "Allow lurkers",
    "Visitors may watch before logging in.");
TSysVar PlayerProfileURL(vtPlayerProfileURL, etText, "PlayerProfileURL", "", "Player profile URL",
    "Page opened for a player profile; \"?Player=\" and the name are appended.");
TSysVar PlayerAccountURL(vtPlayerAccountURL, etText, "PlayerAccountURL", "", "Player account URL",
    "Page opened from the account menu; Player and Key parameters are appended.");
TSysVar AutoCheck(vtAutoCheck, etBool, "AutoCheck", "Yes", "Auto check hands",
    "A timed-out player with no bet to call checks instead of folding.");
TSysVar ClientRealNames(vtClientRealNames, etBool, "ClientRealNames", "No", "Show real names",
    "Real names shown on mouse-over.");
TSysVar ClientGender(vtClientGender, etBool, "ClientGender", "Yes", "Show gender",
    "Gender shown on mouse-over.");
TSysVar ClientCustom1(vtClientCustom1, etBool, "ClientCustom1", "No", "Show custom field #1",
    "Custom field 1 shown on mouse-over.");
TSysVar ClientNetChips(vtClientNetChips, etBool, "ClientNetChips", "Yes", "Show net chips",
    "Lobby shows ring players' net gain.");
TSysVar StrictLimitCap(vtStrictLimitCap, etBool, "StrictLimitCap", "No", "Strict limit cap",
    "No lifts the three-raise cap of fixed-limit games when only two players are in the hand.");
TSysVar TicketsMenu(vtTicketsMenu, etBool, "TicketsMenu", "Yes", "Tickets menu",
    "Lobby menu entry to show the player's tickets.");
TSysVar PermissionsMenu(vtPermissionsMenu, etBool, "PermissionsMenu", "Yes", "Permissions menu",
    "Lobby menu entry to show the player's permissions.");
TSysVar RabbitHunt(vtRabbitHunt, etBool, "RabbitHunt", "Yes", "Rabbit hunt",
    "Replay dialog may show the rabbit-hunt cards.");

// Client Media
TSysVar FontFamily(vtFontFamily, etText, "FontFamily", "Arial, sans-serif", "Font family",
    "CSS font family of the client.");
TSysVar FontFamily1(vtFontFamily1, etText, "FontFamily1", "", "Font family 1",
    "Font for language slot 1; blank = FontFamily.");
TSysVar FontFamily2(vtFontFamily2, etText, "FontFamily2", "", "Font family 2",
    "Font family for language slot 2; blank uses the default font family.");
TSysVar FontFamily3(vtFontFamily3, etText, "FontFamily3", "", "Font family 3",
    "Font family for language slot 3; blank uses the default font family.");
TSysVar FontFamily4(vtFontFamily4, etText, "FontFamily4", "", "Font family 4",
    "Font family for language slot 4; blank uses the default font family.");
TSysVar FontFamily5(vtFontFamily5, etText, "FontFamily5", "", "Font family 5",
    "Font family for language slot 5; blank uses the default font family.");
TSysVar FontSizeSmall(vtFontSizeSmall, etText, "FontSizeSmall", "0.75em", "Font size small",
    "CSS size of the client's small text.");
TSysVar FontSizeNormal(vtFontSizeNormal, etText, "FontSizeNormal", "0.9em", "Font size normal",
    "CSS size of the client's normal text.");
TSysVar FontSizeLarge(vtFontSizeLarge, etText, "FontSizeLarge", "1.05em", "Font size large",
    "CSS size of the client's large text.");
TSysVar ButtonRadius(vtButtonRadius, etText, "ButtonRadius", "0px", "Client button radius",
    "CSS border radius of client buttons.");
TSysVar MobileIcon(vtMobileIcon, etGraphic, "MobileIcon", "", "Mobile icon",
    "128 x 128 PNG home-screen icon and favicon.");
TSysVar LoaderGraphic(vtLoaderGraphic, etGraphic, "LoaderGraphic", "", "Loader graphic",
    "Animated GIF shown while the client loads.");
TSysVar AvatarGraphic(vtAvatarGraphic, etGraphic, "AvatarGraphic", "", "Avatar graphic",
    "One horizontal strip of square avatars; blank = the 64 built-in.");
TSysVar AvatarCount(vtAvatarCount, etText, "AvatarCount", "", "Avatar count",
    "Number of avatars in AvatarGraphic.");
TSysVar BGLogoFile(vtBGLogoFile, etGraphic, "BGLogoFile", "", "Background logo",
    "Background logo file; none = no logo.");
TSysVar BGLogoTile(vtBGLogoTile, etBool, "BGLogoTile", "No", "Background logo tile",
    "Tile the logo instead of centring it.");
TSysVar BGLogoLink(vtBGLogoLink, etText, "BGLogoLink", "", "Background logo link",
    "Page opened when the logo is clicked.");
TSysVar CardGraphic1(vtCardGraphic1, etGraphic, "CardGraphic1", "", "Card deck #1",
    "Image that replaces card deck 1 (modern two-colour). Deck 2 is classic two-colour, deck 3 modern four-colour and deck 4 classic four-colour.");
TSysVar CardGraphic2(vtCardGraphic2, etGraphic, "CardGraphic2", "", "Card deck #2",
    "Image that replaces card deck 2 (classic two-colour); blank keeps the built-in deck.");
TSysVar CardGraphic3(vtCardGraphic3, etGraphic, "CardGraphic3", "", "Card deck #3",
    "Image that replaces card deck 3 (modern four-colour); blank keeps the built-in deck.");
TSysVar CardGraphic4(vtCardGraphic4, etGraphic, "CardGraphic4", "", "Card deck #4",
    "Image that replaces card deck 4 (classic four-colour); blank keeps the built-in deck.");
TSysVar ChipGraphic(vtChipGraphic, etGraphic, "ChipGraphic", "", "Chip graphic",
    "Strip of 20 chips.");
TSysVar TableGraphic(vtTableGraphic, etGraphic, "TableGraphic", "", "Table graphic",
    "Table image; ring games and tournaments may override it.");
TSysVar TableGraphicFinal(vtTableGraphicFinal, etGraphic, "TableGraphicFinal", "", "Final table graphic",
    "Final-table image of multi-table tournaments.");
TSysVar SeatEmptyOpacity(vtSeatEmptyOpacity, etText, "SeatEmptyOpacity", "0.15", "Empty seat opacity",
    "Opacity of an empty seat.");
TSysVar SeatOpacity(vtSeatOpacity, etText, "SeatOpacity", "0.50", "Seat opacity",
    "Opacity of an occupied seat.");
TSysVar ClientGradients(vtClientGradients, etBool, "ClientGradients", "Yes", "Client gradients",
    "When Yes, the client draws its windows and buttons with colour gradients.");
TSysVar TableBannerOffset(vtTableBannerOffset, etText, "TableBannerOffset", "0", "Table banner offset",
    "Pixels to move table banners down (negative: up).");
TSysVar TableTextColorOn(vtTableTextColorOn, etColor, "TableTextColorOn", "#FFFFFF", "On-table text color",
    "HTML colour (#RRGGBB) of text drawn on the table.");
TSysVar TableTextColorOff(vtTableTextColorOff, etColor, "TableTextColorOff", "#FFFFFF", "Off-table text color",
    "HTML colour (#RRGGBB) of text drawn off the table.");
TSysVar ClientColorBackground(vtClientColorBackground, etColor, "ClientColorBackground", "#C9BBA1", "Background color",
    "HTML colour (#RRGGBB) of the client's background.");
TSysVar ClientColorBackgroundText(vtClientColorBackgroundText, etColor, "ClientColorBackgroundText", "#000000", "Background text color",
    "HTML colour (#RRGGBB) of the client's background text.");
TSysVar ClientColorWindow(vtClientColorWindow, etColor, "ClientColorWindow", "#302416", "Window frame color",
    "HTML colour (#RRGGBB) of the client's window frame.");
TSysVar ClientColorWindowText(vtClientColorWindowText, etColor, "ClientColorWindowText", "#DCCAB4", "Window frame text color",
    "HTML colour (#RRGGBB) of the client's window frame text.");
TSysVar ClientColorButton(vtClientColorButton, etColor, "ClientColorButton", "#C3BAA7", "Button color",
    "HTML colour (#RRGGBB) of the client's button.");
TSysVar ClientColorButtonBorder(vtClientColorButtonBorder, etColor, "ClientColorButtonBorder", "#9E8F71", "Button border color",
    "HTML colour (#RRGGBB) of the client's button border.");
TSysVar ClientColorButtonText(vtClientColorButtonText, etColor, "ClientColorButtonText", "#363025", "Button text color",
    "HTML colour (#RRGGBB) of the client's button text.");
TSysVar ClientColorButtonDisabled(vtClientColorButtonDisabled, etColor, "ClientColorButtonDisabled", "#6C6049", "Button disabled text color",
    "HTML colour (#RRGGBB) of the client's button disabled text.");
TSysVar ClientColorList(vtClientColorList, etColor, "ClientColorList", "#E4DED8", "List color",
    "HTML colour (#RRGGBB) of the client's list.");
TSysVar ClientColorListText(vtClientColorListText, etColor, "ClientColorListText", "#41372D", "List text color",
    "HTML colour (#RRGGBB) of the client's list text.");
TSysVar ClientColorListDisabled(vtClientColorListDisabled, etColor, "ClientColorListDisabled", "#836E5B", "List disabled text color",
    "HTML colour (#RRGGBB) of the client's list disabled text.");
TSysVar ChatColorAdmin(vtChatColorAdmin, etColor, "ChatColorAdmin", "#FF0000", "Admin chat color",
    "HTML colour (#RRGGBB) of the client's admin chat.");
TSysVar ChatColorSystem(vtChatColorSystem, etColor, "ChatColorSystem", "#C000C0", "System chat color",
    "HTML colour (#RRGGBB) of the client's system chat.");
TSysVar ChatColorDealer(vtChatColorDealer, etColor, "ChatColorDealer", "#000000", "Dealer chat color",
    "HTML colour (#RRGGBB) of the client's dealer chat.");
TSysVar ChatColorPlayer(vtChatColorPlayer, etColor, "ChatColorPlayer", "#0000FF", "Player chat color",
    "HTML colour (#RRGGBB) of the client's player chat.");
TSysVar ChatColorObserver(vtChatColorObserver, etColor, "ChatColorObserver", "#008000", "Observer chat color",
    "HTML colour (#RRGGBB) of the client's observer chat.");

// Player Settings
TSysVar PSDecimalUSA(vtPSDecimalUSA, etBool, "PSDecimalUSA", "Yes", "Decimal USA",
    "Default for new players: amounts are shown with \".\" as the decimal point. The other settings of this category are defaults for new players too; each player can change them after the first login.");
TSysVar PSLobbyChatTime(vtPSLobbyChatTime, etBool, "PSLobbyChatTime", "No", "Lobby chat time",
    "Default for new players: show the time beside lobby chat lines.");
TSysVar PSTableChatTime(vtPSTableChatTime, etBool, "PSTableChatTime", "No", "Table chat time",
    "Default for new players: show the time beside table chat lines.");
TSysVar PSChatBlockAsterisk(vtPSChatBlockAsterisk, etBool, "PSChatBlockAsterisk", "Yes", "Chat block asterisk",
    "Default for new players: show filtered chat words as asterisks.");
TSysVar PSTimeFormat12(vtPSTimeFormat12, etBool, "PSTimeFormat12", "Yes", "Time format 12",
    "Default for new players: show times in 12-hour format.");
TSysVar PSBringToFront(vtPSBringToFront, etBool, "PSBringToFront", "Yes", "Bring to front",
    "Default for new players: bring a table to the front when it is the player's turn.");
TSysVar PSHandHelper(vtPSHandHelper, etBool, "PSHandHelper", "Yes", "Hand helper",
    "Default for new players: show the hand helper with the current hand value.");
TSysVar PSAutoMuck(vtPSAutoMuck, etBool, "PSAutoMuck", "Yes", "Auto Muck",
    "Default for new players: muck losing hands at showdown automatically.");
TSysVar PSCardDeck(vtPSCardDeck, etText, "PSCardDeck", "1", "Card deck",
    "Default for new players: the card deck shown, 1 to 4.");
TSysVar PSDealFaceDown(vtPSDealFaceDown, etBool, "PSDealFaceDown", "No", "Deal face down",
    "Default for new players: deal the player's own cards face down.");
TSysVar PSMuteDealer(vtPSMuteDealer, etBool, "PSMuteDealer", "No", "Mute dealer",
    "Default for new players: mute the dealer chat.");
TSysVar PSRules6Holdem(vtPSRules6Holdem, etBool, "PSRules6Holdem", "Yes", "Show 6+Hold'em rules",
    "Default for new players: show the 6+ Hold'em rules at those tables.");
TSysVar PSPreFlopButton1(vtPSPreFlopButton1, etPick, "PSPreFlopButton1", "3bb", "Pre Flop Button 1",
    "Default for new players: value of pre-flop bet button 1 (a multiple of the big blind, or Pot).");
TSysVar PSPreFlopButton2(vtPSPreFlopButton2, etPick, "PSPreFlopButton2", "4bb", "Pre Flop Button 2",
    "Default for new players: value of pre-flop bet button 2 (a multiple of the big blind, or Pot).");
TSysVar PSPreFlopButton3(vtPSPreFlopButton3, etPick, "PSPreFlopButton3", "5bb", "Pre Flop Button 3",
    "Default for new players: value of pre-flop bet button 3 (a multiple of the big blind, or Pot).");
TSysVar PSPreFlopButton4(vtPSPreFlopButton4, etPick, "PSPreFlopButton4", "Pot", "Pre Flop Button 4",
    "Default for new players: value of pre-flop bet button 4 (a multiple of the big blind, or Pot).");
TSysVar PSPostFlopButton1(vtPSPostFlopButton1, etPick, "PSPostFlopButton1", "33%", "Post flop button 1",
    "Default for new players: value of post-flop bet button 1 (a percentage of the pot, or Pot).");
TSysVar PSPostFlopButton2(vtPSPostFlopButton2, etPick, "PSPostFlopButton2", "50%", "Post flop button 2",
    "Default for new players: value of post-flop bet button 2 (a percentage of the pot, or Pot).");
TSysVar PSPostFlopButton3(vtPSPostFlopButton3, etPick, "PSPostFlopButton3", "67%", "Post flop button 3",
    "Default for new players: value of post-flop bet button 3 (a percentage of the pot, or Pot).");
TSysVar PSPostFlopButton4(vtPSPostFlopButton4, etPick, "PSPostFlopButton4", "Pot", "Post flop button 4",
    "Default for new players: value of post-flop bet button 4 (a percentage of the pot, or Pot).");

// SMTP Server
TSysVar SMTPHost(vtSMTPHost, etText, "SMTPHost", "", "Host server",
    "Blank disables outgoing mail.");
TSysVar SMTPPort(vtSMTPPort, etText, "SMTPPort", "25", "Host port",
    "Usually 25, or 465 with TLS.");
TSysVar SMTPUserName(vtSMTPUserName, etText, "SMTPUserName", "", "Username",
    "User name for logging in to the outgoing mail server; blank when it needs no login.");
TSysVar SMTPPassword(vtSMTPPassword, etText, "SMTPPassword", "", "Password",
    "Password for logging in to the outgoing mail server.");
TSysVar SMTPFrom(vtSMTPFrom, etText, "SMTPFrom", "", "From address",
    "Sender address of the e-mails the server sends.");
TSysVar SMTPSecure(vtSMTPSecure, etBool, "SMTPSecure", "No", "Secure connection",
    "TLS to the mail server.");

// Database Settings
TSysVar DBTransLog(vtDBTransLog, etBool, "DBTransLog", "Yes", "Log Account Transactions",
    "Record every balance and ticket change in PlayerData.db.");
TSysVar DBTransAPILog(vtDBTransAPILog, etBool, "DBTransAPILog", "Yes", "Record API Log Parameter",
    "Store the API call's Log parameter as the transaction source.");
TSysVar DBTransDays(vtDBTransDays, etText, "DBTransDays", "0", "Account Transaction Days",
    "Days to keep transactions; 0 = keep all.");

// Log Settings
TSysVar LogSave(vtLogSave, etBool, "LogSave", "Yes", "Save Event Log to file",
    "Write the event log to daily files.");
TSysVar LogDays(vtLogDays, etText, "LogDays", "0", "Maximum log days",
    "Days to keep event and error log files; 0 = keep all.");
TSysVar LogErrorDupes(vtLogErrorDupes, etText, "LogErrorDupes", "60", "Log Error Dupes",
    "Seconds within which a repeated error line is dropped.");
TSysVar LogMaxItems(vtLogMaxItems, etText, "LogMaxItems", "10000", "Maximum log items",
    "Lines kept in the console's log lists.");
TSysVar LogFile(vtLogFile, etBool, "LogFile", "No", "Log file events",
    "When Yes, file events are written to the event log. Each of the Log settings in this category switches one category of the event log.");
TSysVar LogResource(vtLogResource, etBool, "LogResource", "No", "Log resource events",
    "When Yes, resource events are written to the event log.");
TSysVar LogSystem(vtLogSystem, etBool, "LogSystem", "Yes", "Log system events",
    "When Yes, system events are written to the event log.");
TSysVar LogConnect(vtLogConnect, etBool, "LogConnect", "Yes", "Log connect events",
    "When Yes, connect events are written to the event log.");
TSysVar LogRogue(vtLogRogue, etBool, "LogRogue", "Yes", "Log rogue connections",
    "When Yes, refused (rogue) connections are written to the event log; also needs Log connect events.");
TSysVar LogLogin(vtLogLogin, etBool, "LogLogin", "Yes", "Log login events",
    "When Yes, login events are written to the event log.");
TSysVar LogLogout(vtLogLogout, etBool, "LogLogout", "Yes", "Log logout events",
    "When Yes, logout events are written to the event log.");
TSysVar LogAccount(vtLogAccount, etBool, "LogAccount", "Yes", "Log player account events",
    "When Yes, player account events are written to the event log.");
TSysVar LogHouse(vtLogHouse, etBool, "LogHouse", "Yes", "Log house account events",
    "When Yes, house account events are written to the event log.");
TSysVar LogTable(vtLogTable, etBool, "LogTable", "Yes", "Log table events",
    "When Yes, table events are written to the event log.");
TSysVar LogListing(vtLogListing, etBool, "LogListing", "Yes", "Log listing events",
    "When Yes, listing events are written to the event log.");
TSysVar LogAdmin(vtLogAdmin, etBool, "LogAdmin", "Yes", "Log administration",
    "When Yes, administration events are written to the event log.");
TSysVar LogAPI(vtLogAPI, etBool, "LogAPI", "Yes", "Log API access",
    "When Yes, API calls are written to the event log.");
TSysVar LogAPIExempt(vtLogAPIExempt, etBool, "LogAPIExempt", "No", "API log exemptions",
    "An API call with Log=no is not logged.");
TSysVar HistorySave(vtHistorySave, etBool, "HistorySave", "Yes", "Save history to file",
    "Write hand-history files.");
TSysVar HistoryChat(vtHistoryChat, etBool, "HistoryChat", "Yes", "Save player chat",
    "Include chat in hand histories.");
TSysVar HistoryDays(vtHistoryDays, etText, "HistoryDays", "0", "Maximum history days",
    "Days to keep hand-history files; 0 keeps them all.");
TSysVar TourneySave(vtTourneySave, etBool, "TourneySave", "Yes", "Save tournament results",
    "Write tournament results files.");
TSysVar TourneyDays(vtTourneyDays, etText, "TourneyDays", "0", "Maximum tournament days",
    "Days to keep tournament results files; 0 keeps them all.");
TSysVar LobbyChatSave(vtLobbyChatSave, etBool, "LobbyChatSave", "Yes", "Save lobby chat to file",
    "Write lobby chat to daily files.");
TSysVar LobbyChatDays(vtLobbyChatDays, etText, "LobbyChatDays", "0", "Maximum lobby chat days",
    "Days to keep lobby chat files; 0 = keep all.");
TSysVar LogAdminChat(vtLogAdminChat, etBool, "LogAdminChat", "Yes", "Log admin chat",
    "Admin and API chat also go to the chat logs and hand histories.");
TSysVar TrafficInterval(vtTrafficInterval, etText, "TrafficInterval", "600", "Traffic interval",
    "Seconds between traffic lines in the event log; 0 turns them off.");

// Web Settings
TSysVar WebMinWidth(vtWebMinWidth, etText, "WebMinWidth", "800", "Minimum client width",
    "Pixels the browser needs to show the left and right areas.");
TSysVar WebMinHeight(vtWebMinHeight, etText, "WebMinHeight", "600", "Minimum client height",
    "Pixels the browser needs to show the top and bottom areas.");
TSysVar WebHeadHTML(vtWebHeadHTML, etMemo, "WebHeadHTML", "", "Head section HTML",
    "Appended to the page head.");
TSysVar WebTopHTML(vtWebTopHTML, etMemo, "WebTopHTML", "", "Top HTML",
    "HTML shown above the game area; shown only when Top size is not 0.");
TSysVar WebTopSize(vtWebTopSize, etText, "WebTopSize", "0", "Top size",
    "Height in pixels of the top HTML area; 0 turns it off.");
TSysVar WebBottomHTML(vtWebBottomHTML, etMemo, "WebBottomHTML", "", "Bottom HTML",
    "HTML shown below the game area; shown only when Bottom size is not 0.");
TSysVar WebBottomSize(vtWebBottomSize, etText, "WebBottomSize", "0", "Bottom size",
    "Height in pixels of the bottom HTML area; 0 turns it off.");
TSysVar WebLeftHTML(vtWebLeftHTML, etMemo, "WebLeftHTML", "", "Left HTML",
    "HTML shown left of the game area; shown only when Left size is not 0.");
TSysVar WebLeftSize(vtWebLeftSize, etText, "WebLeftSize", "0", "Left size",
    "Width in pixels of the left HTML area; 0 turns it off.");
TSysVar WebRightHTML(vtWebRightHTML, etMemo, "WebRightHTML", "", "Right HTML",
    "HTML shown right of the game area; shown only when Right size is not 0.");
TSysVar WebRightSize(vtWebRightSize, etText, "WebRightSize", "0", "Right size",
    "Width in pixels of the right HTML area; 0 turns it off.");

// Callback Events
TSysVar CallbackEnable(vtCallbackEnable, etBool, "CallbackEnable", "No", "Enable callbacks",
    "Master switch of the event callbacks: when Yes, the events switched on below are posted to the callback URL.");
TSysVar CallbackURL(vtCallbackURL, etText, "CallbackURL", "", "URL",
    "Address the callbacks are posted to.");
TSysVar CallbackPassword(vtCallbackPassword, etText, "CallbackPassword", "", "Password",
    "Sent as Password with each callback.");
TSysVar CallbackFileSave(vtCallbackFileSave, etBool, "CallbackFileSave", "No", "Save callbacks to file",
    "Write callbacks to daily files.");
TSysVar CallbackFileDays(vtCallbackFileDays, etText, "CallbackFileDays", "0", "Maximum callback days",
    "Days to keep callback files; 0 = keep all.");
TSysVar CallbackTimer(vtCallbackTimer, etText, "CallbackTimer", "0", "Timer",
    "Seconds between Timer callbacks; 0 turns them off.");
TSysVar CallbackNewAccount(vtCallbackNewAccount, etBool, "CallbackNewAccount", "No", "New account",
    "When Yes, a callback is posted when a new account is created. Each of the Boolean settings below switches one kind of callback event; callbacks must also be enabled.");
TSysVar CallbackBalance(vtCallbackBalance, etBool, "CallbackBalance", "No", "Balance event",
    "When Yes, a callback is posted for the Balance event (callbacks must be enabled).");
TSysVar CallbackBalance2(vtCallbackBalance2, etBool, "CallbackBalance2", "No", "Balance2 event",
    "When Yes, a callback is posted for the Balance2 event (callbacks must be enabled).");
TSysVar CallbackLogin(vtCallbackLogin, etBool, "CallbackLogin", "No", "Login event",
    "When Yes, a callback is posted for the login event (callbacks must be enabled).");
TSysVar CallbackLogout(vtCallbackLogout, etBool, "CallbackLogout", "No", "Logout event",
    "When Yes, a callback is posted for the logout event (callbacks must be enabled).");
TSysVar CallbackRingGameJoin(vtCallbackRingGameJoin, etBool, "CallbackRingGameJoin", "No", "Ring game join",
    "When Yes, a callback is posted for the ring game join event (callbacks must be enabled).");
TSysVar CallbackRingGameLeave(vtCallbackRingGameLeave, etBool, "CallbackRingGameLeave", "No", "Ring game leave",
    "When Yes, a callback is posted for the ring game leave event (callbacks must be enabled).");
TSysVar CallbackRingGameStart(vtCallbackRingGameStart, etBool, "CallbackRingGameStart", "No", "Ring game start",
    "When Yes, a callback is posted for the ring game start event (callbacks must be enabled).");
TSysVar CallbackRingGameStop(vtCallbackRingGameStop, etBool, "CallbackRingGameStop", "No", "Ring game stop",
    "When Yes, a callback is posted for the ring game stop event (callbacks must be enabled).");
TSysVar CallbackRingGameWait(vtCallbackRingGameWait, etBool, "CallbackRingGameWait", "No", "Ring game wait",
    "When Yes, a callback is posted for the ring game wait event (callbacks must be enabled).");
TSysVar CallbackRingGameError(vtCallbackRingGameError, etBool, "CallbackRingGameError", "No", "Ring game error",
    "When Yes, a callback is posted for the ring game error event (callbacks must be enabled).");
TSysVar CallbackTourneyRegister(vtCallbackTourneyRegister, etBool, "CallbackTourneyRegister", "No", "Tournament register event",
    "When Yes, a callback is posted for the tournament register event (callbacks must be enabled).");
TSysVar CallbackTourneyUnregister(vtCallbackTourneyUnregister, etBool, "CallbackTourneyUnregister", "No", "Tournament unregister event",
    "When Yes, a callback is posted for the tournament unregister event (callbacks must be enabled).");
TSysVar CallbackTourneyStart(vtCallbackTourneyStart, etBool, "CallbackTourneyStart", "No", "Tournament start event",
    "When Yes, a callback is posted for the tournament start event (callbacks must be enabled).");
TSysVar CallbackTourneyCancel(vtCallbackTourneyCancel, etBool, "CallbackTourneyCancel", "No", "Tournament cancel event",
    "When Yes, a callback is posted for the tournament cancel event (callbacks must be enabled).");
TSysVar CallbackTourneyFinish(vtCallbackTourneyFinish, etBool, "CallbackTourneyFinish", "No", "Tournament finish event",
    "When Yes, a callback is posted for the tournament finish event (callbacks must be enabled).");
TSysVar CallbackTourneyTimer(vtCallbackTourneyTimer, etBool, "CallbackTourneyTimer", "No", "Tournament timer event",
    "When Yes, a callback is posted for the tournament timer event (callbacks must be enabled).");
TSysVar CallbackTourneyKnockout(vtCallbackTourneyKnockout, etBool, "CallbackTourneyKnockout", "No", "Tournament knockout event",
    "When Yes, a callback is posted for the tournament knockout event (callbacks must be enabled).");
TSysVar CallbackTourneyError(vtCallbackTourneyError, etBool, "CallbackTourneyError", "No", "Tournament error",
    "When Yes, a callback is posted for the tournament error event (callbacks must be enabled).");
TSysVar CallbackHand(vtCallbackHand, etBool, "CallbackHand", "No", "Hand event",
    "When Yes, a callback is posted for the hand event (callbacks must be enabled).");
TSysVar CallbackLobbyChat(vtCallbackLobbyChat, etBool, "CallbackLobbyChat", "No", "Lobby chat event",
    "When Yes, a callback is posted for the lobby chat event (callbacks must be enabled).");
TSysVar CallbackLobbyChatRegEx(vtCallbackLobbyChatRegEx, etText, "CallbackLobbyChatRegEx", "", "Lobby chat event regex",
    "Regular expression a lobby chat line must match; blank = all.");

// Not shown in the console
TSysVar SiteNewsDate(vtSiteNewsDate, etText, "SiteNewsDate", "", "",
    "Local time (\"YYYY-MM-DD HH:MM\") of the last change of the site news; the client compares it with the player's previous login.");
}  // namespace Setting

namespace {

TSysVar gHeader1(vtHeader, etNone, "", "", "Site Information",
    "These settings are used to identify your Poker Site.");
TSysVar gHeader2(vtHeader, etNone, "", "", "Manager Settings",
    "These are connection settings that can only be changed from the Service Manager program.");
TSysVar gHeader3(vtHeader, etNone, "", "", "Server Settings",
    "These are technical settings used by the game server.");
TSysVar gHeader4(vtHeader, etNone, "", "", "API Settings",
    "These are Remote Administration and API settings.");
TSysVar gHeader5(vtHeader, etNone, "", "", "Chip Settings",
    "These are chip, balance, and currency settings.");
TSysVar gHeader6(vtHeader, etNone, "", "", "Account Settings",
    "These are player account settings.");
TSysVar gHeader7(vtHeader, etNone, "", "", "Client Settings",
    "These are settings related to the player client interface.");
TSysVar gHeader8(vtHeader, etNone, "", "", "Client Media",
    "These are media settings related to the player client interface. See the help file for instructions on setting custom colors and graphics.");
TSysVar gHeader9(vtHeader, etNone, "", "", "Player Settings",
    "These are default settings assigned to new players in the player client interface. Individual players can change these settings to their own preference after logging in for the first time.");
TSysVar gHeader10(vtHeader, etNone, "", "", "SMTP Server",
    "These are Simple Mail Transfer Protocol (outgoing email server) settings, used to send emails to players for account validation, recovery of forgotten passwords, and the EMail List function.");
TSysVar gHeader11(vtHeader, etNone, "", "", "Database Settings",
    "These are settings related to database files.");
TSysVar gHeader12(vtHeader, etNone, "", "", "Log Settings",
    "These are settings for the Event and Error Logs.");
TSysVar gHeader13(vtHeader, etNone, "", "", "Web Settings",
    "These settings are for inserting custom web content into the poker client's HTML wrapper (desktop mode only). If you need to serve custom files, place them in the \"WebRoot\" subfolder of your data folder.");
TSysVar gHeader14(vtHeader, etNone, "", "", "Callback Events",
    "These settings will allow the poker server to call an external web script when specific events and errors occur. This system is only active when the poker server is online.");

TSysVar* const kAll[] = {
    &Setting::SiteName,
    &Setting::SiteDescription,
    &Setting::SitePassword,
    &Setting::SitePasswordPOST,
    &Setting::SiteNews,
    &Setting::SiteNewsShow,
    &Setting::SiteFAQ,
    &Setting::SiteEmail,
    &Setting::WebSite,
    &Setting::DirListing,
    &Setting::InternetURL,
    &Setting::AppendPort,
    &Setting::AutoLookup,
    &Setting::AdminHash,
    &Setting::AdminPath,
    &Setting::AdminTimeout,
    &Setting::AdminWhitelist,
    &Setting::HTTPPort,
    &Setting::WSPort,
    &Setting::SSL,
    &Setting::SSLKey,
    &Setting::SSLPassword,
    &Setting::SSLCert,
    &Setting::SSLRoot,
    &Setting::SSLRedirect,
    &Setting::HTTPSPort,
    &Setting::WSSPort,
    &Setting::LocalIP,
    &Setting::MaxSessions,
    &Setting::MaxIdleMinutes,
    &Setting::MaxDisconMinutes,
    &Setting::AllowDupeIPs,
    &Setting::DupeIPWhitelist,
    &Setting::AllowDupePCs,
    &Setting::AutoStart,
    &Setting::KeepAlive,
    &Setting::ConnectionSweep,
    &Setting::MaxHTTPConnections,
    &Setting::MaxHTTPConnectionsIP,
    &Setting::MaxWSConnections,
    &Setting::MaxWSConnectionsIP,
    &Setting::MaxWhitelist,
    &Setting::BadPasswordMax,
    &Setting::ProxyIPHeader,
    &Setting::ProxyWSS,
    &Setting::SameOriginPolicy,
    &Setting::EnableAPI,
    &Setting::APIHash,
    &Setting::APIWhitelist,
    &Setting::APIPath,
    &Setting::FormatPrimary,
    &Setting::BalanceStarting,
    &Setting::BalanceNegative,
    &Setting::AllowBalanceResets,
    &Setting::BalanceReset,
    &Setting::AllowTransfers,
    &Setting::SecondaryCurrency,
    &Setting::FormatSecondary,
    &Setting::BalanceStarting2,
    &Setting::BalanceNegative2,
    &Setting::AllowBalanceResets2,
    &Setting::BalanceReset2,
    &Setting::AllowTransfers2,
    &Setting::RequireSessionKeys,
    &Setting::PlayerNameMin,
    &Setting::AllowUnicodeNames,
    &Setting::AllowNewAccounts,
    &Setting::AllowAccountChanges,
    &Setting::AllowPasswordRecovery,
    &Setting::ValidateEmails,
    &Setting::AllowDupeEmails,
    &Setting::CrashRecovery,
    &Setting::RealNameEnable,
    &Setting::LocationEnable,
    &Setting::GenderEnable,
    &Setting::CustomField1,
    &Setting::CustomField2,
    &Setting::CustomField3,
    &Setting::CustomField4,
    &Setting::CustomField5,
    &Setting::AllowDupeTickets,
    &Setting::AllowSuspend,
    &Setting::Language1,
    &Setting::Language2,
    &Setting::Language3,
    &Setting::Language4,
    &Setting::Language5,
    &Setting::ClientRemoveAbout,
    &Setting::SitAndGoTab,
    &Setting::LogoutLink,
    &Setting::ChatTitle,
    &Setting::TableChat,
    &Setting::LobbyChat,
    &Setting::LobbyChatPermission,
    &Setting::ChatFilter,
    &Setting::ChatEmoticons,
    &Setting::ChatFloodMax,
    &Setting::ChatFloodPeriod,
    &Setting::ChatFloodPenalty,
    &Setting::InviteSeconds,
    &Setting::TourneyStartSeconds,
    &Setting::AllInPause,
    &Setting::ShowdownSeconds,
    &Setting::RebuySeconds,
    &Setting::RunTwiceIcon,
    &Setting::RunTwiceSeconds,
    &Setting::ChopSeconds,
    &Setting::HandHighlight,
    &Setting::AllowLurkers,
    &Setting::PlayerProfileURL,
    &Setting::PlayerAccountURL,
    &Setting::AutoCheck,
    &Setting::ClientRealNames,
    &Setting::ClientGender,
    &Setting::ClientCustom1,
    &Setting::ClientNetChips,
    &Setting::StrictLimitCap,
    &Setting::TicketsMenu,
    &Setting::PermissionsMenu,
    &Setting::RabbitHunt,
    &Setting::FontFamily,
    &Setting::FontFamily1,
    &Setting::FontFamily2,
    &Setting::FontFamily3,
    &Setting::FontFamily4,
    &Setting::FontFamily5,
    &Setting::FontSizeSmall,
    &Setting::FontSizeNormal,
    &Setting::FontSizeLarge,
    &Setting::ButtonRadius,
    &Setting::MobileIcon,
    &Setting::LoaderGraphic,
    &Setting::AvatarGraphic,
    &Setting::AvatarCount,
    &Setting::BGLogoFile,
    &Setting::BGLogoTile,
    &Setting::BGLogoLink,
    &Setting::CardGraphic1,
    &Setting::CardGraphic2,
    &Setting::CardGraphic3,
    &Setting::CardGraphic4,
    &Setting::ChipGraphic,
    &Setting::TableGraphic,
    &Setting::TableGraphicFinal,
    &Setting::SeatEmptyOpacity,
    &Setting::SeatOpacity,
    &Setting::ClientGradients,
    &Setting::TableBannerOffset,
    &Setting::TableTextColorOn,
    &Setting::TableTextColorOff,
    &Setting::ClientColorBackground,
    &Setting::ClientColorBackgroundText,
    &Setting::ClientColorWindow,
    &Setting::ClientColorWindowText,
    &Setting::ClientColorButton,
    &Setting::ClientColorButtonBorder,
    &Setting::ClientColorButtonText,
    &Setting::ClientColorButtonDisabled,
    &Setting::ClientColorList,
    &Setting::ClientColorListText,
    &Setting::ClientColorListDisabled,
    &Setting::ChatColorAdmin,
    &Setting::ChatColorSystem,
    &Setting::ChatColorDealer,
    &Setting::ChatColorPlayer,
    &Setting::ChatColorObserver,
    &Setting::PSDecimalUSA,
    &Setting::PSLobbyChatTime,
    &Setting::PSTableChatTime,
    &Setting::PSChatBlockAsterisk,
    &Setting::PSTimeFormat12,
    &Setting::PSBringToFront,
    &Setting::PSHandHelper,
    &Setting::PSAutoMuck,
    &Setting::PSCardDeck,
    &Setting::PSDealFaceDown,
    &Setting::PSMuteDealer,
    &Setting::PSRules6Holdem,
    &Setting::PSPreFlopButton1,
    &Setting::PSPreFlopButton2,
    &Setting::PSPreFlopButton3,
    &Setting::PSPreFlopButton4,
    &Setting::PSPostFlopButton1,
    &Setting::PSPostFlopButton2,
    &Setting::PSPostFlopButton3,
    &Setting::PSPostFlopButton4,
    &Setting::SMTPHost,
    &Setting::SMTPPort,
    &Setting::SMTPUserName,
    &Setting::SMTPPassword,
    &Setting::SMTPFrom,
    &Setting::SMTPSecure,
    &Setting::DBTransLog,
    &Setting::DBTransAPILog,
    &Setting::DBTransDays,
    &Setting::LogSave,
    &Setting::LogDays,
    &Setting::LogErrorDupes,
    &Setting::LogMaxItems,
    &Setting::LogFile,
    &Setting::LogResource,
    &Setting::LogSystem,
    &Setting::LogConnect,
    &Setting::LogRogue,
    &Setting::LogLogin,
    &Setting::LogLogout,
    &Setting::LogAccount,
    &Setting::LogHouse,
    &Setting::LogTable,
    &Setting::LogListing,
    &Setting::LogAdmin,
    &Setting::LogAPI,
    &Setting::LogAPIExempt,
    &Setting::HistorySave,
    &Setting::HistoryChat,
    &Setting::HistoryDays,
    &Setting::TourneySave,
    &Setting::TourneyDays,
    &Setting::LobbyChatSave,
    &Setting::LobbyChatDays,
    &Setting::LogAdminChat,
    &Setting::TrafficInterval,
    &Setting::WebMinWidth,
    &Setting::WebMinHeight,
    &Setting::WebHeadHTML,
    &Setting::WebTopHTML,
    &Setting::WebTopSize,
    &Setting::WebBottomHTML,
    &Setting::WebBottomSize,
    &Setting::WebLeftHTML,
    &Setting::WebLeftSize,
    &Setting::WebRightHTML,
    &Setting::WebRightSize,
    &Setting::CallbackEnable,
    &Setting::CallbackURL,
    &Setting::CallbackPassword,
    &Setting::CallbackFileSave,
    &Setting::CallbackFileDays,
    &Setting::CallbackTimer,
    &Setting::CallbackNewAccount,
    &Setting::CallbackBalance,
    &Setting::CallbackBalance2,
    &Setting::CallbackLogin,
    &Setting::CallbackLogout,
    &Setting::CallbackRingGameJoin,
    &Setting::CallbackRingGameLeave,
    &Setting::CallbackRingGameStart,
    &Setting::CallbackRingGameStop,
    &Setting::CallbackRingGameWait,
    &Setting::CallbackRingGameError,
    &Setting::CallbackTourneyRegister,
    &Setting::CallbackTourneyUnregister,
    &Setting::CallbackTourneyStart,
    &Setting::CallbackTourneyCancel,
    &Setting::CallbackTourneyFinish,
    &Setting::CallbackTourneyTimer,
    &Setting::CallbackTourneyKnockout,
    &Setting::CallbackTourneyError,
    &Setting::CallbackHand,
    &Setting::CallbackLobbyChat,
    &Setting::CallbackLobbyChatRegEx,
    &Setting::SiteNewsDate,
};

TSysVar* const kConsoleOrder[] = {
    &gHeader1,
    &Setting::SiteName,
    &Setting::SiteDescription,
    &Setting::SitePassword,
    &Setting::SitePasswordPOST,
    &Setting::SiteNews,
    &Setting::SiteNewsShow,
    &Setting::SiteFAQ,
    &Setting::SiteEmail,
    &Setting::WebSite,
    &Setting::DirListing,
    &Setting::InternetURL,
    &Setting::AppendPort,
    &Setting::AutoLookup,
    &gHeader2,
    &Setting::AdminHash,
    &Setting::AdminPath,
    &Setting::AdminTimeout,
    &Setting::AdminWhitelist,
    &Setting::HTTPPort,
    &Setting::WSPort,
    &Setting::SSL,
    &Setting::SSLKey,
    &Setting::SSLPassword,
    &Setting::SSLCert,
    &Setting::SSLRoot,
    &Setting::SSLRedirect,
    &Setting::HTTPSPort,
    &Setting::WSSPort,
    &Setting::LocalIP,
    &gHeader3,
    &Setting::MaxSessions,
    &Setting::MaxIdleMinutes,
    &Setting::MaxDisconMinutes,
    &Setting::AllowDupeIPs,
    &Setting::DupeIPWhitelist,
    &Setting::AllowDupePCs,
    &Setting::AutoStart,
    &Setting::KeepAlive,
    &Setting::ConnectionSweep,
    &Setting::MaxHTTPConnections,
    &Setting::MaxHTTPConnectionsIP,
    &Setting::MaxWSConnections,
    &Setting::MaxWSConnectionsIP,
    &Setting::MaxWhitelist,
    &Setting::BadPasswordMax,
    &Setting::ProxyIPHeader,
    &Setting::ProxyWSS,
    &Setting::SameOriginPolicy,
    &gHeader4,
    &Setting::EnableAPI,
    &Setting::APIHash,
    &Setting::APIWhitelist,
    &Setting::APIPath,
    &gHeader5,
    &Setting::FormatPrimary,
    &Setting::BalanceStarting,
    &Setting::BalanceNegative,
    &Setting::AllowBalanceResets,
    &Setting::BalanceReset,
    &Setting::AllowTransfers,
    &Setting::SecondaryCurrency,
    &Setting::FormatSecondary,
    &Setting::BalanceStarting2,
    &Setting::BalanceNegative2,
    &Setting::AllowBalanceResets2,
    &Setting::BalanceReset2,
    &Setting::AllowTransfers2,
    &gHeader6,
    &Setting::RequireSessionKeys,
    &Setting::PlayerNameMin,
    &Setting::AllowUnicodeNames,
    &Setting::AllowNewAccounts,
    &Setting::AllowAccountChanges,
    &Setting::AllowPasswordRecovery,
    &Setting::ValidateEmails,
    &Setting::AllowDupeEmails,
    &Setting::CrashRecovery,
    &Setting::RealNameEnable,
    &Setting::LocationEnable,
    &Setting::GenderEnable,
    &Setting::CustomField1,
    &Setting::CustomField2,
    &Setting::CustomField3,
    &Setting::CustomField4,
    &Setting::CustomField5,
    &Setting::AllowDupeTickets,
    &Setting::AllowSuspend,
    &gHeader7,
    &Setting::Language1,
    &Setting::Language2,
    &Setting::Language3,
    &Setting::Language4,
    &Setting::Language5,
    &Setting::ClientRemoveAbout,
    &Setting::SitAndGoTab,
    &Setting::LogoutLink,
    &Setting::ChatTitle,
    &Setting::TableChat,
    &Setting::LobbyChat,
    &Setting::LobbyChatPermission,
    &Setting::ChatFilter,
    &Setting::ChatEmoticons,
    &Setting::ChatFloodMax,
    &Setting::ChatFloodPeriod,
    &Setting::ChatFloodPenalty,
    &Setting::InviteSeconds,
    &Setting::TourneyStartSeconds,
    &Setting::AllInPause,
    &Setting::ShowdownSeconds,
    &Setting::RebuySeconds,
    &Setting::RunTwiceIcon,
    &Setting::RunTwiceSeconds,
    &Setting::ChopSeconds,
    &Setting::HandHighlight,
    &Setting::AllowLurkers,
    &Setting::PlayerProfileURL,
    &Setting::PlayerAccountURL,
    &Setting::AutoCheck,
    &Setting::ClientRealNames,
    &Setting::ClientGender,
    &Setting::ClientCustom1,
    &Setting::ClientNetChips,
    &Setting::StrictLimitCap,
    &Setting::TicketsMenu,
    &Setting::PermissionsMenu,
    &Setting::RabbitHunt,
    &gHeader8,
    &Setting::FontFamily,
    &Setting::FontFamily1,
    &Setting::FontFamily2,
    &Setting::FontFamily3,
    &Setting::FontFamily4,
    &Setting::FontFamily5,
    &Setting::FontSizeSmall,
    &Setting::FontSizeNormal,
    &Setting::FontSizeLarge,
    &Setting::ButtonRadius,
    &Setting::MobileIcon,
    &Setting::LoaderGraphic,
    &Setting::AvatarGraphic,
    &Setting::AvatarCount,
    &Setting::BGLogoFile,
    &Setting::BGLogoTile,
    &Setting::BGLogoLink,
    &Setting::CardGraphic1,
    &Setting::CardGraphic2,
    &Setting::CardGraphic3,
    &Setting::CardGraphic4,
    &Setting::ChipGraphic,
    &Setting::TableGraphic,
    &Setting::TableGraphicFinal,
    &Setting::SeatEmptyOpacity,
    &Setting::SeatOpacity,
    &Setting::ClientGradients,
    &Setting::TableBannerOffset,
    &Setting::TableTextColorOn,
    &Setting::TableTextColorOff,
    &Setting::ClientColorBackground,
    &Setting::ClientColorBackgroundText,
    &Setting::ClientColorWindow,
    &Setting::ClientColorWindowText,
    &Setting::ClientColorButton,
    &Setting::ClientColorButtonBorder,
    &Setting::ClientColorButtonText,
    &Setting::ClientColorButtonDisabled,
    &Setting::ClientColorList,
    &Setting::ClientColorListText,
    &Setting::ClientColorListDisabled,
    &Setting::ChatColorAdmin,
    &Setting::ChatColorSystem,
    &Setting::ChatColorDealer,
    &Setting::ChatColorPlayer,
    &Setting::ChatColorObserver,
    &gHeader9,
    &Setting::PSDecimalUSA,
    &Setting::PSLobbyChatTime,
    &Setting::PSTableChatTime,
    &Setting::PSChatBlockAsterisk,
    &Setting::PSTimeFormat12,
    &Setting::PSBringToFront,
    &Setting::PSHandHelper,
    &Setting::PSAutoMuck,
    &Setting::PSCardDeck,
    &Setting::PSDealFaceDown,
    &Setting::PSMuteDealer,
    &Setting::PSRules6Holdem,
    &Setting::PSPreFlopButton1,
    &Setting::PSPreFlopButton2,
    &Setting::PSPreFlopButton3,
    &Setting::PSPreFlopButton4,
    &Setting::PSPostFlopButton1,
    &Setting::PSPostFlopButton2,
    &Setting::PSPostFlopButton3,
    &Setting::PSPostFlopButton4,
    &gHeader10,
    &Setting::SMTPHost,
    &Setting::SMTPPort,
    &Setting::SMTPUserName,
    &Setting::SMTPPassword,
    &Setting::SMTPFrom,
    &Setting::SMTPSecure,
    &gHeader11,
    &Setting::DBTransLog,
    &Setting::DBTransAPILog,
    &Setting::DBTransDays,
    &gHeader12,
    &Setting::LogSave,
    &Setting::LogDays,
    &Setting::LogErrorDupes,
    &Setting::LogMaxItems,
    &Setting::LogFile,
    &Setting::LogResource,
    &Setting::LogSystem,
    &Setting::LogConnect,
    &Setting::LogRogue,
    &Setting::LogLogin,
    &Setting::LogLogout,
    &Setting::LogAccount,
    &Setting::LogHouse,
    &Setting::LogTable,
    &Setting::LogListing,
    &Setting::LogAdmin,
    &Setting::LogAPI,
    &Setting::LogAPIExempt,
    &Setting::HistorySave,
    &Setting::HistoryChat,
    &Setting::HistoryDays,
    &Setting::TourneySave,
    &Setting::TourneyDays,
    &Setting::LobbyChatSave,
    &Setting::LobbyChatDays,
    &Setting::LogAdminChat,
    &Setting::TrafficInterval,
    &gHeader13,
    &Setting::WebMinWidth,
    &Setting::WebMinHeight,
    &Setting::WebHeadHTML,
    &Setting::WebTopHTML,
    &Setting::WebTopSize,
    &Setting::WebBottomHTML,
    &Setting::WebBottomSize,
    &Setting::WebLeftHTML,
    &Setting::WebLeftSize,
    &Setting::WebRightHTML,
    &Setting::WebRightSize,
    &gHeader14,
    &Setting::CallbackEnable,
    &Setting::CallbackURL,
    &Setting::CallbackPassword,
    &Setting::CallbackFileSave,
    &Setting::CallbackFileDays,
    &Setting::CallbackTimer,
    &Setting::CallbackNewAccount,
    &Setting::CallbackBalance,
    &Setting::CallbackBalance2,
    &Setting::CallbackLogin,
    &Setting::CallbackLogout,
    &Setting::CallbackRingGameJoin,
    &Setting::CallbackRingGameLeave,
    &Setting::CallbackRingGameStart,
    &Setting::CallbackRingGameStop,
    &Setting::CallbackRingGameWait,
    &Setting::CallbackRingGameError,
    &Setting::CallbackTourneyRegister,
    &Setting::CallbackTourneyUnregister,
    &Setting::CallbackTourneyStart,
    &Setting::CallbackTourneyCancel,
    &Setting::CallbackTourneyFinish,
    &Setting::CallbackTourneyTimer,
    &Setting::CallbackTourneyKnockout,
    &Setting::CallbackTourneyError,
    &Setting::CallbackHand,
    &Setting::CallbackLobbyChat,
    &Setting::CallbackLobbyChatRegEx,
};

}  // namespace

std::span<TSysVar* const> AllSystemSettings() { return kAll; }

std::span<TSysVar* const> ConsoleOrderOfSettings() { return kConsoleOrder; }
