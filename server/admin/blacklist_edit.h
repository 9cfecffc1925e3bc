// The one way the console and the API change the blacklist: each change
// edits the list, tells the consoles ("Add", "Ref", "Del" with the entry's
// ID) and rewrites Blacklist.db whole. A new entry's Match is stored as
// "Any" (any letter case of "any") or "All" (anything else), whoever sent
// it; an edit stores what it is given (any case of "any" still reads as
// Any). A failed rewrite
// goes to the error log, and to the caller that asks for it: the change
// stays in memory and the next save writes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The console broadcast of a blacklist change. Until the console pushes set
// it, changes are told to nobody. REQUIRES: set before requests run.
using TBlacklistBroadcast = std::function<void(const std::string& Action, const std::string& ID)>;
void SetBlacklistBroadcast(TBlacklistBroadcast Broadcast);

struct TBlacklistValues {
  std::optional<std::string> Date, Player, IP, PC, Match, Note;
};

// Each change rewrites the file unless Save is false: a caller that makes
// several changes at once passes false and calls BlacklistSave after them.
// Adds an entry with the next blacklist key; answers the key.
std::string BlacklistAddEntry(const std::string& Date, const std::string& Player, const std::string& IP,
                              const std::string& PC, const std::string& Match, const std::string& Note,
                              bool Save = true);
// Replaces the fields present in Values. False when ID names no entry.
bool BlacklistEditEntry(const std::string& ID, const TBlacklistValues& Values, bool Save = true);
// False when ID names no entry.
bool BlacklistDeleteEntry(const std::string& ID, bool Save = true);
// Rewrites Blacklist.db: "" or the error line (also in the error log).
std::string BlacklistSave();
