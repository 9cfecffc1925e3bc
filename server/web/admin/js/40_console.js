// The main window: a title line, seven tabs with their counts, a toolbar per
// tab, and the status bar of five cells. Built once per page.

var tabs = [
  { id: "System", caption: "System", short: "System" },
  { id: "Ring", caption: "Ring Games", short: "Ring" },
  { id: "Trny", caption: "Tournaments", short: "Trny" },
  { id: "Acct", caption: "Accounts", short: "Acct" },
  { id: "Conn", caption: "Connections", short: "Conn" },
  { id: "Logs", caption: "Logs", short: "Logs" },
  { id: "Lang", caption: "Language", short: "Lang" }
];

function gameButtons(kind, menu) {
  return [["View", "View selected leaderboard / waiting list"], ["Add", "Add a new " + kind],
    ["Clone", "Clone selected " + kind], ["Edit", "Edit selected " + kind + "s"], ["Delete", "Delete selected " + kind + "s"],
    ["Import", "Import " + kind + "s from file"], ["Export", "Export selected " + kind + "s to file"],
    ["Message", "Send a chat message to selected tables"], ["Action", menu]];
}

// Each toolbar's buttons (caption, hint). The screens wire them (tool.<tab>.<caption>).
var toolbars = {
  System: [["Start", "Start up poker server"], ["Stop", "Shut down poker server"], ["Client", "Launch player client"],
    ["Admin", "Admin rights editor"], ["Edit", "Edit selected property value"],
    ["Message", "Post a message in Lobby chat"], ["Help", "Display help menu"], ["Logout", "Close admin console"]],
  Ring: gameButtons("ring game", "Show menu of table commands"),
  Trny: gameButtons("tournament", "Show menu of tournament commands"),
  Acct: [["Add", "Add a new account"], ["Clone", "Clone selected account"], ["Edit", "Edit selected accounts"],
    ["Delete", "Delete selected accounts"], ["Import", "Import accounts from file"],
    ["Export", "Export selected accounts to file"], ["House", "Display house accounts"],
    ["Chips", "Adjust selected account balances"], ["Tokens", "Set selected account permissions and tickets"],
    ["Lists", "Buddy list and blacklist functions"], ["Transactions", "Chip and ticket transactions"]],
  ConnPlayers: [["Search", "Search for a player and their tables"], ["Message", "Send a popup message to selected players"],
    ["Terminate", "Terminated selected connections"], ["Blacklist", "Blacklist selected players"],
    ["Debug", "Get selected player's debugger info"]],
  ConnAdmins: [["Message", "Send a popup message to selected admins"],
    ["Terminate", "Terminated selected admin connections"]],
  Lang: [["Import", "Import a language file"], ["Export", "Export language settings to file"],
    ["Copy", "Copy language column settings"], ["Delete", "Delete language column settings"],
    ["Edit", "Edit language settings"], ["New Search", "Search for text"], ["Search Again", "Continue last search"],
    ["Validate", "Find missing or incomplete settings"]]
};

// Button actions by toolbar and caption; the screens add theirs.
var tool = { System: {}, Ring: {}, Trny: {}, Acct: {}, ConnPlayers: {}, ConnAdmins: {}, Lang: {} };

var currentTab = "System";

function consoleBuild() {
  if (state.consoleBuilt) return;
  state.consoleBuilt = true;
  $("#Connecting").remove();
  $("#client_div").css("background-image", "none");
  var c = $("#AdminConsole");
  c.toggleClass("mobile", state.mobile);
  var bar = $("#TabBar").empty();
  tabs.forEach(function (t) {
    $('<span class="tab"></span>').attr("data-tab", t.id).appendTo(bar).on("click", function () { tabSelect(t.id); });
  });
  Object.keys(toolbars).forEach(function (name) {
    var tb = $('.toolbar[data-toolbar="' + name + '"]').empty();
    toolbars[name].forEach(function (b) {
      $('<button type="button" class="tool"></button>').text(b[0]).attr({ title: b[1], "data-tool": b[0] }).appendTo(tb)
        .on("click", function () { if (tool[name][b[0]]) tool[name][b[0]](); });
    });
  });
  $("#ConnSubTabs .subtab").on("click", function () { connSubTab($(this).attr("data-sub")); });
  screensBuild();
  tabCaptions();
  statusDraw();
  tabSelect("System");
  c.show();
}

