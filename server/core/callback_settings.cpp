/*
 * Answers the callback code's questions about its settings from the Setting globals. Nothing is
 * cached here: each call reads the globals again, so a changed setting counts from the next event
 * or post. Event kinds are mapped to their switches by a table, with "Timer" handled apart from
 * it.
 */
#include "server/core/callback_settings.h"

#include <array>

#include "server/core/settings_table.h"
#include "shared/text_case.h"

namespace {

struct KindSwitch {
  const char* kind;
  const TSysVar* setting;
};

// The size must equal the number of rows. Missing rows would be filled with null pointers, and the
// loop in CallbackKindOn would compare Kind with a null string.
const std::array<KindSwitch, 21> kKinds = {{
    {"Balance", &Setting::CallbackBalance},
    {"Balance2", &Setting::CallbackBalance2},
    {"Hand", &Setting::CallbackHand},
    {"LobbyChat", &Setting::CallbackLobbyChat},
    {"Login", &Setting::CallbackLogin},
    {"Logout", &Setting::CallbackLogout},
    {"NewAccount", &Setting::CallbackNewAccount},
    {"RingGameError", &Setting::CallbackRingGameError},
    {"RingGameJoin", &Setting::CallbackRingGameJoin},
    {"RingGameLeave", &Setting::CallbackRingGameLeave},
    {"RingGameStart", &Setting::CallbackRingGameStart},
    {"RingGameStop", &Setting::CallbackRingGameStop},
    {"RingGameWait", &Setting::CallbackRingGameWait},
    {"TourneyCancel", &Setting::CallbackTourneyCancel},
    {"TourneyError", &Setting::CallbackTourneyError},
    {"TourneyFinish", &Setting::CallbackTourneyFinish},
    {"TourneyKnockout", &Setting::CallbackTourneyKnockout},
    {"TourneyRegister", &Setting::CallbackTourneyRegister},
    {"TourneyStart", &Setting::CallbackTourneyStart},
    {"TourneyTimer", &Setting::CallbackTourneyTimer},
    {"TourneyUnregister", &Setting::CallbackTourneyUnregister},
}};

}  // namespace

TCallbackSettings ReadCallbackSettings() {
  TCallbackSettings s;
  s.enable = Setting::CallbackEnable.bValue();
  // Trimmed so that a URL of blanks alone counts as empty and QueueAdd queues nothing; the
  // password keeps its blanks.
  s.url = Trim(Setting::CallbackURL.sValue());
  s.password = Setting::CallbackPassword.sValue();
  s.fileSave = Setting::CallbackFileSave.bValue();
  return s;
}

std::string CallbackLobbyChatPattern() { return Setting::CallbackLobbyChatRegEx.sValue(); }

bool CallbackKindOn(std::string_view Kind) {
  // The setting is a number, not a Boolean, so it has no row in kKinds: 0 or less is off, 1 or
  // more is on.
  if (Kind == "Timer") return Setting::CallbackTimer.iValue() > 0;
  for (const auto& k : kKinds)
    if (Kind == k.kind) return k.setting->bValue();
  return false;
}
