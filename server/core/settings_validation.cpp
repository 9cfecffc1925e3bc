/*
 * Decides whether one proposed setting value may be stored, by checking its range, its form and
 * its fit with the settings already in force. ValidateSetting picks the rule by the setting's
 * VarType and hands common checks to the helpers and to the public range, port and address
 * routines. The outcome is a message text, and storing the value is left to the caller. Where two
 * settings exclude or need each other, the rule is often written under both, so that whichever is
 * changed second is refused; keep such pairs in step.
 */
#include "server/core/settings_validation.h"

#include <cctype>
#include <filesystem>

#include "server/core/settings_table.h"
#include "server/core/sys_var.h"
#include "server/core/token_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// An impossible amount: no number text reads as it, so it marks "not a number".
constexpr TMoney kNotANumber = -9223372036854775800LL;

bool IsOn(std::string_view Value) { return SameText(Value, "yes"); }

// Value is written only after a successful parse. The number is read as 32 bits and widened to
// compare with the int64_t bounds of ValidateIntRange.
bool ParseInt64(std::string_view Text, int64_t& Value) {
  int32_t v = 0;
  if (!ParseWholeNumber(Text, v)) return false;
  Value = v;
  return true;
}

// An empty value passes, so a graphic can be left unset. exists gets an error_code so that a path
// it cannot examine gives the "not found" message instead of an exception. A relative path is
// resolved against the process's working directory.
std::string GraphicFileError(std::string_view Label, std::string_view Value) {
  std::error_code ec;
  if (Value.empty() || std::filesystem::exists(std::filesystem::path(std::string(Value)), ec)) return {};
  return std::string(Label) + " file not found: " + std::string(Value);
}

// The player client paints with these directly: "#" and six hexadecimal
// digits, as the console's colour editor writes them.
std::string CheckThemeColor(std::string_view Caption, std::string_view Value) {
  bool ok = Value.size() == 7 && Value[0] == '#';
  // The cast matters: isxdigit is undefined for a negative char, which a byte of a non-ASCII
  // letter can be. The loop stops at the first bad digit, so "#12G456" fails at i = 3.
  for (size_t i = 1; ok && i < Value.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(Value[i])) != 0;
  if (ok) return {};
  return std::string(Caption) + " must be in HTML color format: #RRGGBB";
}

// Turning the option off passes without a look at other settings. Turning it on needs negative
// balances off and a stored starting balance above zero: with BalanceStarting at 0 the second
// message is given. The cases vtBalanceNegative and vtBalanceStarting hold the same rule from the
// other side.
std::string CheckPrimaryResets(std::string_view NewValue) {
  if (!IsOn(NewValue)) return {};
  if (Setting::BalanceNegative.bValue())
    return "Cannot enable \"Allow primary balance resets\" when \"Allow negative primary balance\" is enabled.";
  if (Setting::BalanceStarting.cValue() <= 0)
    return "\"Starting primary balance\" value must be greater than 0 to enable the \"Allow primary balance "
           "resets\" feature.";
  return {};
}

std::string CheckSecondaryResets(std::string_view NewValue) {
  if (!IsOn(NewValue)) return {};
  if (Setting::BalanceNegative2.bValue())
    return "Cannot enable \"Allow secondary balance resets\" when \"Allow negative secondary balance\" is enabled.";
  if (Setting::BalanceStarting2.cValue() <= 0)
    return "\"Starting secondary balance\" value must be greater than 0 to enable the \"Allow secondary balance "
           "resets\" feature.";
  return {};
}

}  // namespace

std::string ValidateIntRange(std::string_view Caption, std::string_view Value, int64_t Min, int64_t Max) {
  int64_t n = 0;
  if (ParseInt64(Value, n) && n >= Min && n <= Max) return {};
  return "Value for " + std::string(Caption) + " must be from " + std::to_string(Min) + " to " +
         std::to_string(Max);
}

std::string ValidateMoneyRange(std::string_view Caption, std::string_view Value, TMoney Max, TMoney Min) {
  // kNotANumber is the fallback for a text TextToCurr cannot read. It is tested apart from the
  // bounds, so that the refusal does not depend on Min being above it.
  TMoney amount = TextToCurr(Value, kNotANumber);
  if (amount != kNotANumber && amount >= Min && amount <= Max) return {};
  return "Value for " + std::string(Caption) + " must be from " + CurrToText(Min) + " to " + CurrToText(Max);
}

