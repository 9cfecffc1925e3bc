// The one way the console and the API change the blacklist: each change
// edits the list, tells the consoles ("Add", "Ref", "Del" with the entry's
// ID) and rewrites Blacklist.db whole. A failed rewrite goes to the error log
// and nowhere else: the change stays in memory and the next save writes it.
#pragma once

#include <functional>
#include <optional>
#include <string>

// The console broadcast of a blacklist change. Until the console pushes set
// it, changes are told to nobody. REQUIRES: set before requests run.
using TBlacklistBroadcast = std::function<void(const std::string& Action, const std::string& ID)>;
void SetBlacklistBroadcast(TBlacklistBroadcast Broadcast);

struct TBlacklistValues {
  std::optional<std::string> Date, Player, IP, PC, Match, Note;
};

// Adds an entry with the next blacklist key; answers the key.
std::string BlacklistAddEntry(const std::string& Date, const std::string& Player, const std::string& IP,
                              const std::string& PC, const std::string& Match, const std::string& Note);
// Replaces the fields present in Values. False when ID names no entry.
bool BlacklistEditEntry(const std::string& ID, const TBlacklistValues& Values);
// False when ID names no entry.
bool BlacklistDeleteEntry(const std::string& ID);
