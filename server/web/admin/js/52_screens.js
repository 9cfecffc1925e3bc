// The grids of the tabs, drawn from the row stores: the three big lists, the
// connection lists, the two logs and the settings grid.

var views = {};

// A log line: time "|" description (errors), time "|" type "|" description
// (events). The rest after the first one or two "|" is the description, so a
// text holding "|" is not cut.
function splitLogLine(line, events) {
  var s = String(line), a = s.indexOf("|");
  if (a < 0) return events ? { Time: "", Type: "", Description: s } : { Time: "", Description: s };
  var time = s.substring(0, a), rest = s.substring(a + 1);
  if (!events) return { Time: time, Description: rest };
  var b = rest.indexOf("|");
  return b < 0 ? { Time: time, Type: "", Description: rest } : { Time: time, Type: rest.substring(0, b), Description: rest.substring(b + 1) };
}

// The shown columns of a big grid: "Custom" + n is headed "C" + n + ":" + its
// caption when that caption is not empty.
function gridColumns(store) {
  var cols = [];
  for (var i = 0; i < store.fields.length; i++) {
    if (store.show.length && !store.show[i]) continue;
    var f = store.fields[i], caption = f, cm = /^Custom(\d+)$/.exec(f);
    if (cm && store.custom[toInt(cm[1]) - 1]) caption = "C" + cm[1] + ":" + store.custom[toInt(cm[1]) - 1];
    cols.push({ field: f, caption: caption, num: !!store.numbers[i], right: !!store.numbers[i], width: store.widths[i] || 100 });
  }
  return cols;
}

function bigGrid(storeName, boxId, keyField, onDouble) {
  var store = state.data[storeName];
  var box = $("#" + boxId);
  var bar = $('<div class="selbar-box"></div>').appendTo(box);
  var gridBox = $('<div class="grid-box"></div>').appendTo(box);
  var model = makeGridModel({ sortField: keyField, sortTie: keyField });
  var view = makeGridView(gridBox[0], model, { scrollWidth: true, onDouble: onDouble });
  selectionBar(bar[0], view, function () { if (show.gridConfig) show.gridConfig(storeName); });
  store.onChange = function (what, row, old) {
    if (what === "init") {
      model.columns = gridColumns(store);
      model.sortField = keyField; model.sortAscend = true; model.sortNum = false;
      model.setRows(store.all());
      view.draw(true);
      return;
    }
    if (what === "grid") {
      var keep = model.sortField;
      model.columns = gridColumns(store);
      var still = model.columns.filter(function (c) { return c.field === keep; })[0];
      if (!still) { model.sortField = keyField; model.sortAscend = true; model.sortNum = false; model.resort(); }
      view.draw(true);
      return;
    }
    if (what === "pause") model.pause(true);
    else if (what === "resume") model.pause(false);
    else if (what === "add") model.add(row);
    else if (what === "del") model.remove(row);
    else if (what === "ref") model.replace(old, row);
    view.redraw();
  };
  return view;
}

// The connection columns that hold a date and time.
var connDateColumns = ["Connect", "Login", "LastAct"];

// Message, Terminate and Blacklist act on every selected connection: the
// grids select as the other multi-select grids do.
function connGrid(storeName, boxId) {
  var store = state.data[storeName];
  var box = $("#" + boxId);
  var bar = $('<div class="selbar-box"></div>').appendTo(box);
  var gridBox = $('<div class="grid-box"></div>').appendTo(box);
  var model = makeGridModel({ sortTie: "SessionID" });
  var view = makeGridView(gridBox[0], model, { scrollWidth: true });
  selectionBar(bar[0], view);
  store.onChange = function (what, row, old) {
    if (what === "init") {
      model.columns = store.headers.map(function (h, i) {
        return { field: h, caption: h, num: !!store.numbers[i], right: !!store.numbers[i], width: 125,
          fit: connDateColumns.indexOf(h) >= 0 ? gridDateFit : "" };
      });
      model.sortField = store.headers[0] || ""; model.sortNum = !!store.numbers[0]; model.sortAscend = true;
      model.setRows(Array.from(store.rows.values()));
      view.draw(true);
    } else {
      if (what === "add") model.add(row);
      else if (what === "del") model.remove(row);
      else if (what === "ref") model.replace(old, row);
      view.redraw();
    }
    connCaptions();
  };
  return view;
}

