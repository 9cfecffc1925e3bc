// The mechanisms the ring-game and tournament families of the console share,
// written once over a small policy: the grid's layout command, the grid's
// snapshot and delete. Each family keeps its own texts in its policy.
//
// A policy P gives: TObj (the listed object), TSettings (its property
// table), List(), Area, Grid, Member (the AdminData.db member), GridCommand,
// InitCommand, Queue(), CanRead / CanWrite (session, creator), Offline(obj),
// RemoveRow(id, user) ("" or the store's text), ErrorLine(id, text) and the
// four delete texts Deleted, NotFound, NotOffline, Denied; the editor's
// members are listed at its templates below.
#pragma once

#include <string>
#include <vector>

#include "server/admin/admin_grids.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/global_var.h"
#include "server/core/prop_type.h"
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
  if (!AdminSaveGridFields(S.UserName(), P::Member, fields)) return;  // no layout: nothing to store or show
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
      TAdminStatusHold hold;  // offline from the check to the removal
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

// ---- The property editor. A policy adds: Rights ("ring", "trny": the
// rights are Rights + Action + "Button" and Rights + "Creator"), NewName
// (the numbered names' stem), EditRequestCommand, EditOkPacket, and the
// texts NotFoundText, AllOfflineText, ExistsText, NoDataText, OnlineText;
// CreateGame(settings, user, error) and SaveEdit(obj, settings, user, taken),
// the routines the API shares (game_rules.h).

// The first Stem + "nn" not listed (two digits below 10).
template <class P>
std::string FamilyNewName() {
  for (int n = 1;; ++n) {
    std::string name = P::NewName + std::string(n < 10 ? "0" : "") + std::to_string(n);
    if (!P::List().IsObject(name)) return name;
  }
}

inline bool FamilyEditAction(const std::string& Action) {
  return Action == "Add" || Action == "Clone" || Action == "Edit";
}

// Opens the editor: a new object's proposal (Add, Clone), one object's values, or
// the defaults for several (Edit), with the session's rights per property.
template <class P>
void FamilyEditRequest(TAdminSession& S, const TStringList& Packet) {
  const std::string action = Packet.Values("Action");
  if (!FamilyEditAction(action)) return;
  if (!S.AdminRead(P::Rights + action + "Button"))
    return S.AdminMessage("You do not have access rights to the " + action + " feature");
  typename P::TSettings r;
  bool online = false;
  if (action == "Add" || action == "Clone") {
    if (action == "Clone") {
      const std::string table = Packet.Values("Table");
      auto g = P::List().template GetKeyObject<typename P::TObj>(table);
      if (!g) return S.AdminMessage(P::NotFoundText + table);
      r.LoadFrom(*g);
      g.Release();
      if (!P::CanRead(S, r.Creator.Value)) return;
    }
    r.GameID.Value = FamilyNewName<P>();
    r.Creator.Value = S.UserName();
  } else {
    const TStringList tables = JSONArrayToList(Packet.Values("Tables"), true);
    bool anyOnline = false;
    for (size_t i = 0; i < tables.Count(); ++i) {
      auto g = P::List().template GetKeyObject<typename P::TObj>(tables[i]);
      if (!g) return S.AdminMessage(P::NotFoundText + tables[i]);
      typename P::TSettings t;
      auto& loaded = tables.Count() == 1 ? r : t;
      loaded.LoadFrom(*g);
      const bool on = GlobalVar.Running() && !P::Offline(*g);
      g.Release();
      if (!P::CanRead(S, loaded.Creator.Value)) return;
      anyOnline = anyOnline || on;
      online = on;
    }
    if (tables.Count() >= 2 && anyOnline) return S.AdminMessage(P::AllOfflineText);
    if (tables.Count() != 1) {
      online = false;
      r.GameID.Value = "";
    }
  }
  TStringList key, prop, val, edit, type, pick, help;
  for (size_t i = 0; i < r.PropertyList.Count(); ++i) {
    const auto* p = r.PropertyList.Objects(i);
    key.Add(r.PropertyList.Names(i));
    prop.Add(p->PropLabel);
    val.Add(S.AdminRead(p->AdminKey) ? p->Value : "?");
    edit.Add(S.AdminWrite(p->AdminKey) ? "Yes" : "No");
    type.Add(PropTypeName(p->PropType));
    pick.Add(p->PickList);
    help.Add(p->Help);
  }
  TStringList reply;
  PacketAddText(reply, "Command", P::EditRequestCommand);
  PacketAddText(reply, "Action", action);
  if (action == "Edit") reply.Add("Tables=" + Packet.Values("Tables"));
  PacketAddText(reply, "Online", online ? "Yes" : "No");
  reply.Add("Key=" + ListToJSONArray(key, true));
  reply.Add("Prop=" + ListToJSONArray(prop, true));
  reply.Add("Val=" + ListToJSONArray(val, true));
  reply.Add("Edit=" + ListToJSONArray(edit, true));
  reply.Add("Type=" + ListToJSONArray(type, true));
  reply.Add("Pick=" + ListToJSONArray(pick, true));
  reply.Add("Help=" + ListToJSONArray(help, true));
  S.SendPacket(reply);
}

