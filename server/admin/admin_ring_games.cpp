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

// ProcessPacket finds a row through CommandTable, which joins these rows with the other families'.
// FindAdminCommand compares names without regard to ASCII case, so "ringgamesgrid" also reaches
// RingGamesGrid and is logged in the spelling given here. A command with no row is logged as
// unknown and dropped.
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

// The handle tests false when the list has no table of that name, so each caller checks it before
// dereferencing.
TGame FindGame(std::string_view Name) { return RingGameList().GetKeyObject<TRingGame>(Name); }

TStringList Tables(const TStringList& Packet) { return JSONArrayToList(Packet.Values("Tables"), true); }

// All lines of a request go out as one AdminMessage. With no lines nothing is sent, so an action
// that met no refusal gives the console no text.
void Message(TAdminSession& S, const TStringList& Lines) {
  if (!Lines.Empty()) S.AdminMessage(Lines.Join("\n"));
}

// The ring side of the shared Family templates: they are instantiated with this type and take the
// list, grid, rights tests and message texts from it at compile time. It has no data of its own
// and is never passed as an object.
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
  // C is the table's creator, not its name. The creator passes by matching the session's user
  // name; anyone else needs a value under "ringNonCreator", and for CanWrite that value must be
  // "ReadWrite".
  static bool CanRead(const TAdminSession& S, std::string_view C) { return S.CanReadRing(C); }
  static bool CanWrite(const TAdminSession& S, std::string_view C) { return S.CanWriteRing(C); }
  // Only rsClosed counts as offline; a table in any other status is treated as online.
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
  // The session keeps a single ring view, so setting another table replaces the one watched
  // before.
  static void SetView(TAdminSession& S, const std::string& T) { S.SetRingView(T); }
  static TStringList BuildPlaying(const std::string& T, const TStringList& L) {
    return AdminPush::BuildRingGamesPlaying(T, L);
  }
  static TStringList BuildWaiting(const std::string& T, const TStringList& L) {
    return AdminPush::BuildRingGamesWaiting(T, L);
  }
  static constexpr const char* Rights = "ring";
  static constexpr const char* NewName = "Ring Game #";
  static constexpr const char* EditRequestCommand = "RingGamesEditRequest";
  static constexpr const char* EditOkPacket = R"({"Command":"RingGamesEditOk"})";
  static constexpr const char* NotFoundText = "Ring game not found: ";
  static constexpr const char* AllOfflineText = "All selected tables must be offline before editing";
  static constexpr const char* ExistsText = "Ring game already exists: ";
  static constexpr const char* NoDataText = "Error locating ring game data for ";
  static constexpr const char* OnlineText = "Ring game is online: ";
  static bool CreateGame(const TRingSettings& R, const std::string& User, std::string& Error) {
    return CreateRingGame(R, User, Error);
  }
  static std::string SaveEdit(TRingGame& G, const TRingSettings& R, const std::string& User, bool* Taken) {
    return SaveRingGameEdit(G, R, User, Taken);
  }
};
using TGridBatch = TFamilyBatch<TRingFamily>;

}  // namespace

// The span points into a static array, so it stays valid after the call; CommandTable copies the
// rows from it once.
std::span<const TAdminCommandRow> AdminRingGameCommands() { return kRingRows; }

// ---- The grid.

void RegisterRingGamesConfig() { FamilyRegisterConfig<TRingFamily>(); }

void TAdminSession::RingGamesGrid(const TStringList& Packet) { FamilyGrid<TRingFamily>(*this, Packet); }

// The request's fields are ignored: only the session is handed on, so nothing in the packet can
// alter the snapshot.
void TAdminSession::RingGamesInit(const TStringList&) { FamilyInit<TRingFamily>(*this); }

// ---- The editor.

void TAdminSession::RingGamesEditRequest(const TStringList& Packet) { FamilyEditRequest<TRingFamily>(*this, Packet); }

void TAdminSession::RingGamesEdit(const TStringList& Packet) { FamilyEdit<TRingFamily>(*this, Packet); }

