// Grid settings of the three big lists: every field in the grid's order with
// Column, Show and Width (the current pixel width, 125 for a hidden column);
// Move Up, Move Down and Toggle Show change the list, Reset All sends the
// grid's command with no fields (the server's default columns come back),
// OK sends one "column|Show|width" per row. The server answers with the grid
// message, which rebuilds the columns.

var gridConfigKinds = {
  ringGames: { command: "RingGamesGrid", title: "Ring Games Grid Configuration" },
  tournaments: { command: "TournamentsGrid", title: "Tournaments Grid Configuration" },
  accounts: { command: "AccountsGrid", title: "Accounts Grid Configuration" }
};
var gridHiddenWidth = 125;

// store: fields and show (the server's grid message); pixels: the shown
// columns' current pixel widths by field.
function gridConfigRows(store, pixels) {
  return store.fields.map(function (f, i) {
    var shown = !store.show.length || !!store.show[i];
    var w = shown ? pixels[f] !== undefined ? pixels[f] : store.widths[i] || gridHiddenWidth : gridHiddenWidth;
    return { Column: f, Show: shown ? "Yes" : "No", Width: String(Math.round(w)) };
  });
}

function gridConfigFields(rows) { return rows.map(function (r) { return r.Column + "|" + r.Show + "|" + r.Width; }); }

// Moves row i one place up (-1) or down (1); returns its new index.
function gridConfigMove(rows, i, dir) {
  var j = i + dir;
  if (i < 0 || j < 0 || j >= rows.length) return i;
  var t = rows[i];
  rows[i] = rows[j];
  rows[j] = t;
  return j;
}

var gridConfigView = null;

show.gridConfig = function (storeName) {
  var kind = gridConfigKinds[storeName];
  if (!kind) return;
  var d = dialogOpen("GridConfig", { title: kind.title });
  var rows = gridConfigRows(state.data[storeName], views[storeName].pixelWidths());
  if (!gridConfigView) {
    var model = makeGridModel({ columns: [{ field: "Column", caption: "Column", width: 200 }, { field: "Show", caption: "Show", width: 70 },
      { field: "Width", caption: "Width", width: 70, right: true }], sortable: false });
    gridConfigView = makeGridView(d.find(".gridconfig-grid")[0], model, {});
  }
  var model = gridConfigView.model;
  function selected() { return model.rows.indexOf(model.selected()[0]); }
  function draw(sel) {
    rows.forEach(function (r, i) { r._sel = i === sel; });
    model.setRows(rows);
    model.current = sel;
    gridConfigView.draw(true);
  }
  function moveBy(dir) { var i = selected(); if (i >= 0) draw(gridConfigMove(rows, i, dir)); }
  d.find(".gc-up").off().on("click", function () { moveBy(-1); });
  d.find(".gc-down").off().on("click", function () { moveBy(1); });
  d.find(".gc-toggle").off().on("click", function () {
    var i = selected();
    if (i < 0) return;
    rows[i] = Object.assign({}, rows[i], { Show: rows[i].Show === "Yes" ? "No" : "Yes" });
    draw(i);
  });
  d.find(".gc-reset").off().on("click", function () { dialogClose("GridConfig"); cmd[kind.command]({ Fields: [] }); });
  d.find(".gc-ok").off().on("click", function () { dialogClose("GridConfig"); cmd[kind.command]({ Fields: gridConfigFields(rows) }); });
  d.find(".gc-cancel").off().on("click", function () { dialogClose("GridConfig"); });
  draw(-1);
};
