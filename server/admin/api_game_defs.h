// The API's reading of a game family's definitions (ring tables,
// tournaments): one object's properties by API name (Get), and the selected
// properties of every listed object (List). In JSON integer and money values
// are bare, the others strings.
#pragma once

#include <string>
#include <vector>

#include "server/admin/api_reply.h"
#include "server/core/dv_object_list.h"

// Every API name of S (already loaded) with its value, in APIList order.
template <class TSettings>
void APIAddDefinition(const TSettings& S, bool JSON, TAPIFields& Fields) {
  for (size_t i = 0; i < S.APIList.Count(); ++i) {
    const auto* r = S.APIList.Objects(i);
    Fields.Add(S.APIList.Names(i), r->Value, JSON && r->isStr());
  }
}

// CountName = the number of objects; with a Fields parameter, the selected
// API names of each object as lists. Load(settings, object) fills a table.
template <class TObj, class TSettings, class TLoad>
void APIListDefinitions(DVObjectList& List, const char* CountName, const std::string& FieldsParam, bool JSON,
                        TLoad Load, TAPIFields& Fields) {
  if (FieldsParam.empty()) {
    Fields.AddRaw(CountName, std::to_string(List.Count()));
    return;
  }
  TSettings s;
  std::vector<decltype(s.APIList.Objects(0))> selected;
  std::vector<std::string> names;
  for (size_t i = 0; i < s.APIList.Count(); ++i)
    if (APIFieldSelected(FieldsParam, s.APIList.Names(i))) {
      selected.push_back(s.APIList.Objects(i));
      names.push_back(s.APIList.Names(i));
    }
  TAPIList items(JSON, names);
  long long count = 0;
  for (int i = 0, n = List.Count(); i < n; ++i) {
    auto g = List.GetIndexObject<TObj>(i);
    if (!g) continue;
    Load(s, *g);
    g.Release();
    for (size_t k = 0; k < selected.size(); ++k) items.Add(k, selected[k]->Value, JSON && selected[k]->isStr());
    ++count;
  }
  Fields.AddRaw(CountName, std::to_string(count));
  items.Finish(Fields);
}
