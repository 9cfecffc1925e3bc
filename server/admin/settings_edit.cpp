#include "server/admin/settings_edit.h"

#include "server/admin/admin_pushes.h"
#include "server/core/callbacks.h"
#include "server/core/global_var.h"
#include "server/core/settings_console.h"
#include "server/core/settings_table.h"
#include "server/core/settings_validation.h"
#include "server/core/site_url.h"
#include "server/core/timer_threads.h"

std::string ApplySettingEdit(TSysVar& Setting, const std::string& Value, bool Validate) {
  if (Validate) {
    std::string error = ValidateSetting(Setting, Value);
    if (!error.empty()) return error;
  }
  Setting.SetsValue(Value);
  switch (Setting.VarType()) {
    case vtAppendPort:
    case vtInternetURL:
    case vtSitePassword:
      UpdateSiteURL();
      break;
    case vtSiteNews:
      StampSiteNewsDate();
      break;
    case vtCallbackEnable:
      // A callback switched on mid-run starts from a clean slate; at a start
      // the game server resets them itself.
      if (Setting.bValue() && GlobalVar.Running()) SetCallbackReset();
      break;
    case vtTrafficInterval:
      GlobalVar.ResetBytesIn();
      GlobalVar.ResetBytesOut();
      break;
    case vtLanguage1:
    case vtLanguage2:
    case vtLanguage3:
    case vtLanguage4:
    case vtLanguage5:
      AdminPush::LanguageStatus();
      break;
    default:
      break;
  }
  // The listing follows its own setting and, while listed, the settings the
  // directory shows (only while the game server runs).
  if (AffectsListing(Setting)) AskDirectoryRefresh(Setting::DirListing.bValue());
  AdminPush::SystemUpdate(Setting);
  return "";
}

std::string FirstCodePoints(const std::string& Text, size_t Max) {
  size_t at = 0;
  for (size_t n = 0; at < Text.size() && n < Max; ++n) {
    ++at;
    while (at < Text.size() && (static_cast<unsigned char>(Text[at]) & 0xC0) == 0x80) ++at;
  }
  return Text.substr(0, at);
}
