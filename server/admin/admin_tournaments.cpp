// The console's tournament family, over the mechanisms it shares with the
// ring games (admin_game_family.h): the grid's layout and snapshot, the
// property editor, delete, the message and the view; and its own status
// actions and registrations. Runs on the console's connection thread.
#include <algorithm>
#include <chrono>
#include <thread>

#include "server/admin/admin_game_family.h"
#include "server/admin/game_rules.h"
#include "server/core/global_var.h"
#include "server/core/currency_rules.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/table_command.h"
#include "server/players/lobby/game_list_manager.h"
#include "shared/text_case.h"
#include "server/core/tournament_services.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_settings.h"

namespace {

// The tournament side of the shared game-family templates, which take this type as a template
// argument. All its members are static, so no object is made: types, texts, right names and small
// forwarding functions stand in for whatever differs between the families.
struct TTrnyFamily {
  using TObj = TTournament;
  using TSettings = TTrnySettings;
  static DVObjectList& List() { return TournamentList(); }
  static constexpr TAdminArea Area = TAdminArea::Tournaments;
  static constexpr TAdminGrid Grid = TAdminGrid::Tournaments;
  static constexpr const char* Member = "TrnyFields";
  static constexpr const char* GridCommand = "TournamentsGrid";
  static constexpr const char* InitCommand = "TournamentsInit";
  static TGUIUpdate& Queue() { return TournamentUpdateQueue; }
  static bool CanRead(const TAdminSession& S, std::string_view C) { return S.CanReadTrny(C); }
  static bool CanWrite(const TAdminSession& S, std::string_view C) { return S.CanWriteTrny(C); }
  // Only tsClosed counts as offline; a tournament in any other status is treated as online.
  static bool Offline(const TTournament& T) { return T.GameStatus() == tsClosed; }
  // The store routines are wrapped under neutral names, so shared code can call them without
  // naming a tournament function.
  static std::string RemoveRow(const std::string& ID, const std::string& User) {
    return RemoveTournamentRow(ID, User);
  }
  static std::string ErrorLine(const std::string& ID, const std::string& E) { return TournamentStoreErrorLine(ID, E); }
  static constexpr const char* Deleted = "Tournaments deleted: ";
  static constexpr const char* NotFound = "Tournaments not found: ";
  static constexpr const char* NotOffline = "Tournaments offline: ";
  static constexpr const char* Denied = "Non-Creator access denied: ";
  static constexpr const char* MessageRight = "trnyMessageButton";
  static void SendAdminChat(const std::string& ID, const std::string& Text) { SendTournamentAdminChat(ID, Text); }
  static constexpr const char* ViewRight = "trnyViewButton";
  static constexpr const char* NoPlayerData = "Error locating tournament player data for ";
  // The view belongs to the session passed in, so the forwarder needs that session as well as the
  // tournament's name.
  static void SetView(TAdminSession& S, const std::string& T) { S.SetTrnyView(T); }
  static TStringList BuildPlaying(const std::string& T, const TStringList& L) {
    return AdminPush::BuildTournamentsPlaying(T, L);
  }
  static TStringList BuildWaiting(const std::string& T, const TStringList& L) {
    return AdminPush::BuildTournamentsWaiting(T, L);
  }
  static constexpr const char* Rights = "trny";
  static constexpr const char* NewName = "Tournament #";
  static constexpr const char* EditRequestCommand = "TournamentsEditRequest";
  // A complete JSON packet, unlike the neighbouring command constants, which hold just a name.
  static constexpr const char* EditOkPacket = R"({"Command":"TournamentsEditOk"})";
  static constexpr const char* NotFoundText = "Tournament not found: ";
  static constexpr const char* AllOfflineText = "All selected tournament must be offline before editing";
  static constexpr const char* ExistsText = "Tournament already exists: ";
  static constexpr const char* NoDataText = "Error locating tournament data for ";
  static constexpr const char* OnlineText = "Tournament is online: ";
  static bool CreateGame(const TTrnySettings& R, const std::string& User, std::string& Error) {
    return CreateTournament(R, User, Error);
  }
  // Taken is handed through untouched; SaveTournamentEdit alone decides what is written to it.
  static std::string SaveEdit(TTournament& T, const TTrnySettings& R, const std::string& User, bool* Taken) {
    return SaveTournamentEdit(T, R, User, Taken);
  }
};

using TTrny = DVHandle<TTournament>;

// The tournament of Table when it exists and the session may change it (a
// refusal is answered); empty otherwise.
TTrny WritableTournament(TAdminSession& S, const std::string& Name) {
  // The right is asked before the name is looked up, so a session without it gets the same answer
  // whether or not the tournament exists.
  if (!S.AdminWrite("trnyViewButton")) {
    S.AdminMessage("You do not have write access for the View feature");
    return {};
  }
  auto t = TournamentList().GetKeyObject<TTournament>(Name);
  // An unknown name skips this test and comes back as an empty handle with no message. Callers
  // therefore just return on an empty result: a refusal has already been answered here.
  if (t && !S.CanWriteTrny(t->Creator())) {
    S.AdminMessage("Non-Creator write access denied: " + Name);
    return {};
  }
  return t;
}

// The names the console sends, each with its handler. Saving and loading registrations have no
// rows of their own; they arrive as actions of TournamentsAction.
const TAdminCommandRow kTrnyRows[] = {
    {"TournamentsAction", &TAdminSession::TournamentsAction},
    {"TournamentsDelete", &TAdminSession::TournamentsDelete},
    {"TournamentsEdit", &TAdminSession::TournamentsEdit},
    {"TournamentsEditRequest", &TAdminSession::TournamentsEditRequest},
    {"TournamentsGrid", &TAdminSession::TournamentsGrid},
    {"TournamentsInit", &TAdminSession::TournamentsInit},
    {"TournamentsMessage", &TAdminSession::TournamentsMessage},
    {"TournamentsPick", &TAdminSession::TournamentsPick},
    {"TournamentsRegister", &TAdminSession::TournamentsRegister},
    {"TournamentsRemoveNoShows", &TAdminSession::TournamentsRemoveNoShows},
    {"TournamentsUnregister", &TAdminSession::TournamentsUnregister},
    {"TournamentsView", &TAdminSession::TournamentsView},
};

}  // namespace

