/*
 * Reads the event log's settings and category switches afresh on each call, keeping no copy here,
 * and passes the log's error receiver on to the code that reports to it.
 */
#include "server/core/log_settings.h"

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"
#include "shared/json_text.h"

// No lock spans these reads, so a settings change made meanwhile can leave old and new values side
// by side in one result.
TLogSettings ReadLogSettings() {
  TLogSettings s;
  s.maxItems = Setting::LogMaxItems.iValue();
  s.save = Setting::LogSave.bValue();
  s.errorDupes = Setting::LogErrorDupes.iValue();
  s.logDays = Setting::LogDays.iValue();
  s.chatDays = Setting::LobbyChatDays.iValue();
  s.callbackDays = Setting::CallbackFileDays.iValue();
  return s;
}

bool LogSwitchOn(TLogSwitch Switch) {
  switch (Switch) {
    // Answers without consulting a setting, so no switch here can silence Audit events.
    case TLogSwitch::Always: return true;
    case TLogSwitch::Account: return Setting::LogAccount.bValue();
    case TLogSwitch::Admin: return Setting::LogAdmin.bValue();
    case TLogSwitch::API: return Setting::LogAPI.bValue();
    case TLogSwitch::Connect: return Setting::LogConnect.bValue();
    case TLogSwitch::File: return Setting::LogFile.bValue();
    case TLogSwitch::Listing: return Setting::LogListing.bValue();
    case TLogSwitch::Login: return Setting::LogLogin.bValue();
    case TLogSwitch::Logout: return Setting::LogLogout.bValue();
    case TLogSwitch::House: return Setting::LogHouse.bValue();
    case TLogSwitch::Resource: return Setting::LogResource.bValue();
    case TLogSwitch::System: return Setting::LogSystem.bValue();
    case TLogSwitch::Table: return Setting::LogTable.bValue();
  }
  // Reached only by a value outside the enumerators, which then counts as switched off.
  return false;
}

std::string LogDataFolder() { return GlobalVar.DataFolder(); }

// The JSON code gets the same pointer as the stores, so one sink must handle lines from both, and
// nullptr reaches both too.
void RegisterLogErrorSink(void (*sink)(const std::string&)) {
  SetStoreErrorSink(sink);
  SetJSONDropSink(sink);
}