function connCaptions() {
  setText($('#ConnSubTabs [data-sub="Players"]'), "Players: " + state.data.connections.count());
  setText($('#ConnSubTabs [data-sub="Admins"]'), "Admins: " + state.data.adminConnections.count());
}

function logGrid(storeName, boxId, title, events) {
  var store = state.data[storeName];
  var box = $("#" + boxId);
  var head = $('<p class="log-head"><b class="log-title"></b> <label><input type="checkbox" class="log-pause"> pause updates</label> <button type="button" class="log-clear">Clear Log</button></p>').appendTo(box);
  var gridBox = $('<div class="grid-box"></div>').appendTo(box);
  var time = { field: "Time", caption: "Time", width: 150, fit: gridDateFit };
  var cols = events ? [time, { field: "Type", caption: "Type", width: 90 }, { field: "Description", caption: "Description", width: 700 }]
    : [time, { field: "Description", caption: "Description", width: 790 }];
  var model = makeGridModel({ columns: cols, sortable: false });
  var view = makeGridView(gridBox[0], model, {});
  var paused = false;
  function titleDraw() { setText(head.find(".log-title"), title + store.count()); }
  function rebuild() { model.setRows(store.lines.map(function (l) { return splitLogLine(l, events); })); view.draw(true); view.scrollToEnd(); view.draw(false); titleDraw(); }
  // New lines wait for the next frame and join the grid together, the
  // oldest dropped in one step to the store's count (the store holds the
  // newest lines). A page whose frames stop (a hidden browser tab) joins
  // them every 1,000 lines.
  var waiting = [];
  function join() {
    if (!waiting.length) return;
    var rows = model.rows;
    for (var i = 0; i < waiting.length; i++) rows.push(waiting[i]);
    waiting = [];
    var over = rows.length - store.count();
    if (over > 0) rows.splice(0, over);
    model.version++;
  }
  store.onChange = function (what, line) {
    if (what === "init") { waiting = []; rebuild(); return; }
    waiting.push(splitLogLine(line, events));
    if (waiting.length >= 1000) join();
    frameSoon();
  };
  // A flood of lines draws the title and the rows once per animation frame.
  var framePending = false;
  function frameSoon() {
    if (framePending) return;
    framePending = true;
    (window.requestAnimationFrame || function (f) { setTimeout(f, 16); })(function () {
      framePending = false;
      join();
      titleDraw();
      toEnd();
    });
  }
  // Unless paused: the waiting lines joined and the grid at its newest line.
  function toEnd() {
    if (paused) return;
    join();
    view.draw(false);
    view.scrollToEnd();
    view.draw(false);
  }
  head.find(".log-pause").on("change", function () { paused = this.checked; toEnd(); });
  head.find(".log-clear").on("click", function () { store.clear(); });
  // A hidden grid has no box to scroll (the lines of the login and those
  // that came while another tab showed did not move it): shown, it goes to
  // the newest line unless paused.
  view.shown = toEnd;
  return view;
}

// ---- the settings grid ---------------------------------------------------------------

var settingsNoOnline = "This property cannot be changed while the game server is online.";
var settingsManagerOnly = "This property can only be changed in the Service Manager program.";

function settingsRowsFrom(store, running) {
  var out = [], first = true;
  store.rows.forEach(function (r) {
    if (r.Key === "") {
      if (!first) out.push({ Property: "", Value: "", _blank: true });
      out.push({ Property: r.Desc, Value: "", _bold: true, _header: true });
    } else {
      var noRead = r.Rights === "No";
      var red = noRead || r.SMEdit === "No" || (running && r.LiveEdit === "No");
      out.push({ Property: r.Desc, Value: noRead ? "(not authorized)" : r.Value, _color: red ? "red" : "", _setting: r, _indent: true });
    }
    first = false;
  });
  return out;
}

