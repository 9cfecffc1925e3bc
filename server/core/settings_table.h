// Every system setting: its TVarType value and its variable.
//
// Code reads a setting through its variable, Setting::<key>, never by looking
// the key up: Setting::AutoStart.bValue(), Setting::MaxSessions.iValue(),
// Setting::SiteName.sValue(). The keys, kinds, defaults, captions and help
// texts are in settings_table.cpp; the defaults are behaviour (a new
// installation runs with exactly these values).
#pragma once

#include <cstdint>
#include <span>

#include "server/core/sys_var.h"

enum TVarType : uint16_t {
  vtHeader,
  vtSiteName,
  vtSiteDescription,
  vtSitePassword,
  vtSitePasswordPOST,
  vtSiteNews,
  vtSiteNewsShow,
  vtSiteFAQ,
  vtSiteEmail,
  vtWebSite,
  vtDirListing,
  vtInternetURL,
  vtAppendPort,
  vtAutoLookup,
  vtAdminHash,
  vtAdminPath,
  vtAdminTimeout,
  vtAdminWhitelist,
  vtHTTPPort,
  vtWSPort,
  vtSSL,
  vtSSLKey,
  vtSSLPassword,
  vtSSLCert,
  vtSSLRoot,
  vtSSLRedirect,
  vtHTTPSPort,
  vtWSSPort,
  vtLocalIP,
  vtMaxSessions,
  vtMaxIdleMinutes,
  vtMaxDisconMinutes,
  vtAllowDupeIPs,
  vtDupeIPWhitelist,
  vtAllowDupePCs,
  vtAutoStart,
  vtKeepAlive,
  vtConnectionSweep,
  vtMaxHTTPConnections,
  vtMaxHTTPConnectionsIP,
  vtMaxWSConnections,
  vtMaxWSConnectionsIP,
  vtMaxWhitelist,
  vtBadPasswordMax,
  vtProxyIPHeader,
  vtProxyWSS,
  vtSameOriginPolicy,
  vtEnableAPI,
  vtAPIHash,
  vtAPIWhitelist,
  vtAPIPath,
  vtFormatPrimary,
  vtBalanceStarting,
  vtBalanceNegative,
  vtAllowBalanceResets,
  vtBalanceReset,
  vtAllowTransfers,
  vtSecondaryCurrency,
  vtFormatSecondary,
  vtBalanceStarting2,
  vtBalanceNegative2,
  vtAllowBalanceResets2,
  vtBalanceReset2,
  vtAllowTransfers2,
  vtRequireSessionKeys,
  vtPlayerNameMin,
  vtAllowUnicodeNames,
  vtAllowNewAccounts,
  vtAllowAccountChanges,
  vtAllowPasswordRecovery,
  vtValidateEmails,
  vtAllowDupeEmails,
  vtCrashRecovery,
  vtRealNameEnable,
  vtLocationEnable,
  vtGenderEnable,
  vtCustomField1,
  vtCustomField2,
  vtCustomField3,
  vtCustomField4,
  vtCustomField5,
  vtAllowDupeTickets,
  vtAllowSuspend,
  vtLanguage1,
  vtLanguage2,
  vtLanguage3,
  vtLanguage4,
  vtLanguage5,
  vtClientRemoveAbout,
  vtSitAndGoTab,
  vtLogoutLink,
  vtChatTitle,
  vtTableChat,
  vtLobbyChat,
  vtLobbyChatPermission,
  vtChatFilter,
  vtChatEmoticons,
  vtChatFloodMax,
  vtChatFloodPeriod,
  vtChatFloodPenalty,
  vtInviteSeconds,
  vtTourneyStartSeconds,
  vtAllInPause,
  vtShowdownSeconds,
  vtRebuySeconds,
  vtRunTwiceIcon,
  vtRunTwiceSeconds,
  vtChopSeconds,
  vtHandHighlight,
  vtAllowLurkers,
  vtPlayerProfileURL,
  vtPlayerAccountURL,
  vtAutoCheck,
  vtClientRealNames,
  vtClientGender,
  vtClientCustom1,
  vtClientNetChips,
  vtStrictLimitCap,
  vtTicketsMenu,
  vtPermissionsMenu,
  vtRabbitHunt,
  vtFontFamily,
  vtFontFamily1,
  vtFontFamily2,
  vtFontFamily3,
  vtFontFamily4,
  vtFontFamily5,
  vtFontSizeSmall,
  vtFontSizeNormal,
  vtFontSizeLarge,
  vtButtonRadius,
  vtMobileIcon,
  vtLoaderGraphic,
  vtAvatarGraphic,
  vtAvatarCount,
  vtBGLogoFile,
  vtBGLogoTile,
  vtBGLogoLink,
  vtCardGraphic1,
  vtCardGraphic2,
  vtCardGraphic3,
  vtCardGraphic4,
  vtChipGraphic,
  vtTableGraphic,
  vtTableGraphicFinal,
  vtSeatEmptyOpacity,
  vtSeatOpacity,
  vtClientGradients,
  vtTableBannerOffset,
  vtTableTextColorOn,
  vtTableTextColorOff,
  vtClientColorBackground,
  vtClientColorBackgroundText,
  vtClientColorWindow,
  vtClientColorWindowText,
  vtClientColorButton,
  vtClientColorButtonBorder,
  vtClientColorButtonText,
  vtClientColorButtonDisabled,
  vtClientColorList,
  vtClientColorListText,
  vtClientColorListDisabled,
  vtChatColorAdmin,
  vtChatColorSystem,
  vtChatColorDealer,
  vtChatColorPlayer,
  vtChatColorObserver,
  vtPSDecimalUSA,
  vtPSLobbyChatTime,
  vtPSTableChatTime,
  vtPSChatBlockAsterisk,
  vtPSTimeFormat12,
  vtPSBringToFront,
  vtPSHandHelper,
  vtPSAutoMuck,
  vtPSCardDeck,
  vtPSDealFaceDown,
  vtPSMuteDealer,
  vtPSRules6Holdem,
  vtPSPreFlopButton1,
  vtPSPreFlopButton2,
  vtPSPreFlopButton3,
  vtPSPreFlopButton4,
  vtPSPostFlopButton1,
  vtPSPostFlopButton2,
  vtPSPostFlopButton3,
  vtPSPostFlopButton4,
  vtSMTPHost,
  vtSMTPPort,
  vtSMTPUserName,
  vtSMTPPassword,
  vtSMTPFrom,
  vtSMTPSecure,
  vtDBTransLog,
  vtDBTransAPILog,
  vtDBTransDays,
  vtLogSave,
  vtLogDays,
  vtLogErrorDupes,
  vtLogMaxItems,
  vtLogFile,
  vtLogResource,
  vtLogSystem,
  vtLogConnect,
  vtLogRogue,
  vtLogLogin,
  vtLogLogout,
  vtLogAccount,
  vtLogHouse,
  vtLogTable,
  vtLogListing,
  vtLogAdmin,
  vtLogAPI,
  vtLogAPIExempt,
  vtHistorySave,
  vtHistoryChat,
  vtHistoryDays,
  vtTourneySave,
  vtTourneyDays,
  vtLobbyChatSave,
  vtLobbyChatDays,
  vtLogAdminChat,
  vtTrafficInterval,
  vtWebMinWidth,
  vtWebMinHeight,
  vtWebHeadHTML,
  vtWebTopHTML,
  vtWebTopSize,
  vtWebBottomHTML,
  vtWebBottomSize,
  vtWebLeftHTML,
  vtWebLeftSize,
  vtWebRightHTML,
  vtWebRightSize,
  vtCallbackEnable,
  vtCallbackURL,
  vtCallbackPassword,
  vtCallbackFileSave,
  vtCallbackFileDays,
  vtCallbackTimer,
  vtCallbackNewAccount,
  vtCallbackBalance,
  vtCallbackBalance2,
  vtCallbackLogin,
  vtCallbackLogout,
  vtCallbackRingGameJoin,
  vtCallbackRingGameLeave,
  vtCallbackRingGameStart,
  vtCallbackRingGameStop,
  vtCallbackRingGameWait,
  vtCallbackRingGameError,
  vtCallbackTourneyRegister,
  vtCallbackTourneyUnregister,
  vtCallbackTourneyStart,
  vtCallbackTourneyCancel,
  vtCallbackTourneyFinish,
  vtCallbackTourneyTimer,
  vtCallbackTourneyKnockout,
  vtCallbackTourneyError,
  vtCallbackHand,
  vtCallbackLobbyChat,
  vtCallbackLobbyChatRegEx,
  vtSiteNewsDate,
};

