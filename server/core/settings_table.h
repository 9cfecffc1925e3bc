// Every system setting: its TVarType value and its variable, generated from
// the one list of settings_list.inc.
//
// Code reads a setting through its variable, Setting::<key>, never by looking
// the key up: Setting::AutoStart.bValue(), Setting::MaxSessions.iValue(),
// Setting::SiteName.sValue(). The keys, kinds, defaults, captions and help
// texts are written once, in settings_list.inc; the defaults are behaviour
// (a new installation runs with exactly these values).
#pragma once

#include <cstdint>
#include <span>

#include "server/core/sys_var.h"

enum TVarType : uint16_t {
  vtHeader,
#define DV_SETTINGS_HEADER(Number, Caption, Help)
#define DV_SETTING(Name, EditType, Default, Caption, Help) vt##Name,
#define DV_SETTING_UNLISTED DV_SETTING
#include "server/core/settings_list.inc"
#undef DV_SETTING_UNLISTED
#undef DV_SETTING
#undef DV_SETTINGS_HEADER
};

inline constexpr int kSystemSettingCount = 262;     // every setting, SiteNewsDate included
inline constexpr int kSettingsCategoryCount = 14;  // headers in SettingsList

namespace Setting {
#define DV_SETTINGS_HEADER(Number, Caption, Help)
#define DV_SETTING(Name, EditType, Default, Caption, Help) extern TSysVar Name;
#define DV_SETTING_UNLISTED DV_SETTING
#include "server/core/settings_list.inc"
#undef DV_SETTING_UNLISTED
#undef DV_SETTING
#undef DV_SETTINGS_HEADER
}  // namespace Setting

// Every setting, in creation order (the order of the default rows written on
// a first start).
std::span<TSysVar* const> AllSystemSettings();

// The console's order: each category header followed by its settings.
// SiteNewsDate is not among them: the console never shows it.
std::span<TSysVar* const> ConsoleOrderOfSettings();