function settingsHelpHtml(r, running) {
  if (!r || !r._setting) return "";
  var s = r._setting;
  var html = "<b>" + esc(s.Desc) + "</b>" + esc(" (API: " + s.Key + ") - " + s.Help);
  if (s.SMEdit === "No") html += ' <span class="red">' + esc(settingsManagerOnly) + "</span>";
  else if (running && s.LiveEdit === "No") html += ' <span class="red">' + esc(settingsNoOnline) + "</span>";
  return html;
}

function settingsGrid() {
  var store = state.data.settings;
  var box = $("#SystemContent");
  var gridBox = $('<div class="grid-box settings"></div>').appendTo(box);
  var help = $('<div class="help-line" id="SettingsHelp"></div>').appendTo(box);
  var model = makeGridModel({ columns: [{ field: "Property", caption: "Property", width: 300 }, { field: "Value", caption: "Value", width: 600 }], sortable: false });
  var view = makeGridView(gridBox[0], model, {
    rowClass: function (r) { return r._indent ? "indent" : ""; },
    onSelect: function (r) { help.html(settingsHelpHtml(r, state.serverStatus.running)); },
    onDouble: function (r) { settingsEdit(r); }
  });
  function rebuild() {
    var sel = model.selected()[0];
    var key = sel && sel._setting ? sel._setting.Key : null;
    model.setRows(settingsRowsFrom(store, state.serverStatus.running));
    if (key !== null) model.rows.forEach(function (r) { if (r._setting && r._setting.Key === key) r._sel = true; });
    view.draw(true);
  }
  store.onChange = function (what, row) {
    if (what !== "ref") { rebuild(); return; }
    model.rows.slice().forEach(function (r) {
      if (r._setting === row) model.replace(r, Object.assign({}, r, { Value: row.Rights === "No" ? "(not authorized)" : row.Value }));
    });
    view.redraw();
  };
  show.runningChanged = function () { rebuild(); };
  views.settings = view;
  return view;
}

function settingsEdit(r) {
  if (!r || !r._setting) { messageShow("No property selected for edit"); return; }
  cmd.SystemEditRequest({ Key: r._setting.Key });
}

// ---- wiring ----------------------------------------------------------------------------

function screensBuild() {
  views.ringGames = bigGrid("ringGames", "RingContent", "Name", function (r) { cmd.RingGamesEditRequest({ Action: "Edit", Tables: [r.Name] }); });
  views.tournaments = bigGrid("tournaments", "TrnyContent", "Name", function (r) { cmd.TournamentsEditRequest({ Action: "Edit", Tables: [r.Name] }); });
  views.accounts = bigGrid("accounts", "AcctContent", "Player", function (r) { cmd.AccountsEditRequest({ Action: "Edit", Accounts: [r.Player] }); });
  views.connections = connGrid("connections", "ConnPlayersContent");
  views.adminConnections = connGrid("adminConnections", "ConnAdminsContent");
  $('<div class="log-half top" id="ErrorLogBox"></div><div class="log-half bottom" id="EventLogBox"></div>').appendTo("#LogsContent");
  views.errorLog = logGrid("errorLog", "ErrorLogBox", "Error Log: ", false);
  views.eventLog = logGrid("eventLog", "EventLogBox", "Event Log: ", true);
  settingsGrid();
  tool.System.Edit = function () { settingsEdit(views.settings.model.selected()[0]); };
  tool.System.Start = function () { state.statusPending = "Starting..."; statusDraw(); cmd.ServerStart(); };
  tool.System.Stop = function () { state.statusPending = "Stopping..."; statusDraw(); cmd.ServerStop(); };
  tool.System.Admin = function () { cmd.AdminRightsProfiles(); };
  tool.System.Client = function () { window.open(location.protocol + "//" + location.host + "/"); };
}

// A tab shown after its grid changed draws itself anew (hidden grids have no size).
show.tabSelected = function (id) {
  var map = { System: ["settings"], Ring: ["ringGames"], Trny: ["tournaments"], Acct: ["accounts"],
    Conn: ["connections", "adminConnections"], Logs: ["errorLog", "eventLog"] };
  (map[id] || []).forEach(function (n) {
    if (!views[n]) return;
    views[n].draw(true);
    if (views[n].shown) views[n].shown();
  });
};
show.relayout = function () { show.tabSelected(currentTab); };
