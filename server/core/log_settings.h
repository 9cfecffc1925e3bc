// The settings and run-time values the event log reads, gathered in one
// place so the log reads each through its global once per call, before it
// takes its own lock (a setting's lock is never taken under the log's).
#pragma once

#include <string>

// The switch of an event category; Always for the Audit category.
enum class TLogSwitch {
  Always, Account, Admin, API, Connect, File, Listing, Login, Logout, House, Resource, System, Table
};

struct TLogSettings {
  int maxItems = 10000;  // LogMaxItems
  bool save = true;      // LogSave
  int errorDupes = 60;   // LogErrorDupes, seconds
  int logDays = 0;       // LogDays
  int chatDays = 0;      // LobbyChatDays
  int callbackDays = 0;  // CallbackFileDays
};

TLogSettings ReadLogSettings();
bool LogSwitchOn(TLogSwitch Switch);

// The data folder (GlobalVar.DataFolder); "" while unknown.
std::string LogDataFolder();

// Makes `sink` the receiver of the stores' error lines (nullptr: none).
void RegisterLogErrorSink(void (*sink)(const std::string&));
