// TAdminSession: the server's side of one browser admin console, and
// AdminSessions, the global list of them by session ID ("A-" + 8 hex digits).
//
// A console holds one WebSocket connection. Its connection thread runs the
// pass (AdminExecute): send at most one queued text (or a Ping after 20 s of
// silence), read at most one frame, dispatch it by name through the command
// table. Any thread may queue texts for the console (SendPacket / SendText):
// replies, pushes, the logout of a duplicate login.
//
// Thread safety (lock order, outermost first):
//   - AdminSessions' mutex, only to open or list a session (never held while
//     a session's lock is taken by the walkers: they walk a key snapshot);
//   - the session's RW lock (DVObject::Lock) guards every F-field below and
//     the rights list: readers shared, writers exclusive. Nothing is taken
//     while it is held except the queue mutex;
//   - queueMu_, the outgoing queue's own mutex, a leaf: SendPacket takes it
//     and nothing else, so no producer waits on a session lock or a socket.
//     The texts are shared immutable strings: a push builds one text and
//     every receiver queues the same.
//   - The connection (TSessionLink) is fixed at creation and written only
//     with no session lock held.
// Only the connection thread takes texts out of the queue (ReleasePacket).
// Invariants: (1) the queue holds at most kAdminQueueMax texts; (2) a
// session with an empty UserName passes only the three login commands;
// (3) once closing (LogoutAndClose), its AdminLogout is the last text queued
// and the connection ends after sending it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/dv_object.h"
#include "server/core/dv_object_list.h"
#include "server/core/time_text.h"
#include "server/players/session/session_link.h"
#include "shared/string_list.h"

struct TConnContext;
struct TAdminTokenKind;

using TSharedText = std::shared_ptr<const std::string>;

inline constexpr size_t kAdminQueueMax = 10000;

// The console areas whose pushes a session receives once the area's init
// command ran (EventLogInit, ErrorLogInit, AccountsInit, ...).
enum class TAdminArea : uint8_t {
  Events, Errors, Accounts, AdminConnections, Blacklist, Connections, EMailLists, RingGames, Tournaments, Count
};

// One big grid's layout as the console last saved it: its columns, which
// are numeric, which are shown, and their widths (parallel lists).
struct TAdminGridColumns {
  TStringList Columns, Num, Show, Width;
};
enum class TAdminGrid : uint8_t { Accounts, RingGames, Tournaments, Count };
// A Ping goes out after more than this many ms without an outgoing frame.
inline constexpr uint32_t kAdminPingMs = 20000;
// How long an admin connection may stay without a login before it is closed.
inline constexpr std::chrono::seconds kAdminLoginTimeout{60};

class TAdminSession : public DVObject {
 public:
  // Connection may be null (tests).
  TAdminSession(TSessionLinkPtr AConnection, std::string AID, std::string AIP, std::string AProxyIP);

  // ---- Properties, each under the session's lock.
  TSessionLinkPtr Connection() const { return FConnection; }
  std::string ID() const { return FID; }  // fixed at creation
  std::string IP() const { return FIP; }
  std::string ProxyIP() const { return FProxyIP; }
  TDateTime Created() const { return FCreated; }
  TDateTime LastAction() const;
  void SetLastAction(TDateTime Value);
  TDateTime LoggedIn() const;
  void SetLoggedIn(TDateTime Value);
  std::string Download() const;
  void SetDownload(std::string Value);
  std::string RingView() const;
  void SetRingView(std::string Value);
  std::string TrnyView() const;
  void SetTrnyView(std::string Value);
  std::string UserName() const;
  void SetUserName(std::string Value);
  bool AdminMessageOk() const;
  void SetAdminMessageOk(bool Value);
  // The rights of a login by profile ("" for the built-in administrator).
  void SetRights(const TStringList& Rights);
  // The account whose hash a reconnect compares ("" for the administrator).
  std::string HashAccount() const;
  void SetHashAccount(std::string Value);

