// The console's system family (admin_system.cpp): the pieces its tests and
// the API share.
#pragma once

#include <string>
#include <string_view>

class TStringList;
class TSysVar;

// The console's setting of Key, without letter case; never a header.
TSysVar* FindConsoleSetting(std::string_view Key);
// The thread list's name for a thread's full name in our table ("" when the
// thread never named itself): "kernel thread", else cut before a last " ($".
std::string ThreadListName(const std::string& TableName);
// Vacuums the named stores in order (exact file names); the message's lines.
std::string VacuumDatabaseLines(const TStringList& Names);
