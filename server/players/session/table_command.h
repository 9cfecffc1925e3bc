// Table commands: the texts the player handlers queue on a ring game, a
// tournament or a tournament table, whose own thread executes them later.
//
//   "Command=" command "|Player=" player ( "|" name "=" value )*
//
// The game threads split such a text on "|" and its lines on the first "=",
// so a client value holding "|" could smuggle a pair of its own (a second
// Player, a forged Amount) and a CR or LF could end the command early. Every
// value therefore loses its "|", CR and LF before it is put in; nothing else
// is changed. Pure; safe from any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// Value with every '|', CR and LF removed.
std::string CleanCommandValue(std::string_view Value);

// The command text; the player name and every value are cleaned.
std::string TableCommand(std::string_view Command, std::string_view Player,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> Pairs = {});
