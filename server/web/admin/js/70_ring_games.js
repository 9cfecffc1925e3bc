// The Ring Games tab, and the part of it the Tournaments tab shares: the
// nine buttons with their selection checks, the action menu and the board
// of one table. Names from the server are text everywhere.

// The game tabs differ in their names, their commands and a few extras.
var gameKinds = {
  Ring: { view: "ringGames", noun: "ring game", prefix: "RingGames", importType: "RingImport", exportType: "RingExport",
    offline: "Poker server is offline", board: "RingBoard", boardState: boards.ring,
    actions: [["Put online", "Online"], ["Take offline (now)", "OfflineNow"], ["Take offline (after hand)", "OfflineAfter"],
      ["Start", "Start"], ["Pause (now)", "PauseNow"], ["Pause (after hand)", "PauseAfter"], ["Resume", "Resume"]] },
  Trny: { view: "tournaments", noun: "tournament", prefix: "Tournaments", importType: "TourneyImport", exportType: "TourneyExport",
    offline: "Poker server is offline", board: "TourneyBoard", boardState: boards.tourney,
    actions: [["Put online", "Online"], ["Take offline (now)", "OfflineNow"], ["Take offline (after game)", "OfflineAfter"],
      ["Start", "Start"], ["Pause (now)", "PauseNow"], ["Pause (after hand)", "PauseAfter"], ["Resume", "Resume"]] }
};

// The names of the selected rows of a big grid ("Name" or "Player").
function selectedNames(viewName, field) {
  var v = views[viewName];
  return v ? v.model.selected().map(function (r) { return String(r[field]); }) : [];
}

// The selection check: exactly one (one: true) or at least one; the text is
// shown and null returned when it fails.
function selectionCheck(names, noun, one) {
  if (!names.length) { messageShow(esc("No " + noun + " selected")); return null; }
  if (one && names.length > 1) { messageShow(esc("More than one " + noun + " selected")); return null; }
  return names;
}

// The file browser is opened through one function; ctx is what its
// follow-up needs.
function fileBrowse(title, type, ctx) {
  if (typeof browseOpen === "function") { browseOpen(title, type, "", ctx); return; }
  cmd.SystemBrowseStart({ Title: title, Type: type, Path: "" });
}

// A one-line or multi-line question; ok(text) runs for a non-blank answer
// (or any answer with allowBlank). Enter in the one line answers as OK.
function askText(id, title, prompt, value, multi, ok, allowBlank) {
  var html = "<p>" + esc(prompt) + "</p>" + (multi ? '<textarea class="ask-text" rows="4" cols="50"></textarea>'
    : '<input type="text" class="ask-text" size="40">');
  messageBox({ id: id, title: title, html: html,
    buttons: [{ caption: "OK", enter: true, click: function (b) {
      var text = String($("#" + b + " .ask-text").val());
      if (text.trim() === "" && !allowBlank) return;
      dialogClose(b);
      ok(text);
    } }, { caption: "Cancel" }] });
  $("#" + id + " .ask-text").val(value || "").trigger("focus");
}

function gameTabWire(tab) {
  var k = gameKinds[tab], t = tool[tab], noun = k.noun;
  var names = function () { return selectedNames(k.view, "Name"); };
  t.View = function () {
    var n = selectionCheck(names(), noun, true);
    if (n) boardOpen(tab, n[0]);
  };
  t.Add = function () { cmd[k.prefix + "EditRequest"]({ Action: "Add" }); };
  t.Clone = function () {
    var n = selectionCheck(names(), noun, true);
    if (n) cmd[k.prefix + "EditRequest"]({ Action: "Clone", Table: n[0] });
  };
  t.Edit = function () {
    var n = selectionCheck(names(), noun, false);
    if (n) cmd[k.prefix + "EditRequest"]({ Action: "Edit", Tables: n });
  };
  t.Delete = function () {
    var n = selectionCheck(names(), noun, false);
    if (!n) return;
    var q = n.length === 1 ? "Delete " + n[0] + "?" : "Delete " + n.length + " selected " + noun + "s?";
    messageConfirm(esc(q), n, function (yes) { if (yes) cmd[k.prefix + "Delete"]({ Tables: n }); });
  };
  t.Import = function () { fileBrowse("Import", k.importType, {}); };
  t.Export = function () {
    var n = selectionCheck(names(), noun, false);
    if (n) fileBrowse("Export", k.exportType, { tables: n });
  };
  t.Message = function () {
    var n = selectionCheck(names(), noun, false);
    if (n) askText("GameMessage", "Message", "Chat message to send to the selected tables:", "", true,
      function (text) { cmd[k.prefix + "Message"]({ Message: text, Tables: n }); });
  };
  t.Action = function () {
    var n = selectionCheck(names(), noun, false);
    if (n) actionMenu(tab, n);
  };
}

