// The property-table pattern: one record per field that the console and the
// API edit, each holding the field's value as text with everything needed to
// show, edit, check and exchange it; and the ordering lists that name the
// records for the database columns, the console grid and form, and the API.
//
// A table is built fresh for one operation (filled from the live object,
// edited, validated, written back) and is never shared between threads; the
// object it reads or writes is locked by its own accessors.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/prop_type.h"

// One editable field.
class TPropRecord {
 public:
  TPropRecord() = default;
  TPropRecord(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
              std::string APickList, std::string AHelp);
  virtual ~TPropRecord() = default;
  TPropRecord(const TPropRecord&) = delete;
  TPropRecord& operator=(const TPropRecord&) = delete;

  // What Create does: stores the six, Value := Default, API state cleared.
  void Init(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
            std::string APickList, std::string AHelp);

  // ptInt and ptCur hold numbers; the API quotes a value exactly when isStr.
  bool isNum() const { return PropType == ptInt || PropType == ptCur; }
  bool isStr() const { return !isNum(); }

  TPropType PropType = ptStr;
  std::string AdminKey;   // console and rights key; empty when never shown
  std::string PropLabel;  // console caption
  std::string PickList;   // items separated by "|"
  std::string Default;
  std::string Value;
  std::string Help;
  bool apiInclude = false;  // the current API request asked for this field
  std::string apiList;      // values collected for an API list reply
};

// The connection table's record: kind, key and value only; only ptInt is a
// number there.
struct TConnProp {
  TConnProp(TPropType APropType, std::string AAdminKey) : PropType(APropType), AdminKey(std::move(AAdminKey)) {}
  bool isNum() const { return PropType == ptInt; }
  TPropType PropType;
  std::string AdminKey;
  std::string Value;
};

// The connections grid's twelve columns in grid order: caption, the rights
// key that guards the column, and its kind. The grid (TConnSettings) and the
// rights catalogue both read this one table.
struct TConnColumn {
  const char* Caption;
  const char* AdminKey;
  TPropType PropType;
};
inline constexpr int kConnColumns = 12;
inline constexpr TConnColumn kConnColumnTable[kConnColumns] = {
    {"SessionID", "connID", ptStr},          {"Status", "connStatus", ptStr},
    {"Player", "connPlayer", ptStr},         {"Lang", "connLanguage", ptInt},
    {"PC", "connPC", ptStr},                 {"IP", "connIP", ptStr},
    {"Proxy", "connProxyIP", ptStr},         {"Connect", "connCreated", ptStr},
    {"Login", "connLoggedIn", ptStr},        {"LastAct", "connLastAction", ptStr},
    {"PacketsIn", "connPacketsIn", ptInt},   {"PacketsOut", "connPacketsOut", ptInt},
};

// An ordering list: names in order, each with one of the table's own records
// (not owned; the same record may stand in several lists under other names).
template <class Rec>
class TPropList {
 public:
  void Add(std::string Name, Rec* Record) { items_.emplace_back(std::move(Name), Record); }
  size_t Count() const { return items_.size(); }
  const std::string& Names(size_t i) const { return items_[i].first; }
  Rec* Objects(size_t i) const { return items_[i].second; }
  // Position of Name without regard to case, or -1.
  int IndexOf(std::string_view Name) const;
  Rec* Find(std::string_view Name) const {
    int i = IndexOf(Name);
    return i < 0 ? nullptr : items_[static_cast<size_t>(i)].second;
  }

 private:
  std::vector<std::pair<std::string, Rec*>> items_;
};

// Case-free name comparison for the lists (Unicode folding, as everywhere).
bool PropNameEquals(std::string_view A, std::string_view B);

template <class Rec>
int TPropList<Rec>::IndexOf(std::string_view Name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (PropNameEquals(items_[i].first, Name)) return static_cast<int>(i);
  return -1;
}
