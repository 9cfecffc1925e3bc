// TStringList2: the string list used to read files that another thread or
// process holds open for writing (the day's log files while the log thread
// appends to them, data files being written).
//
// On POSIX an open never denies sharing, so TStringList::LoadFromFile already
// reads such a file as far as it has been written; this type keeps the name
// the log and file readers use. Like TStringList it is a plain value type.
#pragma once

#include "shared/string_list.h"

class TStringList2 : public TStringList {
 public:
  using TStringList::TStringList;
};