  TAdminGridColumns GridColumns(TAdminGrid Grid) const;
  void SetGridColumns(TAdminGrid Grid, TAdminGridColumns Value);
  // Whether the area's init ran (its pushes reach this session).
  bool AreaOk(TAdminArea Area) const;
  // Whether the area's pushes are taken (its init ran or is running).
  bool AreaWanted(TAdminArea Area) const;
  // An area push (gates test rights first): queued while the area is on,
  // kept in the area's buffer while its init builds the snapshot (within
  // the queue's bound), dropped while off.
  void AreaPush(TAdminArea Area, TSharedText Text);

  // ---- Rights.
  bool AdminRead(std::string_view Key) const;
  bool AdminWrite(std::string_view Key) const;
  bool CanReadAcct(std::string_view Creator) const;
  bool CanWriteAcct(std::string_view Creator) const;
  bool CanReadRing(std::string_view Creator) const;
  bool CanWriteRing(std::string_view Creator) const;
  bool CanReadTrny(std::string_view Creator) const;
  bool CanWriteTrny(std::string_view Creator) const;
  // Whether this user may change a console user of Profile (an account's
  // AdminProfile; "" is a plain player): the Administrator may, a profile
  // login only when it holds every right of Profile, read as it stands now.
  bool HoldsProfile(const std::string& Profile) const;
  // Whether this user holds every right a rights list (key=value) grants.
  bool HoldsRights(const TStringList& Rights) const;
  // The one test of every command that changes an account or acts for it
  // (edits, balances, tickets, registrations, seats, blacklisting, ending
  // its console): whether this user may act on the account, that is hold
  // its console profile as it stands now (a plain player has none). A name
  // of no account answers true: each command reports a missing account in
  // its own words. Takes the account's and the session's locks in turn,
  // never together; call it with no lock held.
  bool MayActOn(const class TAccountData& Account) const;
  bool MayActOn(const std::string& Account) const;
  // Whether this user may end Other's console: anyone's at the login
  // prompt and his own; the Administrator's only as the Administrator; a
  // console user's when MayActOn his account.
  bool MayEndConsole(const TAdminSession& Other) const;
  // Who reads, under one lock: the user name and the identity of the rights
  // (two sessions with equal Rights answer every AdminRead alike), so a push
  // builds a row's per-reader text once per distinct rights.
  struct TReader {
    std::string UserName;
    uint64_t Rights;
  };
  TReader Reader() const;

  // ---- Outgoing queue (any thread).
  // Joins the packet ("Name=JSON value" lines) into one object and queues
  // it; nothing for an empty packet.
  void SendPacket(const TStringList& Packet);
  // Queues a finished JSON text; dropped silently once kAdminQueueMax wait.
  void SendText(TSharedText Text);
  void SendText(std::string Text) { SendText(std::make_shared<const std::string>(std::move(Text))); }
  // {"Command":"AdminMessage","Message":[one string per line of Msg]}.
  void AdminMessage(std::string_view Msg);
  size_t QueueCount() const;
  // Drops whatever waits, queues Logout as the last text this console gets
  // and marks the connection for closing once it is sent. False when the
  // console was already closing.
  bool LogoutAndClose(TSharedText Logout);
  bool Closing() const;

  // ---- Connection thread.
  // The next frame's text: the oldest queued text, or the Ping once
  // kAdminPingMs passed since the last frame; null when nothing is due.
  // Stamps the ping tick when it answers a text.
  TSharedText ReleasePacket();
  // Milliseconds until the Ping falls due (0 when due).
  uint32_t MsUntilPing() const;
  // Checks and dispatches one packet from the console.
  void ProcessPacket(const TStringList& Packet);

