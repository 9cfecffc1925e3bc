// The wire layer: every command the console sends, with its keys, and every
// message it handles. send() adds the SessionID and writes one text frame.

var socket = null;

function send(obj) {
  obj.SessionID = state.sessionID;
  var text = JSON.stringify(obj);
  var bytes = utf8Length(text);
  if (bytes > maxFrameBytes) {
    messageShow(esc("Too many items selected: the command would be " + bytes + " bytes, more than the " +
      maxFrameBytes + " the server accepts."));
    return false;
  }
  if (!socket || socket.readyState !== 1) return false;
  socket.send(text);
  return true;
}

// Each command and the keys it may carry, in the order they are written.
var commandKeys = {
  AdminLoginRequest: ["UserName"],
  AdminLogin: ["UserName", "Hash", "NextHash"],
  AdminReconnect: ["UserName", "Hash"],
  ServerInfo: [], StatusUpdate: [], SystemInit: [], AdminRightsInit: [], ErrorLogInit: [], EventLogInit: [],
  RingGamesInit: [], TournamentsInit: [], AccountsInit: [], ConnectionsInit: [], AdminConnectionsInit: [],
  LanguageInit: [], EMailListsInit: [], BlacklistInit: [],
  ServerStart: [], ServerStop: [],
  SystemEditRequest: ["Key"],
  SystemEdit: ["Key", "Value"],
  LobbyMessage: ["Message"],
  AdminRightsProfiles: [],
  AdminRightsSet: ["Profile", "Rights"],
  SystemColorTheme: ["Action", "Color"],
  SystemThreads: [],
  VacuumDatabases: ["Databases"],
  SystemBrowseStart: ["Title", "Type", "Path"],
  SystemEditBrowse: ["Title", "Type", "Path", "Name"],
  SystemBrowseDownload: ["Path", "Name"],
  RingGamesView: ["Table", "Action"],
  RingGamesEditRequest: ["Action", "Table", "Tables"],
  RingGamesEdit: ["Action", "Keys", "Values", "Tables"],
  RingGamesDelete: ["Tables"],
  RingGamesImport: ["File"],
  RingGamesExport: ["File", "Tables", "Overwrite"],
  RingGamesMessage: ["Message", "Tables"],
  RingGamesAction: ["Action", "Tables"],
  RingGamesUnseat: ["Table", "Player"],
  RingGamesUnregister: ["Table", "Player"],
  RingGamesGrid: ["Fields"],
  TournamentsView: ["Table", "Action"],
  TournamentsEditRequest: ["Action", "Table", "Tables"],
  TournamentsEdit: ["Action", "Keys", "Values", "Tables"],
  TournamentsDelete: ["Tables"],
  TournamentsImport: ["File"],
  TournamentsExport: ["File", "Tables", "Overwrite"],
  TournamentsMessage: ["Message", "Tables"],
  TournamentsGrid: ["Fields"],
  TournamentsAction: ["Action", "File", "Tables", "Overwrite"],
  TournamentsUnregister: ["Table", "Players"],
  TournamentsRemoveNoShows: ["Table"],
  TournamentsPick: [],
  TournamentsRegister: ["Tournament", "Accounts"],
  BlindsImport: ["File"],
  BlindsExport: ["File", "Blinds", "Overwrite"],
  PayoutImport: ["File"],
  PayoutExport: ["File", "Payout", "Overwrite"],
  AccountsEditRequest: ["Action", "Account", "Accounts"],
  AccountsEdit: ["Action", "Keys", "Values", "Accounts"],
  AccountsDelete: ["Accounts"],
  AccountsImport: ["File"],
  AccountsImportNotes: ["File", "Replace"],
  AccountsExport: ["File", "Accounts", "Overwrite"],
  AccountsExportNotes: ["File", "Accounts", "Overwrite"],
  AccountsExportEmails: ["File", "Accounts", "Names", "Overwrite"],
  AccountsBalance: ["Primary", "Action", "Amount", "Accounts"],
  AccountsCalcTotal: ["Accounts"],
  AccountsLogBalance: ["Accounts"],
  AccountsPermission: ["Action", "Permission", "Accounts"],
  AccountsTicket: ["Action", "Ticket", "Accounts"],
  AccountsTransactions: ["DateStart", "DateEnd", "Player"],
  AccountsGrid: ["Fields"],
  HouseAction: ["Action", "Amount", "Primary"],
  EMailListsAction: ["Action", "Name", "List"],
  EMailListsSend: ["Separate", "To", "CC", "BCC", "Subject", "Body"],
  BlacklistAction: ["Action", "BLID", "BLIDs", "Player", "IP", "PC", "Date", "Match", "Note", "Accounts", "IDs"],
  ConnectionsSearch: ["Player"],
  ConnectionsMessage: ["Message", "Connections"],
  AdminConnectionsMessage: ["Message", "Connections"],
  ConnectionsTerminate: ["Connections"],
  AdminConnectionsTerminate: ["Connections"],
  ConnectionsDebug: ["Connection"],
  LanguageEdit: ["Language", "Key", "Value"],
  LanguageCopy: ["Source", "Destination", "Keys"],
  LanguageDelete: ["Language", "Keys"],
  LanguageImport: ["File", "Language"],
  LanguageExport: ["File", "Language", "Overwrite"]
};

