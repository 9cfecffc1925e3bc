// Runs one console command in process, as the dispatch would, and answers
// what it queued: each AdminMessage as its lines joined by "|", any other
// text as it stands, one text a line.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "server/admin/admin_session.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

inline std::string RunConsoleCommand(TAdminSession& S, const std::string& Json) {
  const TStringList p = JSONToList(Json, false);
  const TAdminCommandRow* row = FindAdminCommand(p.Values("Command"));
  EXPECT_NE(row, nullptr) << Json;
  if (row) (S.*row->Method)(p);
  std::string out;
  const std::string prefix = R"({"Command":"AdminMessage","Message":)";
  while (auto t = S.ReleasePacket()) {
    if (!out.empty()) out += "\n";
    if (t->rfind(prefix, 0) == 0)
      out += JSONArrayToList(t->substr(prefix.size(), t->size() - prefix.size() - 1), true).Join("|");
    else
      out += *t;
  }
  return out;
}