// Caption tells which port is being checked, so it has to be that setting's Desc(). The
// comparisons below skip the setting itself; otherwise checking a port that has not changed would
// find it equal to its own stored value.
std::string ValidateDistinctPorts(std::string_view Caption, std::string_view Value) {
  const bool ssl = Setting::SSL.bValue();
  const std::string& httpsCaption = Setting::HTTPSPort.Desc();
  const std::string& wssCaption = Setting::WSSPort.Desc();
  if (!ssl && (Caption == httpsCaption || Caption == wssCaption)) return {};
  // Any valid port number; a lower upper bound would refuse ports in use.
  if (std::string error = ValidateIntRange(Caption, Value, 1, 65535); !error.empty()) return error;
  auto differs = [&](const TSysVar& other) {
    return std::string(Caption) + " must be different than " + other.Desc();
  };
  if (Caption != Setting::HTTPPort.Desc() && Value == Setting::HTTPPort.sValue()) return differs(Setting::HTTPPort);
  if (Caption != Setting::WSPort.Desc() && Value == Setting::WSPort.sValue()) return differs(Setting::WSPort);
  // The secure ports count as taken only while SSL is on. With SSL on and HTTPSPort stored as
  // "8443", a new WSSPort of "8443" is refused with the caption of HTTPSPort in the message.
  if (ssl && Caption != httpsCaption && Value == Setting::HTTPSPort.sValue()) return differs(Setting::HTTPSPort);
  if (ssl && Caption != wssCaption && Value == Setting::WSSPort.sValue()) return differs(Setting::WSSPort);
  return {};
}

std::string ValidateInternetIP(std::string_view Address, bool Required) {
  std::string_view a = TrimView(Address);
  if (a.empty() || a == "Error") {
    if (Required) return "You must specify a valid Internet IP address to use the Directory Listing option";
    return {};
  }
  if (a == "127.0.0.1") return "Cannot use a 127.0.0.1 localhost address for Internet IP";
  TStringList parts;
  parts.SetDelimited(a, '.');
  // Parts that are not whole numbers stay 0 and parts after the fourth are ignored. A host name
  // made of words thus gives zeros, matches no private range and passes.
  int n[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < parts.Count(); ++i) {
    int32_t v = 0;
    if (ParseWholeNumber(parts[i], v)) n[i] = v;
  }
  // The private IPv4 ranges are told by the first two parts. With n[0] = 172, a second part of 20
  // is refused, while 15 and 32 pass.
  if (n[0] == 10 || (n[0] == 192 && n[1] == 168) || (n[0] == 172 && n[1] >= 16 && n[1] <= 31))
    return "Cannot use a local area network address for Internet IP";
  return {};
}

