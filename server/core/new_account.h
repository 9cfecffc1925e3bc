// The checks a new or changed account's name, password and e-mail must pass
// before any store is touched. Reads the settings and the language table;
// safe from any thread.
#pragma once

#include <string>
#include <string_view>

// The first failing rule's language text in slot Lang; empty when all pass.
// With CheckName: the name's length (PlayerNameMin to 12 characters), its
// characters (letters and digits of any script with AllowUnicodeNames, else
// ASCII letters and digits; "-" and "_" always), and the reserved names of
// every language slot in use. Always: a non-empty password and an e-mail of
// at most 100 characters holding "@" and ".".
std::string ValidateNewAccount(std::string_view Player, std::string_view Password, std::string_view Email,
                               int Lang, bool CheckName);

// Whether every character of a player name is allowed: "-", "_", and letters
// and digits (of any script when Unicode, else ASCII). Malformed UTF-8 is not.
bool NameCharactersValid(std::string_view Name, bool Unicode);
