// Login: AdminLoginRequest with the trimmed name; the salt's answer proves
// the password (SHA-256 of password + salt, over UTF-8) and hands the server
// the next stored hash; the login's answer loads every list.

var loading = { open: false, done: {} };

function loginShow() {
  if (dialogIsOpen("Login")) return;
  var name = localStore.get("AdminName");
  var remember = localStore.get("AdminRememberPassword") === "true";
  $("#LoginName").val(name === null || name === "" ? "Administrator" : name);
  $("#LoginPassword").val(remember ? adminScramble.unscramble(localStore.get("AdminHash") || "") : "");
  $("#LoginRemember").prop("checked", remember);
  dialogOpen("Login", { title: "Administration Login", onClose: loginCancel });
  if (!state.mobile) $("#LoginName").trigger("focus");
}

function loginOk() {
  var name = String($("#LoginName").val()).trim();
  var password = String($("#LoginPassword").val());
  var remember = $("#LoginRemember").prop("checked");
  state.userName = name;
  state.userPassword = password;
  localStore.set("AdminName", name);
  localStore.set("AdminHash", remember ? adminScramble.scramble(password) : "");
  localStore.set("AdminRememberPassword", remember ? "true" : "false");
  cmd.AdminLoginRequest({ UserName: name });
}

function loginCancel() { logout(""); }

function loginSalt(m) {
  state.sessionID = String(m.SessionID || "");
  state.userHash = sha256Hex(state.userPassword + String(m.Salt || ""));
  state.nextHash = storedHash(state.userPassword);
  cmd.AdminLogin({ UserName: String(m.UserName || ""), Hash: state.userHash, NextHash: state.nextHash });
}

function loginDone(m) {
  if (typeof $ !== "undefined") dialogClose("Login");
  state.userName = String(m.UserName || "");
  state.loggedIn = true;
  document.title = "Dorvik Admin Console - Logged in as " + state.userName;
  $("#ConsoleTitle").text(document.title);
  loadingStart();
}

// ---- loading the lists ---------------------------------------------------------

// What each init reply adds to the loading dialog.
var loadingLines = {
  ServerInfo: function () { return "Loading server info... " + (state.serverInfo.version || "done"); },
  StatusUpdate: function () { return "Loading server status... " + (state.serverStatus.running ? "Online" : "Offline"); },
  SystemInit: function () { return "Loading system settings... " + state.data.settings.count(); },
  AdminRightsInit: function () { return "Loading admin rights... done"; },
  ErrorLogInit: function () { return "Loading error log... " + state.data.errorLog.count(); },
  EventLogInit: function () { return "Loading event log... " + state.data.eventLog.count(); },
  RingGamesInit: function () { return "Loading ring games... " + state.data.ringGames.count(); },
  TournamentsInit: function () { return "Loading tournaments... " + state.data.tournaments.count(); },
  AccountsInit: function () { return "Loading accounts... " + state.data.accounts.count(); },
  ConnectionsInit: function () { return "Loading connections... " + state.data.connections.count(); },
  AdminConnectionsInit: function () { return "Loading admin connections... " + state.data.adminConnections.count(); },
  LanguageInit: function () { return "Loading languages... " + state.data.language.count(); },
  EMailListsInit: function () { return "Loading email lists... " + state.data.emailLists.count(); },
  BlacklistInit: function () { return "Loading blacklist... " + state.data.blacklist.count(); }
};

function loadingStart() {
  loading = { open: true, done: {} };
  $("#LoadingLines").empty();
  dialogOpen("Loading", { title: "Admin Console", onClose: function () { /* closes by itself */ } });
  loginInitCommands.forEach(function (name) { cmd[name](); });
}

function loadingReply(name) {
  if (!loading.open || !loadingLines[name] || loading.done[name]) return;
  loading.done[name] = true;
  $("<p></p>").text(loadingLines[name]()).appendTo("#LoadingLines");
  if (name === "BlacklistInit") {
    setTimeout(function () { loading.open = false; dialogClose("Loading"); }, 2000);
  }
}

// ---- logout ----------------------------------------------------------------------

// The Logout button, the login dialog's Cancel, or AdminLogout (ended set:
// the server ended the session, and the page says so and offers the login
// again). Whoever logged out, the page no longer names him.
function logout(message, ended) {
  quitConsole();
  state.loggedIn = false;
  state.userName = "";
  if (typeof document !== "undefined") {
    document.title = state.pageTitle || "Dorvik Admin Console";
    if (typeof $ !== "undefined") $("#ConsoleTitle").text("Dorvik Admin Console");
  }
  if (ended && typeof $ !== "undefined") {
    var page = $("#SessionEnded").show();
    page.find(".ended-text").text("Your session has ended.");
    page.find(".ended-why").text(message);
  }
  if (message !== "") messageShow(esc(message));
}

function exitFullScreenOffer() {
  messageBox({ id: "ExitFull", title: "Dorvik Admin", html: "",
    buttons: [{ caption: "Exit Fullscreen", click: function (id) { dialogClose(id); fullScreenExit(); } }] });
}