// The "Action Menu": the seven actions, and the tournaments' registrations.
function actionMenu(tab, tables) {
  var k = gameKinds[tab];
  var id = tab === "Ring" ? "RingAction" : "TourneyAction";
  var items = k.actions.map(function (a) {
    return { caption: a[0], run: function () {
      if (!state.serverStatus.running) { messageShow(esc(k.offline)); return; }
      cmd[k.prefix + "Action"]({ Action: a[1], Tables: tables });
    } };
  });
  if (tab === "Trny") {
    items.push({ caption: "Save registrations", run: function () { fileBrowse("Save registrations", "TourneySaveRegs", { tables: tables }); } });
    items.push({ caption: "Load registrations", run: function () { fileBrowse("Load registrations", "TourneyLoadRegs", {}); } });
  }
  menuBox(id, "Action Menu", items);
}

// A menu dialog: one button per item, then Cancel; a choice closes it first.
function menuBox(id, title, items) {
  messageBox({ id: id, title: title, html: '<section class="menu"></section>', buttons: [{ caption: "Cancel" }] });
  var box = $("#" + id).addClass("menubox").find(".menu");
  items.forEach(function (it) {
    if (it.header !== undefined) { $('<p class="menu-head"></p>').text(it.header).appendTo(box); return; }
    $('<button type="button"></button>').text(it.caption).appendTo(box)
      .on("click", function () { dialogClose(id); it.run(); });
  });
  dialogPlace($("#" + id)[0]);
}

// ---- the boards ------------------------------------------------------------------

// A small unsorted grid inside a board; the waiting list of a tournament
// selects several rows (each click toggles one).
function boardGrid(box, columns, multi) {
  var model = makeGridModel({ columns: columns, sortable: false });
  if (multi) model.mode = "Toggle";
  return makeGridView(box, model, {});
}

// Rows replaced by a push keep the selection of the names they had.
function boardRows(view, rows) {
  var chosen = {};
  view.model.rows.forEach(function (r) { if (r._sel) chosen[keyOf(r.Player)] = true; });
  rows.forEach(function (r) { r._sel = !!chosen[keyOf(r.Player)]; });
  view.model.setRows(rows);
  view.draw(true);
}

var boardViews = {};

function boardOpen(tab, table) {
  var k = gameKinds[tab], b = k.boardState, id = k.board;
  b.table = table;
  b.showing = true;
  b.playing = null;
  b.waiting = null;
  dialogOpen(id, { title: table, onClose: function () { boardExit(tab); } });
  var v = boardViews[tab] || (boardViews[tab] = boardBuild(tab));
  boardRows(v.players, []);
  boardRows(v.waiting, []);
  cmd[k.prefix + "View"]({ Table: table, Action: "Open" });
}

function boardExit(tab) {
  var k = gameKinds[tab], b = k.boardState;
  if (b.showing) cmd[k.prefix + "View"]({ Table: b.table, Action: "Close" });
  b.showing = false;
  dialogClose(k.board);
}

