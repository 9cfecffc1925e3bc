/*
 * Parses from the right, so dashes and blanks inside the tournament's ID survive.
 */
#include "server/core/table_id.h"

void SplitTableID(std::string_view TableID, std::string& GameID, int& TableNum) {
  GameID = std::string(TableID);
  TableNum = 0;
  size_t space = TableID.rfind(' ');
  // At 0, space - 1 would wrap to npos and search the whole name.
  if (space == std::string_view::npos || space == 0) return;
  size_t dash = TableID.rfind('-', space - 1);
  if (dash == std::string_view::npos) return;
  // Four digits cap num at 9999.
  std::string_view digits = TableID.substr(space + 1, 4);
  int num = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      num = 0;
      break;
    }
    num = num * 10 + (c - '0');
  }
  TableNum = num;
  size_t end = dash > 0 && TableID[dash - 1] == ' ' ? dash - 1 : dash;
  GameID = std::string(TableID.substr(0, end));
}