var loginInitCommands = ["ServerInfo", "StatusUpdate", "SystemInit", "AdminRightsInit", "ErrorLogInit", "EventLogInit",
  "RingGamesInit", "TournamentsInit", "AccountsInit", "ConnectionsInit", "AdminConnectionsInit", "LanguageInit",
  "EMailListsInit", "BlacklistInit"];

// cmd.<Name>(keys): builds the command from the keys it may carry (a key
// it may not carry is a fault of the caller) and sends it.
function commandObject(name, keys) {
  var allowed = commandKeys[name], k = keys || {}, obj = { Command: name };
  for (var given in k) {
    if (Object.prototype.hasOwnProperty.call(k, given) && allowed.indexOf(given) < 0)
      throw new Error(name + " carries no key " + given);
  }
  for (var i = 0; i < allowed.length; i++) if (k[allowed[i]] !== undefined) obj[allowed[i]] = k[allowed[i]];
  return obj;
}

var cmd = {};
Object.keys(commandKeys).forEach(function (name) {
  cmd[name] = function (keys) { return send(commandObject(name, keys)); };
});

// ---- incoming -----------------------------------------------------------------

// A big grid's row push; "Pause" and "Resume" also set the grid's pause flag.
function gridUpdate(name, key, m) {
  if (m.Action === "Pause" || m.Action === "Resume") state.pause[name] = m.Action === "Pause";
  state.data[name].update(key, m.Action, m.Values);
}

var boards = { ring: { table: "", showing: false }, tourney: { table: "", showing: false } };

// The board's lists, only for the table the open board shows.
function boardSet(board, part) {
  return function (m) {
    if (!board.showing || m.Table !== board.table) return false;
    board[part] = m;
    return true;
  };
}

