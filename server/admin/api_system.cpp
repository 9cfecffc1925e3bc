// The API's setting commands: SystemGet reads one setting or all of them,
// SystemSet changes one through ApplySettingEdit, the routine the console's
// SystemEdit shares. The API's own checks and preparation stay here.
#include <string>

#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/api_reply.h"
#include "server/admin/settings_edit.h"
#include "server/core/chat_filters.h"
#include "server/core/password_hash.h"
#include "server/core/settings_console.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// Every setting but the headers, found by key without case.
TSysVar* FindAPISetting(std::string_view Key) {
  for (TSysVar* s : AllSystemSettings())
    if (!s->Key().empty() && SameText(s->Key(), Key)) return s;
  return nullptr;
}

// "*" answers each keyed setting under its own key, while a single setting comes back under the
// fixed field name "Value", whatever its key is.
void SystemGet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string property = Trim(P.Values("Property"));
  if (property.empty()) return APIErrorReply(JSON, "Invalid System Property", Reply);
  TAPIFields f(JSON);
  if (property == "*") {
    for (TSysVar* s : SettingsList)
      if (!s->Key().empty()) f.Add(s->Key(), s->sValue(), JSON);
  } else {
    TSysVar* s = FindAPISetting(property);
    if (s == nullptr) return APIErrorReply(JSON, "Invalid System Property", Reply);
    f.Add("Value", s->sValue(), JSON);
  }
  APIDone(P, IPText, f, Reply);
}

// The search resumes after the inserted text, so a To that contains From is not replaced again.
// From must not be empty: an empty text is found at every position and the loop would not end.
void ReplaceAll(std::string& S, std::string_view From, std::string_view To) {
  for (size_t at = S.find(From); at != std::string::npos; at = S.find(From, at + To.size()))
    S.replace(at, From.size(), To);
}

void SystemSet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string property = Trim(P.Values("Property"));
  if (property.empty()) return APIErrorReply(JSON, "Invalid System Property", Reply);
  // A missing Value is refused, but one that is present and empty goes on, so a setting can be
  // sent an empty text.
  if (!P.HasName("Value")) return APIErrorReply(JSON, "Value parameter missing", Reply);
  TSysVar* s = FindAPISetting(property);
  if (s == nullptr) return APIErrorReply(JSON, "Invalid System Property", Reply);
  if (!IsAPIEditable(*s)) return APIErrorReply(JSON, "Property is read-only from API", Reply);
  if (!IsConsoleEditable(*s) || !IsLiveEditable(*s)) return APIErrorReply(JSON, "Property is read-only", Reply);
  std::string value = P.Values("Value");
  if (s->VarType() == vtSiteDescription) {
    // Line breaks shrink before the cut, so each "\r\n" uses one code point of kSiteDescriptionMax
    // instead of two. A lone "\n" stays as it is.
    ReplaceAll(value, "\r\n", " ");
    value = FirstCodePoints(value, kSiteDescriptionMax);
  } else if (s->VarType() == vtChatFilter) {
    value = NormalizeFilterList(value);
  } else if (s->EditType() == etHash && !value.empty()) {
    // The plain text is replaced by its hash before the edit routine sees it. An empty value skips
    // this step and stays empty instead of becoming the hash of an empty text.
    value = MakePasswordHash(value);
  }
  // An empty text means the edit was accepted; anything else goes to the caller word for word.
  std::string error = ApplySettingEdit(*s, value, true);
  if (!error.empty()) return APIErrorReply(JSON, error, Reply);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

}  // namespace

void RegisterAPISystem() {
  SetAPIHandler("SystemGet", SystemGet);
  SetAPIHandler("SystemSet", SystemSet);
}