// ---- Delete.

void TAdminSession::RingGamesDelete(const TStringList& Packet) {
  // This needs exactly "ReadWrite" under the key, or the Administrator; a read-only value is
  // refused before the table names are parsed.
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
  // An action name outside the list ends the command without a message and before any table is
  // looked up.
  if (found == std::end(kActions)) return;
  const TRingAction action = found->second;
  const bool offline = action == TRingAction::OfflineNow || action == TRingAction::OfflineAfter;
  // Read once, so every table in the request is acted on under the same user name.
  const std::string user = UserName();
  const TStringList tables = Tables(Packet);
  TStringList lines;
  {
    // The batch lives until this block closes, so its destructor runs after the loop and the
    // offline wait, but before the message to the console is queued.
    TGridBatch batch;
    for (size_t i = 0; i < tables.Count(); ++i) {
      const std::string& t = tables[i];
      // The handle ends with each turn of the loop, also on continue, so one table at most is held
      // at a time and none during the wait below.
      auto g = FindGame(t);
      if (!g) {
        lines.Add(action == TRingAction::Online ? "Ring game " + t + " not found" : "Ring game not found: " + t);
        continue;
      }
      // Rights are tested per table. With a user's own table A and another's table B, and no write
      // value for "ringNonCreator", A is acted on and B only adds a line.
      if (!CanWriteRing(g->Creator())) {
        lines.Add("Non-Creator write access denied for: " + t);
        continue;
      }
      // An empty result means the table took the action; a text is the reason it did not, and the
      // loop goes on to the next table.
      if (std::string refused = RingGameAction(*g, action, user); !refused.empty()) lines.Add(refused);
    }
    // Done once per request, after the loop, whatever the single tables answered.
    if (action == TRingAction::Online) {
      GameListManager().SetRefreshRingGameList(true);
      AskDirectoryRefresh(true);
    }
    // The tables close on their own threads; the grid shows them closed.
    if (offline) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  // Asked only after the wait, when the tables have had time to close. Three tables sent
  // OfflineNow cost one wait of 1000 ms and one refresh, not three.
  if (offline) AskDirectoryRefresh(true);
  Message(*this, lines);
}

// ---- Message.

void TAdminSession::RingGamesMessage(const TStringList& Packet) { FamilyMessage<TRingFamily>(*this, Packet); }

// ---- The watch on one table.

void TAdminSession::RingGamesView(const TStringList& Packet) { FamilyView<TRingFamily>(*this, Packet); }

namespace {

// Shared by unseat and unregister, which differ only in Command. The table must be found before
// the creator test, since the creator is read from it, and nothing is queued until all tests have
// passed.
void QueueRemoval(TAdminSession& S, const TStringList& Packet, const char* Command) {
  if (!S.AdminWrite("ringViewButton")) return S.AdminMessage("You do not have write access for the View feature");
  const std::string table = Packet.Values("Table"), player = Packet.Values("Player");
  auto g = FindGame(table);
  if (!g) return S.AdminMessage("Error locating ring game: " + table);
  if (!S.CanWriteRing(g->Creator())) return S.AdminMessage("Non-Creator write access denied: " + table);
  // Unseating moves the player's chips: only for one he may act on.
  if (!S.MayActOn(player)) return S.AdminMessage(kAccessDenied);
  // The table's own thread carries the removal out.
  g->QueueAdd(TableCommand(Command, player));
  // Lets the table go before the reply is queued. From here on g must not be used; the reply needs
  // only the copied strings.
  g.Release();
  // This confirms the queueing, not the removal: whether the player is at the table is not checked
  // here.
  S.AdminMessage(player + " has been queued for removal from " + table);
}

}  // namespace

// The last argument is the command name the table's thread receives, so it has to match what that
// thread understands.
void TAdminSession::RingGamesUnseat(const TStringList& Packet) { QueueRemoval(*this, Packet, "UnseatPlayer"); }
void TAdminSession::RingGamesUnregister(const TStringList& Packet) { QueueRemoval(*this, Packet, "Unregister"); }
