// The mechanisms the ring-game and tournament families of the console share,
// written once over a small policy: the grid's layout command, the grid's
// snapshot and delete. Each family keeps its own texts in its policy.
//
// A policy P gives: TObj (the listed object), TSettings (its property
// table), List(), Area, Grid, Member (the AdminData.db member), GridCommand,
// InitCommand, Queue(), CanRead / CanWrite (session, creator), Offline(obj),
// RemoveRow(id, user) ("" or the store's text), ErrorLine(id, text) and the
// four delete texts Deleted, NotFound, NotOffline, Denied.
#pragma once

#include <string>
#include <vector>

#include "server/admin/admin_grids.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/core/dv_object_list.h"
#include "server/core/gui_update.h"
#include "server/core/global_var.h"
#include "server/core/timer_threads.h"
#include "shared/text_case.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

template <class P>
TAdminGridColumns FamilyConfig(const TAdminSession& S, const std::string& Fields) {
  typename P::TSettings r;
  std::vector<TAdminGridColumn> columns;
  for (size_t i = 0; i < r.GridList.Count(); ++i) {
    const auto* p = r.GridList.Objects(i);
    columns.push_back({r.GridList.Names(i), p->isNum(), S.AdminRead(p->AdminKey)});
  }
  return AdminGridConfig(Fields, columns);
}

template <class P>
void FamilyRegisterConfig() {
  RegisterAdminLoginConfig([](TAdminSession& S, const TStringList& Settings) {
    S.SetGridColumns(P::Grid, FamilyConfig<P>(S, Settings.Values(P::Member)));
  });
}

template <class P>
void FamilyGrid(TAdminSession& S, const TStringList& Packet) {
  const std::string fields = Packet.Values("Fields");
  AdminSaveGridFields(S.UserName(), P::Member, fields);
  S.SetGridColumns(P::Grid, FamilyConfig<P>(S, fields));
  S.SendPacket(AdminGridPacket(P::GridCommand, S.GridColumns(P::Grid)));
}

// The readable objects in key order (without case), "?" per unreadable column.
template <class P>
void FamilyInit(TAdminSession& S) {
  TInitScope scope(S, P::Area);
  const TAdminGridColumns cols = S.GridColumns(P::Grid);
  TStringList p = AdminGridPacket(P::InitCommand, cols);
  TStringList keys;
  keys.SetText(P::List().GetKeyList());
  typename P::TSettings r;
  std::vector<const std::string*> shown;  // per column, null when unreadable
  for (size_t c = 0; c < cols.Columns.Count(); ++c) {
    const auto* prop = r.GridList.Find(cols.Columns[c]);
    shown.push_back(prop && S.AdminRead(prop->AdminKey) ? &prop->Value : nullptr);
  }
  int n = 0;
  std::string values;
  for (size_t k = 0; k < keys.Count(); ++k) {
    auto g = P::List().template GetKeyObject<typename P::TObj>(keys[k]);
    if (!g) continue;
    r.LoadFrom(*g);
    g.Release();
    if (!P::CanRead(S, r.Creator.Value)) continue;
    values = "[";
    for (size_t c = 0; c < shown.size(); ++c) {
      if (c) values += ',';
      AppendJSONEscape(values, shown[c] ? std::string_view(*shown[c]) : std::string_view("?"));
    }
    values += ']';
    p.Add("Values" + std::to_string(++n) + "=" + values);
  }
  p.Add("Count=" + std::to_string(n));
  scope.Finish(p);
}

// Bulk changes reach the grids together.
template <class P>
struct TFamilyBatch {
  TFamilyBatch() { P::Queue().QueueAdd("Pause", "*"); }
  ~TFamilyBatch() { P::Queue().QueueAdd("Resume", "*"); }
};

// Offline objects only; the message counts what happened.
template <class P>
void FamilyDelete(TAdminSession& S, const TStringList& Tables) {
  const std::string user = S.UserName();
  int deleted = 0, notFound = 0, notOffline = 0, denied = 0;
  TStringList errors;
  {
    TFamilyBatch<P> batch;
    for (size_t i = 0; i < Tables.Count(); ++i) {
      auto g = P::List().template GetKeyObject<typename P::TObj>(Tables[i]);
      if (!g) {
        ++notFound;
        continue;
      }
      if (!P::CanWrite(S, g->Creator())) {
        ++denied;
        continue;
      }
      if (!P::Offline(*g)) {
        ++notOffline;
        continue;
      }
      const std::string id = g->GameID();
      P::List().RemoveObject(g.get());
      g.Release();
      if (std::string error = P::RemoveRow(id, user); !error.empty()) errors.Add(P::ErrorLine(id, error));
      P::Queue().QueueAdd("Del", id);
      ++deleted;
    }
  }
  if (deleted) AskDirectoryRefresh(true);
  TStringList lines;
  lines.Add(P::Deleted + std::to_string(deleted));
  if (notFound) lines.Add(P::NotFound + std::to_string(notFound));
  if (notOffline) lines.Add(P::NotOffline + std::to_string(notOffline));
  if (denied) lines.Add(P::Denied + std::to_string(denied));
  for (size_t i = 0; i < errors.Count(); ++i) lines.Add(errors[i]);
  S.AdminMessage(lines.Join("\n"));
}

// The administrator's line in the chat of each writable object listed.
template <class P>
void FamilyMessage(TAdminSession& S, const TStringList& Packet) {
  if (!S.AdminWrite(P::MessageRight)) return S.AdminMessage("You do not have write access to the Message feature");
  if (!GlobalVar.Running()) return S.AdminMessage("Poker server is not online");
  const std::string message = Packet.Values("Message");
  if (Trim(message).empty()) return;
  const TStringList tables = JSONArrayToList(Packet.Values("Tables"), true);
  TStringList lines;
  for (size_t i = 0; i < tables.Count(); ++i) {
    auto g = P::List().template GetKeyObject<typename P::TObj>(tables[i]);
    if (!g) continue;
    const bool ok = P::CanWrite(S, g->Creator());
    const std::string id = g->GameID();
    g.Release();
    if (ok) P::SendAdminChat(id, message);
    else lines.Add("Non-Creator write access denied for: " + tables[i]);
  }
  if (!lines.Empty()) S.AdminMessage(lines.Join("\n"));
}

// Open: the object's players and waiting list, and its later changes; Close.
template <class P>
void FamilyView(TAdminSession& S, const TStringList& Packet) {
  const std::string action = Packet.Values("Action"), table = Packet.Values("Table");
  if (action == "Close") return P::SetView(S, "");
  if (action != "Open") return;
  if (!S.AdminRead(P::ViewRight)) return S.AdminMessage("You do not have access rights to the View feature");
  auto g = P::List().template GetKeyObject<typename P::TObj>(table);
  if (!g) return S.AdminMessage(std::string(P::NoPlayerData) + "\"" + table + "\"");
  if (!P::CanRead(S, g->Creator())) return;
  const TStringList playing(g->GetPlayerInfo()), waiting(g->GetWaiting());
  g.Release();
  P::SetView(S, table);
  S.SendPacket(P::BuildPlaying(table, playing));
  S.SendPacket(P::BuildWaiting(table, waiting));
}