var handlers = {
  AdminLoginSalt: function (m) { loginSalt(m); },
  AdminLogin: function (m) { loginDone(m); },
  AdminReconnect: function (m) { reconnectDone(m); },
  AdminLogout: function (m) { logout(String(m.Message || ""), true); },
  AdminMessage: function (m) { adminMessage(arr(m.Message)); },
  Ping: function () { /* keeps the connection alive; nothing to show */ },
  ServerInfo: function (m) {
    state.serverInfo.version = String(m.Version || "");
    state.serverInfo.is64Bit = isYes(m.Is64Bit);
    state.serverInfo.logMax = toInt(m.LogMax) > 0 ? toInt(m.LogMax) : 10000;
  },
  StatusUpdate: function (m) { statusStore(m); },
  SystemInit: function (m) { state.data.settings.init(m); },
  SystemUpdate: function (m) { state.data.settings.update(m.Key, m.Value); },
  SystemEdit: function (m) { state.data.systemEdit = m; },
  SystemBrowse: function (m) { state.data.browse = m; },
  SystemBrowseDownload: function (m) { state.data.download = m; },
  SystemColorTheme: function (m) { state.data.colorTheme = m; },
  SystemThreads: function (m) { state.data.threads = m; },
  AdminRightsInit: function (m) { state.data.rights = m; },
  AdminRightsProfiles: function (m) {
    var names = arr(m.Profiles);
    state.data.profiles = names.map(function (n, i) {
      return { name: String(n), rights: JSON.stringify(m["Rights" + i] === undefined ? {} : m["Rights" + i]) };
    });
  },
  ErrorLogInit: function (m) { state.data.errorLog.init(m.Log); },
  EventLogInit: function (m) { state.data.eventLog.init(m.Log); },
  ErrorLogAdd: function (m) { state.data.errorLog.add(m.Log); },
  EventLogAdd: function (m) { state.data.eventLog.add(m.Log); },
  RingGamesInit: function (m) { state.data.ringGames.init(m); },
  TournamentsInit: function (m) { state.data.tournaments.init(m); },
  AccountsInit: function (m) { state.data.accounts.init(m); },
  RingGamesGrid: function (m) { state.data.ringGames.grid(m); },
  TournamentsGrid: function (m) { state.data.tournaments.grid(m); },
  AccountsGrid: function (m) { state.data.accounts.grid(m); },
  RingGamesUpdate: function (m) { gridUpdate("ringGames", m.GameID, m); },
  TournamentsUpdate: function (m) { gridUpdate("tournaments", m.GameID, m); },
  AccountsUpdate: function (m) { gridUpdate("accounts", m.ID, m); },
  RingGamesPlaying: boardSet(boards.ring, "playing"),
  RingGamesWaiting: boardSet(boards.ring, "waiting"),
  TournamentsPlaying: boardSet(boards.tourney, "playing"),
  TournamentsWaiting: boardSet(boards.tourney, "waiting"),
  RingGamesEditRequest: function (m) { state.data.editor = m; },
  TournamentsEditRequest: function (m) { state.data.editor = m; },
  AccountsEditRequest: function (m) { state.data.editor = m; },
  RingGamesEditOk: function () { state.data.editor = null; },
  TournamentsEditOk: function () { state.data.editor = null; },
  AccountsEditOk: function () { state.data.editor = null; },
  AccountsPermission: function (m) { tokensFound("Permission: ", m.Permission, m); },
  AccountsTicket: function (m) { tokensFound("Ticket: ", m.Ticket, m); },
  AccountsTransactions: function (m) { state.data.transactions = m; },
  HouseAction: function (m) { state.data.house = m; },
  TournamentsPick: function (m) { state.data.tourneyPick = arr(m.Tournaments).map(String); },
  BlindsImport: function (m) { state.data.blindsImport = String(m.Blinds || ""); },
  PayoutImport: function (m) { state.data.payoutImport = String(m.Payout || ""); },
  ConnectionsInit: function (m) { state.data.connections.init(m); },
  AdminConnectionsInit: function (m) { state.data.adminConnections.init(m); },
  ConnectionsUpdate: function (m) { state.data.connections.update(m.ID, m.Action, m.Values); },
  AdminConnectionsUpdate: function (m) { state.data.adminConnections.update(m.ID, m.Action, m.Values); },
  ConnectionsDebug: function (m) { state.data.debugInfo = { id: String(m.ID || ""), info: arr(m.Info).map(String) }; },
  BlacklistInit: function (m) { state.data.blacklist.init(m); },
  BlacklistUpdate: function (m) { state.data.blacklist.update(m); },
  EMailListsInit: function (m) { state.data.emailLists.init(m); },
  EMailListsUpdate: function (m) { state.data.emailLists.update(m); },
  LanguageInit: function (m) { state.data.language.init(m); },
  LanguageStatus: function (m) { state.data.language.setEnable(m.Enable); },
  LanguageUpdate: function (m) { state.data.language.update(m.Language, m.Keys, m.Values); }
};

// Permission and ticket searches answer with the accounts found.
function tokensFound(title, token, m) {
  if (m.Action !== "Find") return;
  var names = arr(m.Accounts).map(String);
  messageScrollShow(esc("Accounts found: " + names.length) + "<br>" + names.map(esc).join("<br>"), title + String(token));
}

// One frame: parse, hand to its handler, then its draw hook. A failure is
// written to the debugger and the next frame is handled as usual.
function receive(text) {
  var m;
  try {
    m = JSON.parse(text);
  } catch (e) {
    debugLine("ERR", (e && e.message ? e.message : String(e)) + " : " + text);
    return;
  }
  var name = m && typeof m === "object" ? String(m.Command) : String(m);
  try {
    var h = Object.prototype.hasOwnProperty.call(handlers, name) ? handlers[name] : null;
    if (!h) throw new Error("no handler");
    h(m);
    if (show[name]) show[name](m);
    afterMessage(name, m);
  } catch (e2) {
    debugLine("ERR", "Command: " + name + "  Error: " + (e2 && e2.message ? e2.message : String(e2)));
  }
}