function boardBuild(tab) {
  var d = $("#" + gameKinds[tab].board);
  var playerCols = tab === "Ring"
    ? [{ field: "Player", caption: "Player", width: 150 }, { field: "Chips", caption: "Chips", width: 90, right: true },
      { field: "Net", caption: "Net", width: 90, right: true }]
    : [{ field: "Shown", caption: "Player", width: 130 }, { field: "Table", caption: "Table", width: 50, right: true },
      { field: "Chips", caption: "Chips", width: 110, right: true }, { field: "Rank", caption: "Rank", width: 50, right: true }];
  var v = { players: boardGrid(d.find(".board-players")[0], playerCols, false),
    waiting: boardGrid(d.find(".board-waiting")[0], [{ field: "Player", caption: "Waiting", width: 150 }], tab === "Trny") };
  d.find("[data-board]").on("click", function () { boardButton(tab, $(this).attr("data-board")); });
  return v;
}

function boardButton(tab, what) {
  var b = gameKinds[tab].boardState, v = boardViews[tab], table = b.table;
  if (what === "Exit") { boardExit(tab); return; }
  if (what === "EjectSeated" || what === "EjectWaiting") {
    var seated = what === "EjectSeated", r = (seated ? v.players : v.waiting).model.selected()[0];
    if (!r) return;
    var q = "Eject " + r.Player + " from " + table + (seated ? "?" : " waiting list?");
    messageConfirm(esc(q), null, function (yes) {
      if (yes) cmd[seated ? "RingGamesUnseat" : "RingGamesUnregister"]({ Table: table, Player: r.Player });
    });
    return;
  }
  if (what === "NoShows") {
    messageConfirm(esc("Remove no-show players (marked by *) from the tournament? Removed players will have their buy-in refunded and removed from the prize pool."),
      null, function (yes) { if (yes) cmd.TournamentsRemoveNoShows({ Table: table }); });
    return;
  }
  if (what === "Unregister") {
    var players = v.waiting.model.selected().map(function (x) { return x.Player; });
    if (!players.length) { messageShow(esc("No players selected in waiting list")); return; }
    var who = players.length === 1 ? players[0] : players.length + " players";
    messageConfirm(esc("Unregster " + who + " from " + table + " waiting list?"), null, function (yes) {
      if (yes) cmd.TournamentsUnregister({ Table: table, Players: players });
    });
  }
}

// The board's rows from the pushes (parallel arrays up to Count).
function ringPlayingRows(m) {
  var n = parallelCount(m, ["Players", "Chips", "Nets"]), rows = [];
  for (var i = 0; i < n; i++) rows.push({ Player: String(m.Players[i]), Chips: String(m.Chips[i]), Net: String(m.Nets[i]) });
  return rows;
}

function tourneyPlayingRows(m) {
  var n = parallelCount(m, ["Players", "Tables", "Chips", "Ranks"]), rows = [], ns = arr(m.NoShows);
  for (var i = 0; i < n; i++) {
    var p = String(m.Players[i]);
    rows.push({ Player: p, Shown: p + (isYes(ns[i]) ? " *" : ""), Table: String(m.Tables[i]), Chips: String(m.Chips[i]),
      Rank: String(m.Ranks[i]) });
  }
  return rows;
}

function waitingRows(m) {
  var n = parallelCount(m, ["Players"]), rows = [];
  for (var i = 0; i < n; i++) rows.push({ Player: String(m.Players[i]) });
  return rows;
}

// A push the board took (its handler stored it) redraws that list only.
function boardShow(tab, part, rowsOf) {
  return function (m) {
    var b = gameKinds[tab].boardState;
    if (b[part] !== m || !boardViews[tab]) return;
    boardRows(boardViews[tab][part === "playing" ? "players" : "waiting"], rowsOf(m));
  };
}

show.RingGamesPlaying = boardShow("Ring", "playing", ringPlayingRows);
show.RingGamesWaiting = boardShow("Ring", "waiting", waitingRows);
show.TournamentsPlaying = boardShow("Trny", "playing", tourneyPlayingRows);
show.TournamentsWaiting = boardShow("Trny", "waiting", waitingRows);

gameTabWire("Ring");
