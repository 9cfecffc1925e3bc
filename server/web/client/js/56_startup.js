// Start-up of the shell and the drawing hooks of the lobby, the logins, the
// lobby chat and the dialogs. Start-up order: full-screen functions, the
// document-wide mouse and touch handlers, the page parameters, the default
// player settings and the local settings; the page layout; on Android the
// full-screen or regular choice; then the protocol layer connects.

// The full-screen functions and the device tests are shared (common/js).

// ---- fonts and the interface mode ----------------------------------------------

// A CSS length from a setting: "0.9em", "12px", "10pt", "90%", or a bare
// number of pixels; "" for anything else.
function cssLength(v) {
  var t = String(v === undefined || v === null ? "" : v).trim();
  if (/^\d+(\.\d+)?$/.test(t)) return t + "px";
  return /^\d+(\.\d+)?(px|pt|em|rem|%)$/.test(t) ? t : "";
}

function fontSizeSetting() {
  return cssLength({small: params.fontSmall, normal: params.fontNormal, large: params.fontLarge}[shell.fontSize]);
}

function applyFont() {
  var size = fontSizeSetting();
  var line = {small: 14, normal: 16, large: 18}[shell.fontSize];
  var shellEl = document.getElementById("client_shell");
  if (!shellEl) return;
  if (size) shellEl.style.fontSize = size;
  shellEl.style.setProperty("--line", line + "px");
  var family = client.fontFamily || params.fontFamily;
  if (family && /^[\w\s,'"-]+$/.test(String(family))) shellEl.style.fontFamily = String(family);
}

function mobileWanted() {
  return shell.gui === "mobile" || (shell.gui === "auto" && shell.touch);
}

// Applies the interface mode at once by rebuilding the layout.
function layoutRebuild() {
  shell.mobile = mobileWanted();
  $("#client_shell").toggleClass("mobile", shell.mobile);
  pageLayout();
  if (lobbyWin && wins.indexOf(lobbyWin) >= 0) {
    winClose(lobbyWin, true);
    lobbyEl.css({transform: "", "transform-origin": ""});
    lobbyEl.children(".dlg-head, .dlg-grip").remove();
    lobbyEl.data("prepared", false);
    lobbyOpenWindow();
    lobbyTabSelect(lobbyTab);
    lobbyRetitle();
  }
  wins.forEach(function (w) {
    if (w === lobbyWin) return;
    if (shell.mobile) winMobileFit(w);
    else { w.scale = 1; w.el.css({transform: ""}); winPlace(w, w.el[0].offsetLeft, w.el[0].offsetTop, w.el[0].offsetWidth, w.el[0].offsetHeight); }
  });
  for (var k in grids) if (grids[k]) grids[k].draw("all");
  lobbyRedraw();
}

var resizeTimer = null;

function windowResized() {
  pageLayout();
  if (shell.mobile && lobbyWin) {
    var area = deskSize();
    var sc = mobileScale();
    lobbyWin.scale = sc;
    lobbyEl.css({transform: "scale(" + sc + ")", width: (area.w / sc) + "px", height: (area.h / sc) + "px"});
  }
  wins.forEach(function (w) {
    if (w.frameless) return;
    if (shell.mobile) winMobileFit(w);
    else winPlace(w, w.el[0].offsetLeft, w.el[0].offsetTop, w.el[0].offsetWidth, w.el[0].offsetHeight);
  });
  lobbyRedraw();
}

// ---- document-wide handlers --------------------------------------------------------

var audioUnlocked = false;

function documentHandlersInstall() {
  // a release anywhere closes open menus, ends drags and releases pressed buttons
  $(document).on("mouseup touchend pointerup", function (e) {
    if (!$(e.target).closest(".menu").length) menusClose();
    winPointerUp();
    $("#client_shell .pressed").removeClass("pressed");
  });
  // on touch devices the first release plays the beep at volume 0 to unlock audio
  $(document).on("touchend", function () {
    if (audioUnlocked) return;
    audioUnlocked = true;
    soundPlay("beep", 0);
  });
  $(document).on("contextmenu", function (e) { e.preventDefault(); });
  $(document).on("fullscreenchange webkitfullscreenchange", function () { if (lobbyEl) lobbyMenusShow(); });
  winInstall();
  lobbyInstall();
  tooltipsInstall();
  openTablesInstall();
}

// ---- start-up ----------------------------------------------------------------------

function shellStartUp(goOn) {
  // Without the client markup (a page that did not load it, or a test of the
  // protocol layer alone) there is nothing to draw: connect at once.
  if (typeof $ !== "function" || !document.getElementById("client_shell")) { goOn(); return; }
  shell.ready = true;
  shell.touch = isTouchDevice();
  playerSettingsInit(typeof pset === "object" && pset ? pset : {});
  localSettingsInit();
  shell.mobile = mobileWanted();
  $("#client_shell").toggleClass("mobile", shell.mobile);
  applyFont();
  documentHandlersInstall();
  pageLayout();
  $(window).on("resize", function () {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(windowResized, 250);
  });
  $("#Connecting").css("display", "block").find(".connect-text").text(String(params.connectMsg || ""));
  if (params.connectTextColor) $("#Connecting, #ConnectRotate").css("color", String(params.connectTextColor));
  if (isAndroid()) {
    androidChoice(goOn);
    return;
  }
  goOn();
}

// Android: full screen or regular, and the rotate hint while portrait where
// the table would not fit.
function androidChoice(goOn) {
  var full = $("#ConnectFullBtn").text(String(params.connectFull || "")).css("display", "block");
  var reg = $("#ConnectRegBtn").text(String(params.connectReg || "")).css("display", "block");
  var rotate = $("#ConnectRotate").text(String(params.connectRotate || ""));
  rotate.css("font-size", "calc(3 * " + (fontSizeSetting() || "14px") + ")");
  // Upright, the table is drawn across the screen's width with its controls
  // below it; the hint is only for a screen too short for that.
  var hint = function () {
    rotate.css("display", window.innerHeight > window.innerWidth && !openTableFitsUpright() ? "block" : "none");
  };
  hint();
  $(window).on("resize.rotate orientationchange.rotate", hint);
  var started = false;
  var go = function (fs) {
    if (started) return;
    started = true;
    if (fs) fullScreenEnter();
    full.css("display", "none");
    reg.css("display", "none");
    rotate.css("display", "none");
    $(window).off(".rotate");
    goOn();
  };
  full.on("click", function () { go(true); });
  reg.on("click", function () { go(false); });
}

// ---- hooks ------------------------------------------------------------------------

draw.startUp = shellStartUp;
var shellHookDefaults = {};
for (var shk in draw) shellHookDefaults[shk] = draw[shk];

draw.connectScreen = function (text) {
  $("#Connecting").css("display", "block").find(".connect-text").text(String(text || ""));
};
draw.connectFailed = function () {
  $("#client_div").css("background-image", "none");
  dialogDebugLog();
};
draw.debugOpen = function () { dialogDebugLog(); };

var retryWin = null;
draw.retryShow = function (onCancel) {
  var el = $("#templates .message").first().clone().data("clone", true);
  el.find(".msg-text").text(tr("ConnectRetry"));
  el.find(".btn-ok").text(tr("DialogCancel"));
  retryWin = winOpen(el, {title: tr("ConnectTitle"), parent: lobbyParent(), modal: !!lobbyParent(), w: 300, h: 150,
                          close: false});
  el.find(".btn-ok").on("click", function () { var w = retryWin; retryWin = null; winClose(w, true); onCancel(); });
};
draw.retryHide = function () { if (retryWin) { var w = retryWin; retryWin = null; winClose(w, true); } };
draw.beep = function () { soundPlay("beep"); };
draw.loginDialog = function (name, password) { dialogLogin(name, password); };
// A login typed in the dialog that fails opens the dialog again with the
// name, so only the password is typed anew.
draw.loginError = function (text) {
  var again = client.login.fromDialog ? dialogLogin(client.login.name, "") : null;
  client.login.fromDialog = false;
  messageBox(String(text || ""), tr("DialogMessage"), again);
};

// A message box in the lobby, or on the connecting screen before it exists;
// a table's messages are the table view's (it replaces this hook and calls
// shellMessage for the others).
function shellMessage(title, text, where) {
  if (where === "connect" || !lobbyWin || wins.indexOf(lobbyWin) < 0) {
    draw.connectScreen(text);
    return null;
  }
  return messageBox(String(text || ""), title || tr("DialogMessage"), lobbyParent());
}
draw.message = function (title, text, where) {
  if (where && typeof where === "object" && typeof tableMessage === "function") { tableMessage(title, text, where); return null; }
  return shellMessage(title, text, where && typeof where === "object" ? "lobby" : where);
};

// A lobby message about a tournament (its registration place) has served
// once the tournament seats the player: the box closes when a table of that
// tournament ("<tournament> - Table <n>") opens, rather than staying over the
// lobby behind the table, or over the table on a phone, until after the end.
var tourneyMessageWins = {};
function tourneyMessageKeep(tourney, win) {
  if (!win) return;
  (tourneyMessageWins[tourney] = tourneyMessageWins[tourney] || []).push(win);
}
function tourneyMessagesClose(tableId) {
  Object.keys(tourneyMessageWins).forEach(function (tourney) {
    if (tableId.indexOf(tourney + " - Table ") !== 0) return;
    tourneyMessageWins[tourney].forEach(function (win) { if (wins.indexOf(win) >= 0) winClose(win); });
    delete tourneyMessageWins[tourney];
  });
}
draw.confirm = function (text, onYes) { confirmBox(String(text || ""), tr("DialogConfirm"), null, onYes); };
draw.alert = function (text) {
  $("#Connecting").css("display", "block").find(".connect-text").text(String(text || ""));
  try { window.alert(String(text || "")); } catch (e) { /* no alerts in this browser */ }
};
draw.askPassword = function (type, table, name, done) { dialogPassword(type, table, name, done); };

// Quitting: all windows closed, the lobby removed.
draw.lobbyRemove = function () {
  // a message the server sent with its disconnect stays readable on the start screen
  var last = $("#client_shell > .message .msg-text").last().text();
  winCloseAll();
  if (last) draw.connectScreen(last);
  $("#Lobby").css("display", "none");
  lobbyWin = null;
};
draw.quitDone = function () {
  $("#Connecting").css("display", "block");
  if (fullScreenActive()) {
    $("#FullScreenExitBtn").text(tr("LobbyButtonExitFS")).css("display", "block").off("click").on("click", function () {
      fullScreenExit();
      $(this).css("display", "none");
    });
  }
  if (params.logoutLink && /^https?:\/\//i.test(String(params.logoutLink))) window.location.href = String(params.logoutLink);
};

draw.Session = function (m) {
  soundsBuild(m.AudioCrc);
  lobbyCreate();
};

draw.Language = function () {
  applyFont();
  captionsApply(document.getElementById("client_shell"));
  if (lobbyEl) { lobbyRetitle(); lobbyCaptions(); lobbyMenusShow(); }
};

draw.Login = function (m) {
  if (m.Status !== "Ok") return;
  lobbyRetitle();
  loginsRedrawAll();
  lobbyRowsRebuild();
  var name = playerName();
  if (name) localSet("PlayerName", name);
};

draw.Logins = function (m, added) { loginsApply(m, Array.isArray(added) && added.length > 0); };
draw.LobbyChat = function (m) { lobbyChatApply(m); };
draw.RingGameLobby = function (m) { ringApply(m); };
draw.TournamentLobby = function (m) { tourneyApply(m); };
draw.PlayerInfo = function (m) { playerInfoApply(m); };
draw.Waiting = function (m) { waitingApply(m); };
draw.TablesSitting = function () { tablesMarked(); };
draw.TablesWaiting = function () { tablesMarked(); };
draw.Balance = function (m) { balanceShow(m); };
draw.Transactions = function (m) { transactionsShow(m); };
draw.Transfer = function (m) { transferConfirm(m); };
draw.ValidateAccount = function () { accountValidated(); };
draw.News = function (m) { textWindow("News", m.Text, "NewsNone"); };
draw.FAQ = function (m) { textWindow("FAQ", m.Text, "FAQNone"); };
draw.PlayerNotes = function (m) { notesApply(m); };
draw.PlayerSettings = function (m) {
  psetApply(m.Settings);
  gridSortsApply();
  lobbyRowsRebuild();
  loginsRedrawAll();
};
draw.Permissions = function (m) {
  if (shell.showPerms) {
    shell.showPerms = false;
    messageBox(String(m.Perms || "") || tr("MessageNoPerm"), tr("LobbyMenuAccountPerm"));
  }
};
draw.TableSelect = function (m) { tableSelectShow(m); };
draw.RegisterRequest = function (m) { registerConfirm(m); };

// TableInfo with Target "Lobby" is the lobby's; the table view chains the rest.
var shellTableInfoNext = draw.TableInfo;
draw.TableInfo = function (m, t) {
  if (t === undefined) {
    textWindow("Info", tableInfoHtml(m), null, lobbyInfoTitle(m));
    return;
  }
  shellTableInfoNext(m, t);
};

// A tournament's information (the server names its first table) is titled
// as the lobby button that asked for it, with the tournament's name.
function lobbyInfoTitle(m) {
  var name = str(m.Table);
  if (str(m.Type) !== "T") return tr("InfoTitle") + (name ? " - " + name : "");
  var id = name.replace(/ - Table \d+$/, "");
  var row = lobbyRows.tourney[id];
  return tr(row && truthy(row.SnG) && sngTabOn ? "LobbyButtonSnGInfo" : "LobbyButtonTrnyInfo") + " - " + id;
}

// The game's Description is the site's markup; every line "label|value" is
// text.
function tableInfoHtml(m) {
  var out = m.Desc ? '<p class="info-desc">' + String(m.Desc) + "</p>" : "";
  (Array.isArray(m.Line) ? m.Line : []).forEach(function (l) {
    var s = String(l);
    var at = s.indexOf("|");
    out += at < 0 ? "<p>" + esc(s) + "</p>"
                  : '<p><span class="info-label">' + esc(s.substring(0, at)) + "</span> " + esc(s.substring(at + 1)) + "</p>";
  });
  return out;
}

// Hooks replaced above draw only once the shell has started; until then (no
// markup) the protocol layer's defaults stay in force.
(function () {
  Object.keys(draw).forEach(function (k) {
    var mine = draw[k];
    var before = shellHookDefaults[k];
    if (k === "startUp" || mine === before) return;
    draw[k] = function () { return (shell.ready ? mine : before).apply(null, arguments); };
  });
})();

// For the browser tests (which set pokerTestHooks before the page loads): the
// shell's entry points.
if (typeof window !== "undefined" && window.pokerTestHooks === true) {
  window.pokerShell = {
    shell: shell, grids: grids, wins: wins, settings: function () { return playerSettings; },
    soundPlayed: soundPlayed, open: {
      login: dialogLogin, account: dialogAccount, suspend: dialogSuspend, arrange: dialogArrange,
      balance: balanceShow, cardDeck: function () { dialogTableSettings(); return dialogCardDeck(winById("TableSettings")); },
      transfer: dialogTransfer, contact: dialogContact, debugLog: dialogDebugLog, display: dialogDisplay,
      faq: function (t) { return textWindow("FAQ", t, "FAQNone"); }, news: function (t) { return textWindow("News", t, "NewsNone"); },
      info: function (m) { return draw.TableInfo(m); }, language: dialogLanguage, notes: dialogNotes,
      noteEdit: dialogNoteEdit, colorLabels: function () { return dialogColorLabels(dialogNotes()); },
      password: function (done) { return dialogPassword("R", "Table 1", "Table 1", done || function () {}); },
      playerSearch: dialogPlayerSearch, playerInfo: playerInfoShow, popoutChat: dialogPopoutChat,
      preFlop: function () { dialogTableSettings(); return dialogQuickBets(winById("TableSettings"), true); },
      postFlop: function () { dialogTableSettings(); return dialogQuickBets(winById("TableSettings"), false); },
      filter: dialogFilter, players: playersOpen, sound: dialogSound, startCode: dialogStartCode,
      tableSelect: tableSelectShow, tableSettings: dialogTableSettings, register: registerConfirm,
      transactions: dialogTransactions, about: dialogAbout, message: messageBox, confirm: confirmBox
    },
    closeAll: function () { wins.slice().forEach(function (w) { if (w !== lobbyWin) winClose(w, true); }); },
    // draws at once what the table hooks marked for the next frame
    paint: paintRun,
    tab: lobbyTabSelect, arrange: arrangeWindows, layoutRebuild: layoutRebuild, openTablesAdd: openTablesAdd,
    openWindow: function (el, o) { return winOpen($(el), o); }
  };
}

// The grids' sort orders as the player's settings give them.
function gridSortsApply() {
  for (var k in grids) {
    var g = grids[k];
    if (!g || !g.opts.sortName) continue;
    var c = parseInt(pget(g.opts.sortName + "SortColumn"), 10);
    var col = c >= 0 && c < g.cols.length ? c : 0;
    var asc = pget(g.opts.sortName + "SortAscend") !== "No";
    if (col !== g.sortCol || asc !== g.sortAsc) g.sortBy(col, asc, false);
  }
}
