// The console's ring-game family: the grid (its columns, the snapshot), the
// property editor (add, clone, edit, rename, multi-edit), delete, the
// status actions, the chat message, and the watch on one table's players
// with its ejections. Runs on the console's connection thread; a table is
// opened from RingGameList, read and changed through its locked accessors
// and released before anything is sent.
#include <algorithm>
#include <chrono>
#include <thread>

#include "server/admin/admin_game_family.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/game_rules.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/timer_threads.h"
#include "server/players/lobby/game_list_manager.h"
#include "server/players/session/table_command.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

using TGame = DVHandle<TRingGame>;

const TAdminCommandRow kRingRows[] = {
    {"RingGamesAction", &TAdminSession::RingGamesAction},
    {"RingGamesDelete", &TAdminSession::RingGamesDelete},
    {"RingGamesEdit", &TAdminSession::RingGamesEdit},
    {"RingGamesEditRequest", &TAdminSession::RingGamesEditRequest},
    {"RingGamesGrid", &TAdminSession::RingGamesGrid},
    {"RingGamesInit", &TAdminSession::RingGamesInit},
    {"RingGamesMessage", &TAdminSession::RingGamesMessage},
    {"RingGamesUnregister", &TAdminSession::RingGamesUnregister},
    {"RingGamesUnseat", &TAdminSession::RingGamesUnseat},
    {"RingGamesView", &TAdminSession::RingGamesView},
};

TGame FindGame(std::string_view Name) { return RingGameList().GetKeyObject<TRingGame>(Name); }

TStringList Tables(const TStringList& Packet) { return JSONArrayToList(Packet.Values("Tables"), true); }

void Message(TAdminSession& S, const TStringList& Lines) {
  if (!Lines.Empty()) S.AdminMessage(Lines.Join("\n"));
}

// The first "Ring Game #nn" not listed (two digits below 10).
std::string NewGameName() {
  for (int n = 1;; ++n) {
    std::string name = "Ring Game #" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    if (!RingGameList().IsObject(name)) return name;
  }
}

struct TRingFamily {
  using TObj = TRingGame;
  using TSettings = TRingSettings;
  static DVObjectList& List() { return RingGameList(); }
  static constexpr TAdminArea Area = TAdminArea::RingGames;
  static constexpr TAdminGrid Grid = TAdminGrid::RingGames;
  static constexpr const char* Member = "RingFields";
  static constexpr const char* GridCommand = "RingGamesGrid";
  static constexpr const char* InitCommand = "RingGamesInit";
  static TGUIUpdate& Queue() { return RingGameUpdateQueue; }
  static bool CanRead(const TAdminSession& S, std::string_view C) { return S.CanReadRing(C); }
  static bool CanWrite(const TAdminSession& S, std::string_view C) { return S.CanWriteRing(C); }
  static bool Offline(const TRingGame& G) { return G.GameStatus() == rsClosed; }
  static std::string RemoveRow(const std::string& ID, const std::string& User) { return RemoveRingGameRow(ID, User); }
  static std::string ErrorLine(const std::string& ID, const std::string& E) { return RingStoreErrorLine(ID, E); }
  static constexpr const char* Deleted = "Ring games deleted: ";
  static constexpr const char* NotFound = "Ring games not found: ";
  static constexpr const char* NotOffline = "Ring games not offline: ";
  static constexpr const char* Denied = "Non-creator access denied: ";
  static constexpr const char* MessageRight = "ringMessageButton";
  static void SendAdminChat(const std::string& ID, const std::string& Text) { SendRingAdminChat(ID, Text); }
  static constexpr const char* ViewRight = "ringViewButton";
  static constexpr const char* NoPlayerData = "Error locating ring game player data for ";
  static void SetView(TAdminSession& S, const std::string& T) { S.SetRingView(T); }
  static TStringList BuildPlaying(const std::string& T, const TStringList& L) {
    return AdminPush::BuildRingGamesPlaying(T, L);
  }
  static TStringList BuildWaiting(const std::string& T, const TStringList& L) {
    return AdminPush::BuildRingGamesWaiting(T, L);
  }
};
using TGridBatch = TFamilyBatch<TRingFamily>;

void EditOk(TAdminSession& S) { S.SendText(std::string(R"({"Command":"RingGamesEditOk"})")); }

// The sent Keys/Values paired into Name=Value lines.
TStringList SentPairs(const TStringList& Packet) {
  const TStringList keys = JSONArrayToList(Packet.Values("Keys"), true);
  const TStringList values = JSONArrayToList(Packet.Values("Values"), true);
  TStringList pairs;
  for (size_t i = 0; i < keys.Count(); ++i) pairs.AddPair(keys[i], i < values.Count() ? values[i] : "");
  return pairs;
}

// Every writable property takes its sent value (multi-edit: never GameID).
void ApplyPairs(const TAdminSession& S, TRingSettings& R, const TStringList& Pairs, bool KeepGameID) {
  for (size_t i = 0; i < Pairs.Count(); ++i) {
    TRingProp* p = R.PropertyList.Find(Pairs.NameView(i));
    if (!p || (KeepGameID && p == &R.GameID) || !S.AdminWrite(p->AdminKey)) continue;
    p->Value = Pairs.ValueView(i);
  }
}