  // ---- The commands (one row each in the command table).
  void AdminLoginRequest(const TStringList& Packet);
  void AdminLogin(const TStringList& Packet);
  void AdminReconnect(const TStringList& Packet);
  void AdminRightsInit(const TStringList& Packet);
  void AdminRightsProfiles(const TStringList& Packet);
  void AdminRightsSet(const TStringList& Packet);
  // The live views (admin_connections.cpp).
  void AdminConnectionsInit(const TStringList& Packet);
  void AdminConnectionsMessage(const TStringList& Packet);
  void AdminConnectionsTerminate(const TStringList& Packet);
  void ConnectionsDebug(const TStringList& Packet);
  void ConnectionsInit(const TStringList& Packet);
  void ConnectionsMessage(const TStringList& Packet);
  void ConnectionsSearch(const TStringList& Packet);
  void ConnectionsTerminate(const TStringList& Packet);
  void ErrorLogInit(const TStringList& Packet);
  void EventLogInit(const TStringList& Packet);
  // The Language tab family (admin_languages.cpp).
  void LanguageCopy(const TStringList& Packet);
  void LanguageDelete(const TStringList& Packet);
  void LanguageEdit(const TStringList& Packet);
  void LanguageExport(const TStringList& Packet);
  void LanguageImport(const TStringList& Packet);
  void LanguageInit(const TStringList& Packet);
  void LobbyMessage(const TStringList& Packet);
  // The accounts family (admin_accounts.cpp).
  void AccountsBalance(const TStringList& Packet);
  void AccountsCalcTotal(const TStringList& Packet);
  void AccountsDelete(const TStringList& Packet);
  void AccountsEdit(const TStringList& Packet);
  void AccountsEditRequest(const TStringList& Packet);
  void AccountsGrid(const TStringList& Packet);
  void AccountsInit(const TStringList& Packet);
  void AccountsLogBalance(const TStringList& Packet);
  void AccountsPermission(const TStringList& Packet);
  void AccountsTicket(const TStringList& Packet);
  void AccountsTransactions(const TStringList& Packet);
  // The blacklist, e-mail lists and house family (admin_lists.cpp).
  void BlacklistAction(const TStringList& Packet);
  void BlacklistInit(const TStringList& Packet);
  void EMailListsAction(const TStringList& Packet);
  void EMailListsInit(const TStringList& Packet);
  void EMailListsSend(const TStringList& Packet);
  void HouseAction(const TStringList& Packet);
  // The server itself (admin_system.cpp).
  void ServerInfo(const TStringList& Packet);
  void ServerStart(const TStringList& Packet);
  void ServerStop(const TStringList& Packet);
  void StatusUpdate(const TStringList& Packet);
  void SystemColorTheme(const TStringList& Packet);
  void SystemEdit(const TStringList& Packet);
  void SystemEditRequest(const TStringList& Packet);
  void SystemInit(const TStringList& Packet);
  void SystemThreads(const TStringList& Packet);
  void VacuumDatabases(const TStringList& Packet);
  // The file browser (admin_system_browse.cpp).
  void SystemBrowseDownload(const TStringList& Packet);
  void SystemBrowseStart(const TStringList& Packet);
  void SystemEditBrowse(const TStringList& Packet);
  // Sends the listing of Path (confined by the folder rights), selecting Select.
  void SystemBrowse(const std::string& Title, const std::string& Type, std::string Path, const std::string& Select);
  // The settings editor's refusal for Data ("" when allowed; Data null: no
  // such setting), in the order the console reports them.
  std::string SystemEditCheck(const class TSysVar* Data, bool Modify) const;
  // The ring-game family (admin_ring_games.cpp).
  void RingGamesAction(const TStringList& Packet);
  void RingGamesDelete(const TStringList& Packet);
  void RingGamesEdit(const TStringList& Packet);
  void RingGamesEditRequest(const TStringList& Packet);
  void RingGamesGrid(const TStringList& Packet);
  void RingGamesInit(const TStringList& Packet);
  void RingGamesMessage(const TStringList& Packet);
  void RingGamesUnregister(const TStringList& Packet);
  void RingGamesUnseat(const TStringList& Packet);
  void RingGamesView(const TStringList& Packet);
  // The tournament family (admin_tournaments.cpp).
  void TournamentsAction(const TStringList& Packet);
  void TournamentsDelete(const TStringList& Packet);
  void TournamentsEdit(const TStringList& Packet);
  void TournamentsEditRequest(const TStringList& Packet);
  void TournamentsGrid(const TStringList& Packet);
  void TournamentsInit(const TStringList& Packet);
  void TournamentsMessage(const TStringList& Packet);
  void TournamentsPick(const TStringList& Packet);
  void TournamentsRegister(const TStringList& Packet);
  void TournamentsRemoveNoShows(const TStringList& Packet);
  void TournamentsUnregister(const TStringList& Packet);
  void TournamentsView(const TStringList& Packet);
  // The ring-game, tournament, registration, blinds and payout files
  // (admin_game_files.cpp).
  void RingGamesExport(const TStringList& Packet);
  void RingGamesImport(const TStringList& Packet);
  void TournamentsExport(const TStringList& Packet);
  void TournamentsImport(const TStringList& Packet);
  void BlindsExport(const TStringList& Packet);
  void BlindsImport(const TStringList& Packet);
  void PayoutExport(const TStringList& Packet);
  void PayoutImport(const TStringList& Packet);
  // TournamentsAction's SaveRegs and LoadRegs.
  void TournamentsSaveRegs(const std::string& File, const TStringList& Tables, bool Overwrite);
  void TournamentsLoadRegs(const std::string& File);
  // The account files (admin_account_files.cpp).
  void AccountsExport(const TStringList& Packet);
  void AccountsExportEmails(const TStringList& Packet);
  void AccountsExportNotes(const TStringList& Packet);
  void AccountsImport(const TStringList& Packet);
  void AccountsImportNotes(const TStringList& Packet);