std::span<const TAdminCommandRow> AdminTournamentCommands() { return kTrnyRows; }

void RegisterTournamentsConfig() { FamilyRegisterConfig<TTrnyFamily>(); }

void TAdminSession::TournamentsGrid(const TStringList& Packet) { FamilyGrid<TTrnyFamily>(*this, Packet); }

void TAdminSession::TournamentsInit(const TStringList&) { FamilyInit<TTrnyFamily>(*this); }

void TAdminSession::TournamentsEditRequest(const TStringList& Packet) {
  FamilyEditRequest<TTrnyFamily>(*this, Packet);
}

void TAdminSession::TournamentsEdit(const TStringList& Packet) { FamilyEdit<TTrnyFamily>(*this, Packet); }

// The readable tournaments' names, in key order without case.
void TAdminSession::TournamentsPick(const TStringList&) {
  TStringList keys, names;
  // The keys are taken as one text first and each is then looked up again. A tournament that has
  // gone in between yields an empty handle and is passed over by the test below.
  keys.SetText(TournamentList().GetKeyList());
  for (size_t k = 0; k < keys.Count(); ++k) {
    auto t = TournamentList().GetKeyObject<TTournament>(keys[k]);
    // Tournaments of creators this profile may not read are left out without a note. The reply
    // carries GameID(), not the key used for the search.
    if (t && CanReadTrny(t->Creator())) names.Add(t->GameID());
  }
  TStringList reply;
  PacketAddText(reply, "Command", "TournamentsPick");
  reply.Add("Tournaments=" + ListToJSONArray(names, true));
  SendPacket(reply);
}

void TAdminSession::TournamentsDelete(const TStringList& Packet) {
  // The button's right is settled here, before the shared delete routine receives the list.
  if (!AdminWrite("trnyDeleteButton")) return AdminMessage("You do not have write access to the Delete feature");
  FamilyDelete<TTrnyFamily>(*this, JSONArrayToList(Packet.Values("Tables"), true));
}

