/*
 * Sorts settings by their type tag and turns a setting's value into the text to show. The three
 * edit tests are separate lists of exclusions, so a newly added type passes all of them until it
 * is listed. The listing test works the other way round: an unlisted type does not count. The
 * display text shows an unlisted type's value unchanged, so a new secret stays readable until its
 * type joins the masked group.
 */
#include "server/core/settings_console.h"

#include "platform/host/local_addresses.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "shared/text_case.h"

bool IsConsoleEditable(const TSysVar& Setting) {
  switch (Setting.VarType()) {
    case vtAdminHash:
    case vtAdminPath:
    case vtAdminTimeout:
    case vtAdminWhitelist:
    case vtHTTPPort:
    case vtHTTPSPort:
    case vtLocalIP:
    case vtSSL:
    case vtSSLCert:
    case vtSSLKey:
    case vtSSLPassword:
    case vtSSLRedirect:
    case vtSSLRoot:
    case vtWSPort:
    case vtWSSPort:
      return false;
    default:
      return true;
  }
}

bool IsAPIEditable(const TSysVar& Setting) {
  return Setting.VarType() != vtLogAPI && Setting.VarType() != vtLogAPIExempt;
}

bool IsLiveEditable(const TSysVar& Setting) {
  switch (Setting.VarType()) {
    case vtAPIPath:
    case vtAvatarCount:
    case vtAvatarGraphic:
    case vtBGLogoFile:
    case vtCardGraphic1:
    case vtCardGraphic2:
    case vtCardGraphic3:
    case vtCardGraphic4:
    case vtChipGraphic:
    case vtFormatPrimary:
    case vtFormatSecondary:
    case vtLanguage1:
    case vtLanguage2:
    case vtLanguage3:
    case vtLanguage4:
    case vtLanguage5:
    case vtLoaderGraphic:
    case vtMobileIcon:
    case vtSecondaryCurrency:
    case vtSitAndGoTab:
    case vtTableGraphic:
    case vtTableGraphicFinal:
      return false;
    default:
      return true;
  }
}

bool AffectsListing(const TSysVar& Setting) {
  if (!GlobalVar.Running()) return false;
  // Tested before the value of DirListing, so switching it off answers true as well; the types
  // below count only while it is on.
  if (Setting.VarType() == vtDirListing) return true;
  if (!Setting::DirListing.bValue()) return false;
  switch (Setting.VarType()) {
    case vtAllowNewAccounts:
    case vtAppendPort:
    case vtInternetURL:
    case vtMaxSessions:
    case vtSiteDescription:
    case vtSiteName:
    case vtSitePassword:
      return true;
    default:
      return false;
  }
}

std::string DisplayValue(const TSysVar& Setting) {
  std::string value = Setting.sValue();
  // Comes before the masking, so an unset password shows as empty and not as asterisks.
  if (Setting.Key().empty() || value.empty()) return {};
  switch (Setting.VarType()) {
    case vtAdminHash:
    case vtAPIHash:
    case vtSitePassword:
    case vtSMTPPassword:
    case vtSSLPassword:
      // The same ten asterisks for a value of any length, so its length does not show.
      return "**********";
    case vtChatEmoticons:
    case vtChatFilter:
    case vtSiteDescription:
    case vtSiteFAQ:
    case vtSiteNews:
    case vtWebBottomHTML:
    case vtWebHeadHTML:
    case vtWebLeftHTML:
    case vtWebRightHTML:
    case vtWebTopHTML:
      return "Chars: " + std::to_string(CodePointCount(value));
    case vtLocalIP: {
      if (value != "All") return value;
      std::string text = "All (127.0.0.1";
      // The text already opens with the loopback address, so others starting with "127." are
      // skipped; with nothing left to add, the bracket closes right after it.
      for (const std::string& address : LocalIPv4Addresses())
        if (address.rfind("127.", 0) != 0) text += ", " + address;
      return text + ")";
    }
    default:
      return value;
  }
}

void StampSiteNewsDate() { Setting::SiteNewsDate.SetsValue(DateTimeText(16, Now())); }