  // ---- Init commands (admin_pushes.cpp: InitScope).
  // Off or on -> buffering; answers the state before.
  uint8_t BeginAreaInit(TAdminArea Area);
  // Queues the snapshot, then the pushes buffered meanwhile in their order,
  // and turns the area on (Snapshot null: the init failed; the area goes
  // back to Before, and its buffer is sent only when it was on).
  void EndAreaInit(TAdminArea Area, TSharedText Snapshot, uint8_t Before);

  // {"Command":"AccountsEditOk"}: the console closes its property editor.
  void AccountsEditOk();

  // ---- Login helpers.
  // Logs out every other session of this session's user name.
  void KillDuplicates();
  // Reads the login's rights again (a profile login): its account must still
  // be a console user (there, with its profile, not suspended), else the
  // console is logged out (AdminLogout, then its connection closes). False
  // when it was.
  bool RefreshLogin();

 private:
  std::string EditOne(class TAccountData& A, const TStringList& Pairs);
  void TokenCommand(const TAdminTokenKind& Kind, const TStringList& Packet);
  bool CreatorRight(std::string_view Creator, std::string_view NonCreatorKey, bool Write) const;

  // Fixed at creation.
  const TSessionLinkPtr FConnection;
  const std::string FID, FIP, FProxyIP;
  const TDateTime FCreated;

  // Guarded by Lock (DVObject).
  DV_GUARDED_BY(Lock) TDateTime FLastAction{};
  DV_GUARDED_BY(Lock) TDateTime FLoggedIn{};
  DV_GUARDED_BY(Lock) std::string FDownload, FRingView, FTrnyView, FUserName, FHashAccount;
  DV_GUARDED_BY(Lock) bool FAdminMessageOk = false;
  DV_GUARDED_BY(Lock) TStringList RightsList;  // sorted "key=ReadOnly|ReadWrite"
  DV_GUARDED_BY(Lock) uint64_t FRightsID = 0;  // RightsList's identity (0: none set yet)
  DV_GUARDED_BY(Lock) TAdminGridColumns FGrids[static_cast<size_t>(TAdminGrid::Count)];

  // Guarded by queueMu_ (a leaf).
  mutable std::mutex queueMu_;
  std::deque<TSharedText> FQueue;
  uint8_t FAreaState[static_cast<size_t>(TAdminArea::Count)] = {};  // off, buffering, on
  std::deque<TSharedText> FAreaBuffer[static_cast<size_t>(TAdminArea::Count)];
  size_t FBuffered = 0;  // texts in every area buffer together
  bool FClosing = false;  // logged out for good: nothing more is queued

