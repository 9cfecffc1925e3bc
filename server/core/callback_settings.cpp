#include "server/core/callback_settings.h"

// Until the settings store lands these are the settings' defaults.
TCallbackSettings ReadCallbackSettings() { return TCallbackSettings{}; }
std::string CallbackLobbyChatPattern() { return {}; }
bool CallbackKindOn(std::string_view) { return false; }
