// The settings table: the variables of every system setting and the
// console's 14 category headers, the list of all settings and the console's
// order, each generated from the one list in settings_list.inc.
//
// The defaults are behaviour: a new installation runs with exactly these
// values. The 15 settings under "Manager Settings" are overwritten at every
// service start with the instance settings of the registry, whose defaults are
// the same.
#include "server/core/settings_table.h"

#include <iterator>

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
#define DV_SETTINGS_HEADER(Number, Caption, Help)
#define DV_SETTING(Name, EditType, Default, Caption, Help) TSysVar Name(vt##Name, EditType, #Name, Default, Caption, Help);
#define DV_SETTING_UNLISTED DV_SETTING
#include "server/core/settings_list.inc"
#undef DV_SETTING_UNLISTED
#undef DV_SETTING
#undef DV_SETTINGS_HEADER
}  // namespace Setting

namespace {

#define DV_SETTINGS_HEADER(Number, Caption, Help) TSysVar gHeader##Number(vtHeader, etNone, "", "", Caption, Help);
#define DV_SETTING(Name, EditType, Default, Caption, Help)
#define DV_SETTING_UNLISTED DV_SETTING
#include "server/core/settings_list.inc"
#undef DV_SETTING_UNLISTED
#undef DV_SETTING
#undef DV_SETTINGS_HEADER

TSysVar* const kAll[] = {
#define DV_SETTINGS_HEADER(Number, Caption, Help)
#define DV_SETTING(Name, EditType, Default, Caption, Help) &Setting::Name,
#define DV_SETTING_UNLISTED DV_SETTING
#include "server/core/settings_list.inc"
#undef DV_SETTING_UNLISTED
#undef DV_SETTING
#undef DV_SETTINGS_HEADER
};

TSysVar* const kConsoleOrder[] = {
#define DV_SETTINGS_HEADER(Number, Caption, Help) &gHeader##Number,
#define DV_SETTING(Name, EditType, Default, Caption, Help) &Setting::Name,
#define DV_SETTING_UNLISTED(Name, EditType, Default, Caption, Help)
#include "server/core/settings_list.inc"
#undef DV_SETTING_UNLISTED
#undef DV_SETTING
#undef DV_SETTINGS_HEADER
};

static_assert(std::size(kAll) == kSystemSettingCount);
static_assert(std::size(kConsoleOrder) == kSystemSettingCount - 1 + kSettingsCategoryCount);

}  // namespace

std::span<TSysVar* const> AllSystemSettings() { return kAll; }

std::span<TSysVar* const> ConsoleOrderOfSettings() { return kConsoleOrder; }