// The store's failure as the answer's added line.
void NoteStoreError(TStringList& Lines, const std::string& ID, const std::string& Error) {
  if (!Error.empty()) Lines.Add(TRingFamily::ErrorLine(ID, Error));
}

}  // namespace

std::span<const TAdminCommandRow> AdminRingGameCommands() { return kRingRows; }

// ---- The grid.

void RegisterRingGamesConfig() { FamilyRegisterConfig<TRingFamily>(); }

void TAdminSession::RingGamesGrid(const TStringList& Packet) { FamilyGrid<TRingFamily>(*this, Packet); }

void TAdminSession::RingGamesInit(const TStringList&) { FamilyInit<TRingFamily>(*this); }

// ---- The editor.

void TAdminSession::RingGamesEditRequest(const TStringList& Packet) {
  const std::string action = Packet.Values("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!AdminRead("ring" + action + "Button"))
    return AdminMessage("You do not have access rights to the " + action + " feature");
  TRingSettings r;
  bool online = false;
  if (action == "Add" || action == "Clone") {
    if (action == "Clone") {
      const std::string table = Packet.Values("Table");
      auto g = FindGame(table);
      if (!g) return AdminMessage("Ring game not found: " + table);
      r.LoadFrom(*g);
      g.Release();
      if (!CanReadRing(r.Creator.Value)) return;
    }
    r.GameID.Value = NewGameName();
    r.Creator.Value = UserName();
  } else {
    const TStringList tables = Tables(Packet);
    bool anyOnline = false;
    for (size_t i = 0; i < tables.Count(); ++i) {
      auto g = FindGame(tables[i]);
      if (!g) return AdminMessage("Ring game not found: " + tables[i]);
      TRingSettings t;
      TRingSettings& loaded = tables.Count() == 1 ? r : t;
      loaded.LoadFrom(*g);
      const bool on = GlobalVar.Running() && g->GameStatus() != rsClosed;
      g.Release();
      if (!CanReadRing(loaded.Creator.Value)) return;
      anyOnline = anyOnline || on;
      online = on;
    }
    if (tables.Count() != 1) online = false;
    if (tables.Count() >= 2 && anyOnline) return AdminMessage("All selected tables must be offline before editing");
    if (tables.Count() != 1) r.GameID.Value = "";
  }
  TStringList key, prop, val, edit, type, pick, help;
  for (size_t i = 0; i < r.PropertyList.Count(); ++i) {
    const TRingProp* p = r.PropertyList.Objects(i);
    key.Add(r.PropertyList.Names(i));
    prop.Add(p->PropLabel);
    val.Add(AdminRead(p->AdminKey) ? p->Value : "?");
    edit.Add(AdminWrite(p->AdminKey) ? "Yes" : "No");
    type.Add(PropTypeName(p->PropType));
    pick.Add(p->PickList);
    help.Add(p->Help);
  }
  TStringList reply;
  PacketAddText(reply, "Command", "RingGamesEditRequest");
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
  SendPacket(reply);
}

void TAdminSession::RingGamesEdit(const TStringList& Packet) {
  const std::string action = Packet.Values("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!AdminWrite("ring" + action + "Button"))
    return AdminMessage("You do not have write access to the " + action + " feature");
  const std::string user = UserName();
  const TStringList pairs = SentPairs(Packet);
  TRingSettings r;
  if (action != "Edit") {
    ApplyPairs(*this, r, pairs, false);
    // A table is credited to another administrator only with the right to.
    const std::string creator = pairs.Values("Creator");
    r.Creator.Value = creator.empty() || !AdminWrite("ringCreator") ? user : creator;
    if (std::string error = r.Validate(true); !error.empty()) return AdminMessage(error);
    const std::string id = r.GameID.Value;
    std::string error;
    if (!CreateRingGame(r, user, error)) return AdminMessage("Ring game already exists: " + id);
    EditOk(*this);
    TStringList lines;
    NoteStoreError(lines, id, error);
    return Message(*this, lines);
  }
  const TStringList tables = Tables(Packet);
  if (tables.Count() == 1) {
    const std::string old = tables[0], id = pairs.Values("GameID");
    if (id != old && RingGameList().IsObject(id)) return AdminMessage("Ring game already exists: " + id);
    auto g = FindGame(old);
    if (!g) return AdminMessage("Error locating ring game data for " + old);
    r.LoadFrom(*g);
    if (!CanWriteRing(r.Creator.Value)) return AdminMessage("NonCreator write access denied for: " + old);
    if (g->GameStatus() != rsClosed) return AdminMessage("Ring game is online: " + old);
    ApplyPairs(*this, r, pairs, false);
    if (std::string error = r.Validate(true); !error.empty()) return AdminMessage(error);
    EditOk(*this);
    const std::string newID = r.GameID.Value;
    const std::string error = SaveRingGameEdit(*g, r, user);
    g.Release();
    TStringList lines;
    NoteStoreError(lines, newID, error);
    return Message(*this, lines);
  }
  TStringList notes, failures, storeErrors;
  {
    TGridBatch batch;
    for (size_t i = 0; i < tables.Count(); ++i) {
      const std::string& name = tables[i];
      auto g = FindGame(name);
      if (!g) {
        notes.Add(name + " not found");
        continue;
      }
      TRingSettings t;
      t.LoadFrom(*g);
      if (!CanWriteRing(t.Creator.Value)) {
        notes.Add("NonCreator write access denied for: " + name);
        continue;
      }
      if (g->GameStatus() != rsClosed) {
        failures.Add(name + " is online");
        continue;
      }
      ApplyPairs(*this, t, pairs, true);
      if (std::string error = t.Validate(true); !error.empty()) {
        failures.Add(name + ": " + error);
        continue;
      }
      NoteStoreError(storeErrors, g->GameID(), SaveRingGameEdit(*g, t, user));
    }
  }
  // A failed store write keeps the change and is said, but closes the editor
  // like any saved edit.
  for (size_t i = 0; i < storeErrors.Count(); ++i) (failures.Empty() ? notes : failures).Add(storeErrors[i]);
  if (!failures.Empty()) return Message(*this, failures);
  EditOk(*this);
  Message(*this, notes);
}

// ---- Delete.

void TAdminSession::RingGamesDelete(const TStringList& Packet) {
  if (!AdminWrite("ringDeleteButton")) return AdminMessage("You do not have write access to the Delete feature");
  FamilyDelete<TRingFamily>(*this, Tables(Packet));
}

// ---- Actions.

void TAdminSession::RingGamesAction(const TStringList& Packet) {
  if (!AdminWrite("ringActionButton")) return AdminMessage("You do not have write access to the Action feature");
  if (!GlobalVar.Running()) return AdminMessage("Game server is not running");
  static const std::pair<const char*, TRingAction> kActions[] = {
      {"Online", TRingAction::Online},       {"OfflineNow", TRingAction::OfflineNow},
      {"OfflineAfter", TRingAction::OfflineAfter}, {"Start", TRingAction::Start},
      {"PauseNow", TRingAction::PauseNow},   {"PauseAfter", TRingAction::PauseAfter},
      {"Resume", TRingAction::Resume}};
  const std::string name = Packet.Values("Action");
  const auto* found = std::find_if(std::begin(kActions), std::end(kActions),
                                   [&](const auto& a) { return SameText(name, a.first); });
  if (found == std::end(kActions)) return;
  const TRingAction action = found->second;
  const bool offline = action == TRingAction::OfflineNow || action == TRingAction::OfflineAfter;
  const std::string user = UserName();
  const TStringList tables = Tables(Packet);
  TStringList lines;
  {
    TGridBatch batch;
    for (size_t i = 0; i < tables.Count(); ++i) {
      const std::string& t = tables[i];
      auto g = FindGame(t);
      if (!g) {
        lines.Add(action == TRingAction::Online ? "Ring game " + t + " not found" : "Ring game not found: " + t);
        continue;
      }
      if (!CanWriteRing(g->Creator())) {
        lines.Add("Non-Creator write access denied for: " + t);
        continue;
      }
      if (std::string refused = RingGameAction(*g, action, user); !refused.empty()) lines.Add(refused);
    }
    if (action == TRingAction::Online) {
      GameListManager().SetRefreshRingGameList(true);
      AskDirectoryRefresh(true);
    }
    // The tables close on their own threads; the grid shows them closed.
    if (offline) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  if (offline) AskDirectoryRefresh(true);
  Message(*this, lines);
}

// ---- Message.

void TAdminSession::RingGamesMessage(const TStringList& Packet) { FamilyMessage<TRingFamily>(*this, Packet); }

// ---- The watch on one table.

void TAdminSession::RingGamesView(const TStringList& Packet) { FamilyView<TRingFamily>(*this, Packet); }

namespace {

void QueueRemoval(TAdminSession& S, const TStringList& Packet, const char* Command) {
  if (!S.AdminWrite("ringViewButton")) return S.AdminMessage("You do not have write access for the View feature");
  const std::string table = Packet.Values("Table"), player = Packet.Values("Player");
  auto g = FindGame(table);
  if (!g) return S.AdminMessage("Error locating ring game: " + table);
  if (!S.CanWriteRing(g->Creator())) return S.AdminMessage("Non-Creator write access denied: " + table);
  // The table's own thread carries the removal out.
  g->QueueAdd(TableCommand(Command, player));
  g.Release();
  S.AdminMessage(player + " has been queued for removal from " + table);
}

}  // namespace

void TAdminSession::RingGamesUnseat(const TStringList& Packet) { QueueRemoval(*this, Packet, "UnseatPlayer"); }
void TAdminSession::RingGamesUnregister(const TStringList& Packet) { QueueRemoval(*this, Packet, "Unregister"); }
