// The settings the event callbacks read, each through its global, gathered
// in one place. Read before any callback lock is taken.
#pragma once

#include <string>
#include <string_view>

struct TCallbackSettings {
  bool enable = false;     // CallbackEnable, the master switch
  std::string url;         // CallbackURL, trimmed; "" = no sending
  std::string password;    // CallbackPassword
  bool fileSave = false;   // CallbackFileSave
};

TCallbackSettings ReadCallbackSettings();

// CallbackLobbyChatRegEx as stored.
std::string CallbackLobbyChatPattern();

// The switch of an event kind ("Hand", "RingGameJoin", ...): its Callback*
// Boolean, or for "Timer" whether CallbackTimer is above 0. False for an
// unknown kind. Does not look at the master switch.
bool CallbackKindOn(std::string_view Kind);
