/*
 * Builds the command texts: TableCommand joins the parts with "|" and runs the player name and
 * each pair's value through CleanCommandValue.
 */
#include "server/players/session/table_command.h"

std::string CleanCommandValue(std::string_view Value) {
  std::string out;
  out.reserve(Value.size());
  for (char c : Value)
    if (c != '|' && c != '\r' && c != '\n') out.push_back(c);
  return out;
}

std::string TableCommand(std::string_view Command, std::string_view Player,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> Pairs) {
  std::string out = "Command=";
  // Command and pair names go in as given, so they must hold no separator.
  out += Command;
  out += "|Player=";
  out += CleanCommandValue(Player);
  for (const auto& [name, value] : Pairs) {
    out += '|';
    out += name;
    out += '=';
    out += CleanCommandValue(value);
  }
  return out;
}