// Every writable property takes its sent value (multi-edit: never GameID).
template <class TSettings>
void FamilyApplyPairs(const TAdminSession& S, TSettings& R, const TStringList& Pairs, bool KeepGameID) {
  for (size_t i = 0; i < Pairs.Count(); ++i) {
    auto* p = R.PropertyList.Find(Pairs.NameView(i));
    if (!p || (KeepGameID && p == &R.GameID) || !S.AdminWrite(p->AdminKey)) continue;
    p->Value = Pairs.ValueView(i);
  }
}

// The editor's OK: Add and Clone create, Edit of one object changes (and
// renames) it, Edit of several changes them alike.
template <class P>
void FamilyEdit(TAdminSession& S, const TStringList& Packet) {
  const std::string action = Packet.Values("Action");
  if (!FamilyEditAction(action)) return;
  if (!S.AdminWrite(P::Rights + action + "Button"))
    return S.AdminMessage("You do not have write access to the " + action + " feature");
  const std::string user = S.UserName();
  TStringList pairs;
  {
    const TStringList keys = JSONArrayToList(Packet.Values("Keys"), true);
    const TStringList values = JSONArrayToList(Packet.Values("Values"), true);
    for (size_t i = 0; i < keys.Count(); ++i) pairs.AddPair(keys[i], i < values.Count() ? values[i] : "");
  }
  // A failed store write keeps the change and is said, but closes the editor
  // like any saved edit.
  TStringList storeErrors;
  auto noteStore = [&](const std::string& ID, const std::string& Error) {
    if (!Error.empty()) storeErrors.Add(P::ErrorLine(ID, Error));
  };
  auto editOk = [&] { S.SendText(std::string(P::EditOkPacket)); };
  auto storeMessage = [&] {
    if (!storeErrors.Empty()) S.AdminMessage(storeErrors.Join("\n"));
  };
  typename P::TSettings r;
  if (action != "Edit") {
    FamilyApplyPairs(S, r, pairs, false);
    // An object is credited to another administrator only with the right to.
    const std::string creator = pairs.Values("Creator");
    r.Creator.Value = creator.empty() || !S.AdminWrite(P::Rights + std::string("Creator")) ? user : creator;
    if (std::string error = r.Validate(true); !error.empty()) return S.AdminMessage(error);
    const std::string id = r.GameID.Value;
    std::string error;
    if (!P::CreateGame(r, user, error)) return S.AdminMessage(P::ExistsText + id);
    noteStore(id, error);
    editOk();
    return storeMessage();
  }
  const TStringList tables = JSONArrayToList(Packet.Values("Tables"), true);
  if (tables.Count() == 1) {
    const std::string old = tables[0], id = pairs.Values("GameID");
    // With case: a change of letter case alone is refused.
    if (id != old && P::List().IsObject(id)) return S.AdminMessage(P::ExistsText + id);
    TAdminStatusHold hold;  // offline from the check to the change
    auto g = P::List().template GetKeyObject<typename P::TObj>(old);
    if (!g) return S.AdminMessage(P::NoDataText + old);
    r.LoadFrom(*g);
    if (!P::CanWrite(S, r.Creator.Value)) return S.AdminMessage("NonCreator write access denied for: " + old);
    if (!P::Offline(*g)) return S.AdminMessage(P::OnlineText + old);
    FamilyApplyPairs(S, r, pairs, false);
    if (std::string error = r.Validate(true); !error.empty()) return S.AdminMessage(error);
    const std::string newID = r.GameID.Value;
    bool taken = false;
    const std::string error = P::SaveEdit(*g, r, user, &taken);
    g.Release();
    // Another edit took the name since the check: nothing was changed.
    if (taken) return S.AdminMessage(P::ExistsText + newID);
    editOk();
    noteStore(newID, error);
    return storeMessage();
  }
  TStringList notes, failures;
  {
    TFamilyBatch<P> batch;
    for (size_t i = 0; i < tables.Count(); ++i) {
      const std::string& name = tables[i];
      TAdminStatusHold hold;  // offline from the check to the change
      auto g = P::List().template GetKeyObject<typename P::TObj>(name);
      if (!g) {
        notes.Add(name + " not found");
        continue;
      }
      typename P::TSettings t;
      t.LoadFrom(*g);
      if (!P::CanWrite(S, t.Creator.Value)) {
        notes.Add("NonCreator write access denied for: " + name);
        continue;
      }
      if (!P::Offline(*g)) {
        failures.Add(name + " is online");
        continue;
      }
      FamilyApplyPairs(S, t, pairs, true);
      if (std::string error = t.Validate(true); !error.empty()) {
        failures.Add(name + ": " + error);
        continue;
      }
      noteStore(g->GameID(), P::SaveEdit(*g, t, user, nullptr));
    }
  }
  for (size_t i = 0; i < storeErrors.Count(); ++i) (failures.Empty() ? notes : failures).Add(storeErrors[i]);
  if (!failures.Empty()) return S.AdminMessage(failures.Join("\n"));
  editOk();
  if (!notes.Empty()) S.AdminMessage(notes.Join("\n"));
}
