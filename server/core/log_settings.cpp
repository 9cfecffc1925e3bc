#include "server/core/log_settings.h"

// Until the settings store lands these are the settings' defaults.
TLogSettings ReadLogSettings() { return TLogSettings{}; }

bool LogSwitchOn(TLogSwitch Switch) {
  return Switch != TLogSwitch::File && Switch != TLogSwitch::Resource;
}

std::string LogDataFolder() { return {}; }

void RegisterLogErrorSink(void (*)(const std::string&)) {}