  // Connection thread only (atomic for the readers of the ping time-out).
  std::atomic<uint32_t> FPing;
};

// The global list of console sessions.
DVObjectList& AdminSessions();

// The refusal of one account in a command over several: the command goes
// on with the others.
inline std::string AccessDeniedFor(const std::string& Name) { return "Access denied for: " + Name; }
// The refusal of a command over one account.
inline constexpr const char* kAccessDenied = "Access denied";

// The command table: one row per console command, each family adding its
// rows from its own file. Names are compared without ASCII case.
using TAdminCommand = void (TAdminSession::*)(const TStringList&);
struct TAdminCommandRow {
  const char* Name;
  TAdminCommand Method;
};
// The rows of the login family (admin_login.cpp).
std::span<const TAdminCommandRow> AdminLoginCommands();
// The rows of the live views (admin_connections.cpp).
std::span<const TAdminCommandRow> AdminConnectionCommands();
// The rows of the Language tab family (admin_languages.cpp).
std::span<const TAdminCommandRow> AdminLanguageCommands();
// The rows of the accounts family (admin_accounts.cpp).
std::span<const TAdminCommandRow> AdminAccountCommands();
// The rows of the blacklist, e-mail lists and house family (admin_lists.cpp).
std::span<const TAdminCommandRow> AdminListCommands();
// The accounts grid's columns from Fields (the console's saved JSON array of
// "name|show|width" texts): unknown columns dropped, missing ones appended
// (shown when readable, width 125), the numeric flags rebuilt.
void AccountsConfig(TAdminSession& Session, const std::string& Fields);
// Registers AccountsConfig to run at login (start-up).
void RegisterAccountsLoginConfig();
// The rows of the server and its settings (admin_system.cpp).
std::span<const TAdminCommandRow> AdminSystemCommands();
std::span<const TAdminCommandRow> AdminSystemBrowseCommands();
// The rows of the ring-game family (admin_ring_games.cpp).
std::span<const TAdminCommandRow> AdminRingGameCommands();
// The rows of the tournament family (admin_tournaments.cpp).
std::span<const TAdminCommandRow> AdminTournamentCommands();
// The rows of the ring-game and tournament files (admin_game_files.cpp).
std::span<const TAdminCommandRow> AdminGameFileCommands();
// The rows of the account files (admin_account_files.cpp).
std::span<const TAdminCommandRow> AdminAccountFileCommands();
// The row of Name (without ASCII case), or null.
const TAdminCommandRow* FindAdminCommand(std::string_view Name);
// Every registered name, in table order.
std::vector<std::string> AdminCommandNames();

// The grid set-ups run at login with the user's saved settings (the flat
// JSON object of AdminData.db): each grid family registers its own
// (AccountsConfig, RingGamesConfig, TournamentsConfig).
// REQUIRES: registered before the listeners start.
using TAdminLoginConfig = std::function<void(TAdminSession&, const TStringList& Settings)>;
void RegisterAdminLoginConfig(TAdminLoginConfig Config);
void RunAdminLoginConfigs(TAdminSession& Session, const TStringList& Settings);

// Snapshot walk: opens each listed session in turn (keys taken first, no
// list lock held during `fn`).
void ForEachAdminSession(const std::function<void(TAdminSession&)>& Fn);

// Writes the AdminHash setting's current text to the registry.
void AdminHashUpdate();
// Reads the rights of every console logged in as Account again (any case):
// a console user deleted, suspended or without his profile is logged out at
// once, whatever his console is doing. Any thread, no lock held.
void RefreshConsoleUser(const std::string& Account);

// ---- The connection's entry points (TAdminSide).
bool AdminConnect(TConnContext& Context, const std::string& IP, const std::string& Proxy);
bool AdminExecute(TConnContext& Context);
void AdminDisconnect(TConnContext& Context);