// The parameter shares its name with the namespace Setting. Before "::" the language looks up only
// namespaces and types, so Setting.Desc() means the parameter and Setting::SSL the global
// variable. Current values come from the namespace, the proposed one from v.
std::string ValidateSetting(const TSysVar& Setting, std::string_view NewValue) {
  const std::string& caption = Setting.Desc();
  std::string_view v = NewValue;
  switch (Setting.VarType()) {
    case vtAllInPause:
      return ValidateIntRange(caption, v, 0, 10);
    case vtBadPasswordMax:
      return ValidateIntRange(caption, v, 0, 1000);
    case vtBalanceReset:
    case vtBalanceReset2:
    case vtChatFloodMax:
    case vtChatFloodPeriod:
    case vtChatFloodPenalty:
      return ValidateIntRange(caption, v, 0, 999999);
    case vtCallbackFileDays:
      return ValidateIntRange(caption, v, 0, 1000000);
    case vtCallbackTimer:
      return ValidateIntRange(caption, v, 0, 99999999);
    case vtChopSeconds:
      return ValidateIntRange(caption, v, 10, 60);
    case vtConnectionSweep:
      // Zero is let through before the range check, so the accepted values are 0 and 2 to 120, and
      // 1 is refused.
      if (v == "0") return {};
      return ValidateIntRange(caption, v, 2, 120);
    case vtDBTransDays:
    case vtHistoryDays:
    case vtLogDays:
    case vtLogMaxItems:
    case vtMaxHTTPConnections:
    case vtMaxIdleMinutes:
    case vtMaxWSConnections:
    case vtMaxSessions:
    case vtTourneyDays:
    case vtTrafficInterval:
    case vtWebTopSize:
    case vtWebBottomSize:
    case vtWebLeftSize:
    case vtWebRightSize:
      return ValidateIntRange(caption, v, 0, 1000000);
    case vtInviteSeconds:
      return ValidateIntRange(caption, v, 10, 120);
    case vtLogErrorDupes:
      return ValidateIntRange(caption, v, 0, 3600);
    case vtMaxDisconMinutes:
      return ValidateIntRange(caption, v, 1, 60);
    case vtPlayerNameMin:
      return ValidateIntRange(caption, v, 1, 10);
    case vtPSCardDeck:
      return ValidateIntRange(caption, v, 1, 4);
    case vtRebuySeconds:
      return ValidateIntRange(caption, v, 0, 30);
    case vtRunTwiceSeconds:
      return ValidateIntRange(caption, v, 5, 60);
    case vtShowdownSeconds:
      return ValidateIntRange(caption, v, 0, 15);
    case vtSMTPPort:
      return ValidateIntRange(caption, v, 1, 65535);
    case vtTableBannerOffset:
      return ValidateIntRange(caption, v, -100, 100);
    case vtTourneyStartSeconds:
      return ValidateIntRange(caption, v, 10, 300);
    case vtWebMinHeight:
      return ValidateIntRange(caption, v, 600, 1000000);
    case vtWebMinWidth:
      return ValidateIntRange(caption, v, 800, 1000000);
    case vtAvatarCount:
      // An empty count is acceptable only while AvatarGraphic is empty too. A count that is given
      // is checked for range whether or not a graphic is set.
      if (!v.empty()) return ValidateIntRange(caption, v, 1, 64);
      if (!Setting::AvatarGraphic.sValue().empty())
        return "You must specify an Avatar Count value when Avatar Graphic is set";
      return {};
    case vtSeatEmptyOpacity:
    case vtSeatOpacity:
      // Max comes before Min. The upper bound is one whole unit, while 500 is passed as a raw
      // TMoney amount, not as 500 whole units.
      return ValidateMoneyRange(caption, v, WholeMoney(1), 500);
    case vtBalanceStarting: {
      std::string error = ValidateMoneyRange(caption, v, WholeMoney(1000000000), WholeMoney(-1000000000));
      if (!error.empty()) return error;
      // The range check has proved that v parses, so the fallback 0 is not used here. "0" and "-5"
      // are within the range and are refused only while resets are enabled.
      if (TextToCurr(v, 0) <= 0 && Setting::AllowBalanceResets.bValue())
        return "Starting primary balance must be greater than 0 when \"Allow primary balance resets\" is "
               "enabled.";
      return {};
    }
    case vtBalanceStarting2: {
      std::string error = ValidateMoneyRange(caption, v, WholeMoney(1000000000), WholeMoney(-1000000000));
      if (!error.empty()) return error;
      if (TextToCurr(v, 0) <= 0 && Setting::AllowBalanceResets2.bValue())
        return "Starting secondary balance must be greater than 0 when \"Allow secondary balance resets\" is "
               "enabled.";
      return {};
    }
    case vtAllowBalanceResets:
      return CheckPrimaryResets(v);
    case vtAllowBalanceResets2:
      return CheckSecondaryResets(v);
    case vtAllowTransfers:
      // Transfers and negative balances exclude each other, and vtBalanceNegative makes the
      // reverse check. Both look at the other setting's stored value, so moving from one to the
      // other takes two changes: first turn the one off, then the other on.
      if (IsOn(v) && Setting::BalanceNegative.bValue())
        return "Cannot enable \"Allow primary currency transfers\" when \"Allow negative primary balance\" is "
               "enabled.";
      return {};
    case vtAllowTransfers2:
      if (IsOn(v) && Setting::BalanceNegative2.bValue())
        return "Cannot enable \"Allow secondary currency transfers\" when \"Allow negative secondary balance\" is "
               "enabled.";
      return {};
    case vtBalanceNegative:
      if (!IsOn(v)) return {};
      if (Setting::AllowTransfers.bValue())
        return "Cannot enable \"Allow negative primary balance\" when \"Allow primary currency transfers\" is "
               "enabled.";
      if (Setting::AllowBalanceResets.bValue())
        return "Cannot enable \"Allow negative primary balance\" when \"Allow primary balance resets\" is enabled.";
      return {};
    case vtBalanceNegative2:
      if (!IsOn(v)) return {};
      if (Setting::AllowTransfers2.bValue())
        return "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary currency transfers\" is "
               "enabled.";
      if (Setting::AllowBalanceResets2.bValue())
        return "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary balance resets\" is "
               "enabled.";
      return {};
    case vtAllowPasswordRecovery:
      if (IsOn(v) && Setting::SMTPHost.sValue().empty())
        return "You must fill in the SMTP settings to enable the \"Allow password recovery\" option";
      return {};
    case vtValidateEmails:
      if (IsOn(v) && Setting::SMTPHost.sValue().empty())
        return "You must fill in the SMTP settings to enable the \"Validate email addresses\" option";
      return {};
    case vtAPIHash:
      // The password cannot be emptied while the API is on, and vtEnableAPI refuses to switch the
      // API on without one. To clear it, disable the API first.
      if (Setting::EnableAPI.bValue() && v.empty())
        return "You must specify an API Password if you want to enable the API feature";
      return {};
    case vtEnableAPI:
      if (IsOn(v) && Setting::APIHash.sValue().empty())
        return "You must specify an API Password when the API feature is enabled";
      return {};
    case vtAPIPath:
      if (v.empty()) return "API path cannot be blank";
      for (const char* reserved : {"admin", "avatar", "image", "sound", "source"})
        if (SameText(v, reserved)) return "API path cannot use reserved string";
      return {};
    case vtAvatarGraphic:
      return GraphicFileError("Avatar graphic", v);
    case vtChipGraphic:
      return GraphicFileError("Chip graphic", v);
    case vtLoaderGraphic:
      return GraphicFileError("Loader graphic", v);
    case vtTableGraphic:
      return GraphicFileError("Table graphic", v);
    case vtTableGraphicFinal:
      return GraphicFileError("Final table graphic", v);
    case vtCallbackURL:
      if (Setting::CallbackEnable.bValue() && TrimView(v).empty() && !Setting::CallbackFileSave.bValue())
        return "Must specify a URL or enable logging when Callback Events are enabled";
      return {};
    case vtDirListing:
      // This tests the stored InternetURL, not v, so a usable address has to be stored before the
      // listing is switched on. vtInternetURL then keeps it from being emptied while the listing
      // is on.
      if (IsOn(v)) return ValidateInternetIP(Setting::InternetURL.sValue(), true);
      return {};
    case vtInternetURL:
      return ValidateInternetIP(v, Setting::DirListing.bValue());
    case vtFontFamily:
    case vtFontSizeSmall:
    case vtFontSizeNormal:
    case vtFontSizeLarge:
      if (TrimView(v).empty()) return "Default font settings cannot be blank";
      return {};
    case vtFormatPrimary:
    case vtFormatSecondary:
      if (v.find("%1%") == std::string_view::npos) return "Missing %1% place holder in " + caption;
      return {};
    case vtHTTPSPort:
    case vtWSSPort:
      return ValidateDistinctPorts(caption, v);
    case vtLobbyChatPermission:
      if (!ValidToken(v, true)) return "Invalid Lobby Chat Permission token";
      return {};
    case vtLocalIP:
      if (v.empty()) return "No Local IP address specified";
      return {};
    case vtSiteName: {
      std::string_view trimmed = TrimView(v);
      // The blank test uses the trimmed text, but the length counts v as given: 49 letters with a
      // space at each end make 51 and are refused. Code points are counted, so a two-byte UTF-8
      // letter counts once.
      if (trimmed.empty() || CodePointCount(v) > 50) return "Site name must be from 1 to 50 characters";
      return {};
    }
    case vtSiteNewsShow:
      // Letter case matters here, unlike in the yes/no switches: "Yes" passes and "yes" is
      // refused.
      if (v != "New" && v != "Yes" && v != "No") return "Site News Show must be set to New, Yes, or No";
      return {};
    case vtTableTextColorOn:
    case vtTableTextColorOff:
      if (!v.empty() && (CodePointCount(v) != 7 || v[0] != '#'))
        return "Table text color values must in HTML color format: #RRGGBB";
      return {};
    case vtClientColorBackground:
    case vtClientColorBackgroundText:
    case vtClientColorWindow:
    case vtClientColorWindowText:
    case vtClientColorList:
    case vtClientColorListText:
    case vtClientColorListDisabled:
    case vtChatColorAdmin:
    case vtChatColorSystem:
    case vtChatColorDealer:
    case vtChatColorPlayer:
    case vtChatColorObserver:
    case vtClientColorButton:
    case vtClientColorButtonBorder:
    case vtClientColorButtonText:
    case vtClientColorButtonDisabled:
      return CheckThemeColor(caption, v);
    case vtWebSite:
      if (!v.empty() && !StartsText("http", v)) return "http prefix missing from Support web site address";
      return {};
    // A setting without a case above has no rule, so a newly added one is accepted with whatever
    // text until it gets a case.
    default:
      return {};
  }
}