void TAdminSession::TournamentsAction(const TStringList& Packet) {
  if (!AdminWrite("trnyActionButton")) return AdminMessage("You do not have write access to the Action feature");
  // Built once and searched without letter case, so "pausenow" finds PauseNow.
  static const std::pair<const char*, TTrnyAction> kActions[] = {
      {"Online", TTrnyAction::Online},     {"OfflineNow", TTrnyAction::OfflineNow},
      {"OfflineAfter", TTrnyAction::OfflineAfter}, {"Start", TTrnyAction::Start},
      {"PauseNow", TTrnyAction::PauseNow}, {"PauseAfter", TTrnyAction::PauseAfter},
      {"Resume", TTrnyAction::Resume}};
  const std::string name = Packet.Values("Action");
  // The two registration actions branch off before the test for a running game server, so that
  // test does not hold them back. They do stand behind the Action right checked above.
  if (SameText(name, "SaveRegs"))
    return TournamentsSaveRegs(Packet.Values("File"), JSONArrayToList(Packet.Values("Tables"), true),
                               Packet.Values("Overwrite") == "Yes");
  if (SameText(name, "LoadRegs")) return TournamentsLoadRegs(Packet.Values("File"));
  const auto* found = std::find_if(std::begin(kActions), std::end(kActions),
                                   [&](const auto& a) { return SameText(name, a.first); });
  // An unknown action is dropped without an answer.
  if (found == std::end(kActions)) return;
  if (!GlobalVar.Running()) return AdminMessage("Game server is not running");
  const TTrnyAction action = found->second;
  // These flags decide the steps around the loop. OfflineNow has the bracket, the wait and both
  // refreshes; PauseNow has the bracket, a "Ref" for each tournament and the list refresh; Online
  // has both refreshes but no bracket; Start has none of these.
  const bool offline = action == TTrnyAction::OfflineNow || action == TTrnyAction::OfflineAfter;
  // Resume belongs to this group because it needs the same grid handling as the two pauses.
  const bool pause = action == TTrnyAction::PauseNow || action == TTrnyAction::PauseAfter ||
                     action == TTrnyAction::Resume;
  const bool bracket = offline || pause;
  const std::string user = UserName();
  const TStringList tables = JSONArrayToList(Packet.Values("Tables"), true);
  TStringList lines;
  // Holds the grid's pushes while the loop runs. The loop must not return early, since the
  // matching "Resume" comes after it; problems are collected in lines instead.
  if (bracket) TournamentUpdateQueue.QueueAdd("Pause", "*");
  for (size_t i = 0; i < tables.Count(); ++i) {
    const std::string& t = tables[i];
    auto g = TournamentList().GetKeyObject<TTournament>(t);
    if (!g) {
      lines.Add(t + " not found");
      continue;
    }
    // The creator is checked for each tournament, so one command can succeed for some names and be
    // refused for others.
    if (!CanWriteTrny(g->Creator())) {
      lines.Add("Non-Creator write access denied for: " + t);
      continue;
    }
    // An empty line means the action has nothing to report.
    if (std::string line = TournamentAction(*g, action, user); !line.empty()) lines.Add(line);
    // Queued even when the action returned a line, so the grid's row is refreshed either way.
    if (pause) TournamentUpdateQueue.QueueAdd("Ref", g->GameID());
  }
  // The tournaments close on their own threads; the grid shows them closed.
  if (offline) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Released after the wait, not before, so the held pushes go out when the closing tournaments
  // have had their second. The wait comes once for the whole command: ten tournaments cost one
  // second, not ten.
  if (bracket) TournamentUpdateQueue.QueueAdd("Resume", "*");
  if (offline || pause || action == TTrnyAction::Online) GameListManager().SetRefreshTournamentList(true);
  if (offline || action == TTrnyAction::Online) AskDirectoryRefresh(true);
  // All the lines go out as one message, and a command without problems is answered with none.
  if (!lines.Empty()) AdminMessage(lines.Join("\n"));
}

