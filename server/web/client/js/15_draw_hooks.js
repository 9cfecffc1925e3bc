// Drawing entry points. The protocol layer stores what each message carries
// and then calls the hook named here; the shell (lobby, dialogs) and the table
// view replace these defaults with their drawing code by assigning to the
// same names, e.g. `draw.Balance = function (m) { ... }`. The list of hooks,
// their arguments and when they are called is kept in brief/client-hooks.md.
function noop() {}

// Every command the server sends has a hook of its own name, called as
// draw.<Command>(m, t) after the handler stored the message's data: m is the
// message, t the table object (see newTable) for commands that concern a
// table, undefined otherwise.
var commandNames = [
  "Session", "Language", "LoginSalt", "Login", "Logout", "LogoutRequest", "Ping", "Message", "MessageAddon",
  "BadPassword", "Permissions", "Balance", "Transactions", "Transfer", "ValidateAccount", "News", "FAQ", "Logins",
  "LobbyChat", "PlayerNotes", "PlayerSettings", "RingGameLobby", "TournamentLobby", "PlayerInfo", "Waiting",
  "TablesSitting", "TablesWaiting", "TableSelect", "RegisterRequest", "RefreshTables", "OpenTable", "Table",
  "TableGame", "TableImage", "TableHeader", "TableInfo", "TableMessage", "TableBanners", "TableCapBanner",
  "LevelTimer", "EndBreak", "ICMChop", "ICMChopCalc", "Invite", "MixedChoice", "Rules6Holdem", "SitOut",
  "Straddle", "StraddleLive", "RunItTwice", "SpecialSeat", "SuspendChat", "Reserve", "Dealer", "HotSeat",
  "TimeLeft", "ActionChips", "Bet", "BetCollection", "PotRake", "PotAward", "Total", "Deal", "PreFlop", "Flop",
  "Turn", "River", "Street", "Cards", "ECards", "HandHelper", "FoldCards", "Buttons", "NextMove", "Clear", "Chat",
  "History", "Replay", "PlayerStats", "ObserverStats", "Debug"];

var draw = {
  // Start-up of the shell (full screen, handlers, local settings, the
  // Android choice); must call goOn() once to connect.
  startUp: function (goOn) { goOn(); },
  // Shows a text on the connecting screen (before the lobby exists).
  connectScreen: function (text) {
    var host = document.getElementById("client_div");
    if (!host) return;
    var el = document.getElementById("connect_text");
    if (!el) {
      el = document.createElement("div");
      el.id = "connect_text";
      el.style.cssText = "position: absolute; left: 0; right: 0; top: 45%; text-align: center;" +
        (typeof params !== "undefined" && params.connectTextColor ? " color: " + params.connectTextColor + ";" : "");
      host.appendChild(el);
    }
    el.textContent = text;
  },
  // No connection could be made at all: remove the loading image, open the debug window.
  connectFailed: function () {
    var host = document.getElementById("client_div");
    if (host) host.style.backgroundImage = "none";
    draw.debugOpen();
  },
  debugOpen: function () {
    var box = document.getElementById("debug_log");
    if (box) box.style.display = "block";
  },
  // The reconnect notice: modal, title langText("ConnectTitle"), text
  // langText("ConnectRetry"), one button langText("DialogCancel") that calls onCancel.
  retryShow: function (onCancel) { draw.connectScreen(langText("ConnectRetry")); },
  retryHide: function () { draw.connectScreen(""); },
  // Sounds the beep (retry notice, forced disconnect, player to act).
  beep: noop,
  // The login dialog, filled with a name and password (both may be empty).
  loginDialog: noop,
  // A login error text (Login with Status "Error").
  loginError: function (text) { draw.message(langText("DialogMessage"), text, null); },
  // A message box. where: a table object (show at that table), "lobby", or
  // "connect" (the connecting screen, before the lobby exists).
  message: function (title, text, where) {
    if (where === "connect") draw.connectScreen(text);
  },
  // Asks the player to confirm text; calls onYes only when confirmed.
  confirm: noop,
  // A plain alert (the MessageTerminated text after the server ended the session).
  alert: function (text) { draw.connectScreen(text); },
  // Asks for the password of a protected game (PasswordPrompt with its name);
  // calls done(password) when entered, never when cancelled.
  askPassword: noop,
  // Closes the lobby and all its windows (quitting).
  lobbyRemove: noop,
  // After quitting: offer the exit-full-screen button when the browser is full screen.
  quitDone: noop,
  // Table windows. tableCreate(t, m): OpenTable for a table not open (or one
  // marked closed); tableFront(t, m): OpenTable for an open one;
  // tableBuild(t): the seat count or game changed (or the first Table
  // message): build the picture; return false when it is built later, and
  // then set t.built = true (and call tableBuilt(t)) when done;
  // tableClose(t): the window goes (CloseTable is sent by the protocol layer);
  // tableRetitle(t): the login changed the player name shown in titles.
  tableCreate: noop,
  tableFront: noop,
  tableBuild: function (t) { return true; },
  tableClose: noop,
  tableRetitle: noop
};
for (var dn = 0; dn < commandNames.length; dn++) draw[commandNames[dn]] = noop;