inline constexpr int kSystemSettingCount = 262;     // every setting, SiteNewsDate included
inline constexpr int kSettingsCategoryCount = 14;  // headers in SettingsList

namespace Setting {
extern TSysVar SiteName;
extern TSysVar SiteDescription;
extern TSysVar SitePassword;
extern TSysVar SitePasswordPOST;
extern TSysVar SiteNews;
extern TSysVar SiteNewsShow;
extern TSysVar SiteFAQ;
extern TSysVar SiteEmail;
extern TSysVar WebSite;
extern TSysVar DirListing;
extern TSysVar InternetURL;
extern TSysVar AppendPort;
extern TSysVar AutoLookup;
extern TSysVar AdminHash;
extern TSysVar AdminPath;
extern TSysVar AdminTimeout;
extern TSysVar AdminWhitelist;
extern TSysVar HTTPPort;
extern TSysVar WSPort;
extern TSysVar SSL;
extern TSysVar SSLKey;
extern TSysVar SSLPassword;
extern TSysVar SSLCert;
extern TSysVar SSLRoot;
extern TSysVar SSLRedirect;
extern TSysVar HTTPSPort;
extern TSysVar WSSPort;
extern TSysVar LocalIP;
extern TSysVar MaxSessions;
extern TSysVar MaxIdleMinutes;
extern TSysVar MaxDisconMinutes;
extern TSysVar AllowDupeIPs;
extern TSysVar DupeIPWhitelist;
extern TSysVar AllowDupePCs;
extern TSysVar AutoStart;
extern TSysVar KeepAlive;
extern TSysVar ConnectionSweep;
extern TSysVar MaxHTTPConnections;
extern TSysVar MaxHTTPConnectionsIP;
extern TSysVar MaxWSConnections;
extern TSysVar MaxWSConnectionsIP;
extern TSysVar MaxWhitelist;
extern TSysVar BadPasswordMax;
extern TSysVar ProxyIPHeader;
extern TSysVar ProxyWSS;
extern TSysVar SameOriginPolicy;
extern TSysVar EnableAPI;
extern TSysVar APIHash;
extern TSysVar APIWhitelist;
extern TSysVar APIPath;
extern TSysVar FormatPrimary;
extern TSysVar BalanceStarting;
extern TSysVar BalanceNegative;
extern TSysVar AllowBalanceResets;
extern TSysVar BalanceReset;
extern TSysVar AllowTransfers;
extern TSysVar SecondaryCurrency;
extern TSysVar FormatSecondary;
extern TSysVar BalanceStarting2;
extern TSysVar BalanceNegative2;
extern TSysVar AllowBalanceResets2;
extern TSysVar BalanceReset2;
extern TSysVar AllowTransfers2;
extern TSysVar RequireSessionKeys;
extern TSysVar PlayerNameMin;
extern TSysVar AllowUnicodeNames;
extern TSysVar AllowNewAccounts;
extern TSysVar AllowAccountChanges;
extern TSysVar AllowPasswordRecovery;
extern TSysVar ValidateEmails;
extern TSysVar AllowDupeEmails;
extern TSysVar CrashRecovery;
extern TSysVar RealNameEnable;
extern TSysVar LocationEnable;
extern TSysVar GenderEnable;
extern TSysVar CustomField1;
extern TSysVar CustomField2;
extern TSysVar CustomField3;
extern TSysVar CustomField4;
extern TSysVar CustomField5;
extern TSysVar AllowDupeTickets;
extern TSysVar AllowSuspend;
extern TSysVar Language1;
extern TSysVar Language2;
extern TSysVar Language3;
extern TSysVar Language4;
extern TSysVar Language5;
extern TSysVar ClientRemoveAbout;
extern TSysVar SitAndGoTab;
extern TSysVar LogoutLink;
extern TSysVar ChatTitle;
extern TSysVar TableChat;
extern TSysVar LobbyChat;
extern TSysVar LobbyChatPermission;
extern TSysVar ChatFilter;
extern TSysVar ChatEmoticons;
extern TSysVar ChatFloodMax;
extern TSysVar ChatFloodPeriod;
extern TSysVar ChatFloodPenalty;
extern TSysVar InviteSeconds;
extern TSysVar TourneyStartSeconds;
extern TSysVar AllInPause;
extern TSysVar ShowdownSeconds;
extern TSysVar RebuySeconds;
extern TSysVar RunTwiceIcon;
extern TSysVar RunTwiceSeconds;
extern TSysVar ChopSeconds;
extern TSysVar HandHighlight;
extern TSysVar AllowLurkers;
extern TSysVar PlayerProfileURL;
extern TSysVar PlayerAccountURL;
extern TSysVar AutoCheck;
extern TSysVar ClientRealNames;
extern TSysVar ClientGender;
extern TSysVar ClientCustom1;
extern TSysVar ClientNetChips;
extern TSysVar StrictLimitCap;
extern TSysVar TicketsMenu;
extern TSysVar PermissionsMenu;
extern TSysVar RabbitHunt;
extern TSysVar FontFamily;
extern TSysVar FontFamily1;
extern TSysVar FontFamily2;
extern TSysVar FontFamily3;
extern TSysVar FontFamily4;
extern TSysVar FontFamily5;
extern TSysVar FontSizeSmall;
extern TSysVar FontSizeNormal;
extern TSysVar FontSizeLarge;
extern TSysVar ButtonRadius;
extern TSysVar MobileIcon;
extern TSysVar LoaderGraphic;
extern TSysVar AvatarGraphic;
extern TSysVar AvatarCount;
extern TSysVar BGLogoFile;
extern TSysVar BGLogoTile;
extern TSysVar BGLogoLink;
extern TSysVar CardGraphic1;
extern TSysVar CardGraphic2;
extern TSysVar CardGraphic3;
extern TSysVar CardGraphic4;
extern TSysVar ChipGraphic;
extern TSysVar TableGraphic;
extern TSysVar TableGraphicFinal;
extern TSysVar SeatEmptyOpacity;
extern TSysVar SeatOpacity;
extern TSysVar ClientGradients;
extern TSysVar TableBannerOffset;
extern TSysVar TableTextColorOn;
extern TSysVar TableTextColorOff;
extern TSysVar ClientColorBackground;
extern TSysVar ClientColorBackgroundText;
extern TSysVar ClientColorWindow;
extern TSysVar ClientColorWindowText;
extern TSysVar ClientColorButton;
extern TSysVar ClientColorButtonBorder;
extern TSysVar ClientColorButtonText;
extern TSysVar ClientColorButtonDisabled;
extern TSysVar ClientColorList;
extern TSysVar ClientColorListText;
extern TSysVar ClientColorListDisabled;
extern TSysVar ChatColorAdmin;
extern TSysVar ChatColorSystem;
extern TSysVar ChatColorDealer;
extern TSysVar ChatColorPlayer;
extern TSysVar ChatColorObserver;
extern TSysVar PSDecimalUSA;
extern TSysVar PSLobbyChatTime;
extern TSysVar PSTableChatTime;
extern TSysVar PSChatBlockAsterisk;
extern TSysVar PSTimeFormat12;
extern TSysVar PSBringToFront;
extern TSysVar PSHandHelper;
extern TSysVar PSAutoMuck;
extern TSysVar PSCardDeck;
extern TSysVar PSDealFaceDown;
extern TSysVar PSMuteDealer;
extern TSysVar PSRules6Holdem;
extern TSysVar PSPreFlopButton1;
extern TSysVar PSPreFlopButton2;
extern TSysVar PSPreFlopButton3;
extern TSysVar PSPreFlopButton4;
extern TSysVar PSPostFlopButton1;
extern TSysVar PSPostFlopButton2;
extern TSysVar PSPostFlopButton3;
extern TSysVar PSPostFlopButton4;
extern TSysVar SMTPHost;
extern TSysVar SMTPPort;
extern TSysVar SMTPUserName;
extern TSysVar SMTPPassword;
extern TSysVar SMTPFrom;
extern TSysVar SMTPSecure;
extern TSysVar DBTransLog;
extern TSysVar DBTransAPILog;
extern TSysVar DBTransDays;
extern TSysVar LogSave;
extern TSysVar LogDays;
extern TSysVar LogErrorDupes;
extern TSysVar LogMaxItems;
extern TSysVar LogFile;
extern TSysVar LogResource;
extern TSysVar LogSystem;
extern TSysVar LogConnect;
extern TSysVar LogRogue;
extern TSysVar LogLogin;
extern TSysVar LogLogout;
extern TSysVar LogAccount;
extern TSysVar LogHouse;
extern TSysVar LogTable;
extern TSysVar LogListing;
extern TSysVar LogAdmin;
extern TSysVar LogAPI;
extern TSysVar LogAPIExempt;
extern TSysVar HistorySave;
extern TSysVar HistoryChat;
extern TSysVar HistoryDays;
extern TSysVar TourneySave;
extern TSysVar TourneyDays;
extern TSysVar LobbyChatSave;
extern TSysVar LobbyChatDays;
extern TSysVar LogAdminChat;
extern TSysVar TrafficInterval;
extern TSysVar WebMinWidth;
extern TSysVar WebMinHeight;
extern TSysVar WebHeadHTML;
extern TSysVar WebTopHTML;
extern TSysVar WebTopSize;
extern TSysVar WebBottomHTML;
extern TSysVar WebBottomSize;
extern TSysVar WebLeftHTML;
extern TSysVar WebLeftSize;
extern TSysVar WebRightHTML;
extern TSysVar WebRightSize;
extern TSysVar CallbackEnable;
extern TSysVar CallbackURL;
extern TSysVar CallbackPassword;
extern TSysVar CallbackFileSave;
extern TSysVar CallbackFileDays;
extern TSysVar CallbackTimer;
extern TSysVar CallbackNewAccount;
extern TSysVar CallbackBalance;
extern TSysVar CallbackBalance2;
extern TSysVar CallbackLogin;
extern TSysVar CallbackLogout;
extern TSysVar CallbackRingGameJoin;
extern TSysVar CallbackRingGameLeave;
extern TSysVar CallbackRingGameStart;
extern TSysVar CallbackRingGameStop;
extern TSysVar CallbackRingGameWait;
extern TSysVar CallbackRingGameError;
extern TSysVar CallbackTourneyRegister;
extern TSysVar CallbackTourneyUnregister;
extern TSysVar CallbackTourneyStart;
extern TSysVar CallbackTourneyCancel;
extern TSysVar CallbackTourneyFinish;
extern TSysVar CallbackTourneyTimer;
extern TSysVar CallbackTourneyKnockout;
extern TSysVar CallbackTourneyError;
extern TSysVar CallbackHand;
extern TSysVar CallbackLobbyChat;
extern TSysVar CallbackLobbyChatRegEx;
extern TSysVar SiteNewsDate;
}  // namespace Setting

// Every setting, in creation order (the order of the default rows written on
// a first start).
std::span<TSysVar* const> AllSystemSettings();

// The console's order: each category header followed by its settings.
// SiteNewsDate is not among them: the console never shows it.
std::span<TSysVar* const> ConsoleOrderOfSettings();