void TAdminSession::TournamentsMessage(const TStringList& Packet) { FamilyMessage<TTrnyFamily>(*this, Packet); }

void TAdminSession::TournamentsView(const TStringList& Packet) { FamilyView<TTrnyFamily>(*this, Packet); }

void TAdminSession::TournamentsUnregister(const TStringList& Packet) {
  auto t = WritableTournament(*this, Packet.Values("Table"));
  if (!t) return;
  // Refunded by the tournament's own thread.
  const TStringList players = JSONArrayToList(Packet.Values("Players"), true);
  // Refusals are collected, so one protected account does not keep the other players from being
  // unregistered.
  TStringList refused;
  for (size_t i = 0; i < players.Count(); ++i) {
    // Access is tested here, on the console's thread, before anything is queued. The message below
    // lists only these refusals and says nothing of how a queued command ends.
    if (!MayActOn(players[i])) refused.Add(AccessDeniedFor(players[i]));
    else t->QueueAdd(TableCommand("Unregister", players[i]));
  }
  // The handle is given up before the message is sent, as the tournament is no longer needed.
  t.Release();
  if (!refused.Empty()) AdminMessage(refused.Join("\n"));
}

void TAdminSession::TournamentsRemoveNoShows(const TStringList& Packet) {
  auto t = WritableTournament(*this, Packet.Values("Table"));
  if (!t) return;
  // Once prizes are being paid the request is refused and the flag below stays as it was.
  if (t->MoneyPaid())
    return AdminMessage(
        "It is too late to remove no-show players as prize pool distribution has already started.");
  t->SetEjectNoShows(true);  // the tournament's thread ejects them
}

void TAdminSession::TournamentsRegister(const TStringList& Packet) {
  // This command asks for an account right, not the View right, so WritableTournament does not fit
  // and its look-up and creator check are repeated here. Unlike there, an unknown name is
  // answered.
  if (!AdminWrite("acctChipsRegister")) return AdminMessage("You do not have write access for the Chips|Register feature");
  if (!GlobalVar.Running()) return AdminMessage("Game server is offline");
  const std::string name = Packet.Values("Tournament");
  auto t = TournamentList().GetKeyObject<TTournament>(name);
  if (!t) return AdminMessage("Tournament not found: " + name);
  if (!CanWriteTrny(t->Creator())) return AdminMessage("Non-Creator write access denied: " + name);
  // The tournament's own state is settled once, before the loop, so a closed registration gives
  // one message rather than one for each account.
  switch (TournamentRegistrationOpen(*t)) {
    case TAdminRegister::Offline: return AdminMessage("Tournament is offline: " + name);
    case TAdminRegister::NotOpen: return AdminMessage("Tournament registration not open: " + name);
    default: break;
  }
  // Depends only on the tournament's primary currency, so one answer serves all the accounts.
  const bool negOk = NegativeBalanceAllowed(t->PrimaryCurrency());
  const TStringList accounts = JSONArrayToList(Packet.Values("Accounts"), true);
  TStringList lines;
  int count = 0;
  for (size_t i = 0; i < accounts.Count(); ++i) {
    const std::string& player = accounts[i];
    // The buy-in is the account's money: only for one he may act on.
    if (!MayActOn(player)) {
      lines.Add(AccessDeniedFor(player));
      continue;
    }
    // Ok raises the count without a line of its own. Each result other than Ok and
    // AlreadyRegistered is reported as a buy-in the player cannot meet.
    switch (QueueTournamentRegistration(*t, player, negOk)) {
      case TAdminRegister::AlreadyRegistered: lines.Add("Player already registered: " + player); break;
      case TAdminRegister::Ok: ++count; break;
      default: lines.Add("Player cannot meet the buy-in requirement: " + player); break;
    }
  }
  t.Release();
  // Added in every case, so the message is never empty. With three accounts, one denied, one
  // already registered and one accepted, it has two problem lines and then "Players registered:
  // 1"; an empty list gives just "Players registered: 0".
  lines.Add("Players registered: " + std::to_string(count));
  AdminMessage(lines.Join("\n"));
}