function consoleClose() {
  if (typeof $ === "undefined") return;
  $("#AdminConsole").hide();
  dialogIds().forEach(function (id) { if (id !== "DebugLog") dialogClose(id); });
}

function tabSelect(id) {
  currentTab = id;
  $("#TabBar .tab").each(function () { $(this).toggleClass("active", $(this).attr("data-tab") === id); });
  $("#Pages > .page").each(function () { $(this).toggle($(this).attr("data-page") === id); });
  if (show.tabSelected) show.tabSelected(id);
}

function connSubTab(sub) {
  $("#ConnSubTabs .subtab").each(function () { $(this).toggleClass("active", $(this).attr("data-sub") === sub); });
  $('#Pages .page[data-page="Conn"] .subpage').each(function () { $(this).toggle($(this).attr("data-sub") === sub); });
  show.tabSelected("Conn");
}

function tabCount(id) {
  var d = state.data;
  switch (id) {
    case "Ring": return String(d.ringGames.count());
    case "Trny": return String(d.tournaments.count());
    case "Acct": return String(d.accounts.count());
    case "Conn": return d.connections.count() + "/" + d.adminConnections.count();
    case "Logs": return String(d.errorLog.count());
    default: return "";
  }
}

function tabCaptions() {
  tabs.forEach(function (t) {
    var n = state.loggedIn ? tabCount(t.id) : "";
    setText($('#TabBar .tab[data-tab="' + t.id + '"]'), (state.mobile ? t.short : t.caption) + (n !== "" ? ": " + n : ""));
  });
}

// ---- status ----------------------------------------------------------------------

function statusStore(m) {
  var s = state.serverStatus, wasRunning = s.running;
  s.running = isYes(m.Running);
  s.logins = toInt(m.Logins);
  s.filledSeats = toInt(m.FilledSeats);
  s.runRing = toInt(m.RunningRing);
  s.runTrny = toInt(m.RunningTrny);
  s.memory = toInt(m.Memory);
  s.threads = toInt(m.Threads);
  s.cpu = m.CPU === undefined ? 0 : m.CPU;
  s.upSeconds = toInt(m.UpSeconds);
  s.upTime = String(m.UpTime || "");
  state.statusPending = "";
  if (wasRunning !== s.running && show.runningChanged) show.runningChanged(s.running);
}

function statusDraw() {
  var s = state.serverStatus;
  var cells = ["Logins: " + s.logins, "Seated: " + s.filledSeats, "Ring: " + s.runRing + ", Trny: " + s.runTrny,
    "Thr: " + s.threads + ", Cpu: " + s.cpu + "%, Mem: " + s.memory + " kb",
    s.running ? "Online: " + s.upTime : "Status: Offline"];
  $("#StatusBar .cell").each(function (i) { setText($(this), cells[i]); });
  var label = $("#SystemStatus");
  var pending = state.statusPending !== "";
  setText(label, pending ? state.statusPending : s.running ? "Online" : "Offline");
  label.toggleClass("pending", pending).toggleClass("online", !pending && s.running);
}

// Only a changed text touches the page.
function setText(el, text) { if (el.text() !== text) el.text(text); }

// ---- redraws -----------------------------------------------------------------------

// Handlers change the stores at once; the counts and the status bar are
// drawn at most once per animation frame.
var drawPending = false;

function scheduleDraw() {
  if (drawPending || typeof $ === "undefined" || !state.consoleBuilt) return;
  drawPending = true;
  var raf = window.requestAnimationFrame || function (f) { return setTimeout(f, 16); };
  raf(function () {
    drawPending = false;
    tabCaptions();
    statusDraw();
    if (show.frame) show.frame();
  });
}

function afterMessage(name) {
  if (typeof $ === "undefined") return;
  loadingReply(name);
  scheduleDraw();
}

// A resize re-lays the console out 250 ms later.
var relayoutTimer = null;
function relayoutSoon() {
  if (relayoutTimer !== null) clearTimeout(relayoutTimer);
  relayoutTimer = setTimeout(function () {
    relayoutTimer = null;
    dialogsPlace();
    if (show.relayout) show.relayout();
  }, 250);
}

tool.System.Logout = function () { logout(""); };
tool.System.Help = function () { helpMenuShow(); };
