// The fifteen instance settings: the values the desktop manager writes under
// the settings key of the registry store and the server reads at every start.
// Both programs read this one table, so a name or a default lives in one
// place. The order is the manager's list order (and its export file's), which
// is also the order the server reads and copies them in.
//
// A value that is missing reads as its default; an existing empty value reads
// as the empty text.
#pragma once

#include <cstddef>

struct TInstanceKey {
  const char* Name;     // the value's name in the store
  const char* Default;  // the text used when the value is missing
};

inline constexpr size_t kInstanceKeyCount = 15;

inline constexpr TInstanceKey kInstanceKeys[kInstanceKeyCount] = {
    {"AdminHash", ""},      {"AdminPath", "admin"}, {"AdminTimeout", "0"}, {"AdminWhitelist", ""},
    {"HTTPPort", "80"},     {"WSPort", "8080"},     {"SSL", "No"},         {"SSLKey", ""},
    {"SSLPassword", ""},    {"SSLCert", ""},        {"SSLRoot", ""},       {"SSLRedirect", "No"},
    {"HTTPSPort", "443"},   {"WSSPort", "8443"},    {"LocalIP", "All"},
};

// The value that names the data folder under the same key ("" or missing:
// the shell's default data folder, written back).
inline constexpr const char* kDataFolderValue = "DataFolder";
