// The grid: a sorted row model (pure) and a view that draws only the rows in
// view, from a pool of row elements.
//
// Model. Sort keys are computed once per row and kept until the row changes
// (a changed row is a new object): numbers as numbers (a non-number is 0),
// texts lower-cased. Ties go by sortTie the same
// way. An added or changed row is placed by binary search; while paused, new
// rows are appended unsorted and nothing is re-sorted until resumed.

var doubleClickMs = 500;
var gridSortStamp = 0;

function sortKeyOf(value, num) {
  if (num) { var n = parseFloat(value); return isNaN(n) ? 0 : n; }
  return String(value === undefined || value === null ? "" : value).toLowerCase();
}

function makeGridModel(o) {
  var m = { columns: o.columns || [], sortField: o.sortField || "", sortNum: !!o.sortNum, sortAscend: true,
    sortTie: o.sortTie || "", tieNum: !!o.tieNum, sortable: o.sortable !== false, rows: [], paused: false,
    mode: "Single", current: -1, lastClick: { row: null, at: -1e9 }, version: 0 };
  // The sort keys of each row (sort column, tie) live on the row (_k), stamped
  // with the sort they belong to (_kv); a changed row is a new object.
  var stamp = ++gridSortStamp;
  function keysOf(row) {
    if (row._kv === stamp) return row._k;
    var k = [m.sortField !== "" ? sortKeyOf(row[m.sortField], m.sortNum) : 0, m.sortTie !== "" ? sortKeyOf(row[m.sortTie], m.tieNum) : 0];
    row._k = k;
    row._kv = stamp;
    return k;
  }
  function cmpKeys(a, b) {
    var d = a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0;
    return m.sortAscend ? d : -d;
  }
  m.compare = function (a, b) { return cmpKeys(keysOf(a), keysOf(b)); };
  // A full sort computes every key once (the sort column may have changed).
  m.resort = function () {
    stamp = ++gridSortStamp;
    var n = m.rows.length, k = new Array(n), idx = new Array(n), i;
    for (i = 0; i < n; i++) { k[i] = keysOf(m.rows[i]); idx[i] = i; }
    if (m.sortField !== "" || m.sortTie !== "") idx.sort(function (x, y) { return cmpKeys(k[x], k[y]) || x - y; });
    var rows = new Array(n);
    for (i = 0; i < n; i++) rows[i] = m.rows[idx[i]];
    m.rows = rows;
    m.version++;
  };
  m.setRows = function (rows) { m.rows = rows.slice(); m.current = -1; m.resort(); };
  // The first index whose row sorts after k (upper) or at or after it.
  function bound(k, upper) {
    var lo = 0, hi = m.rows.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1, d = cmpKeys(keysOf(m.rows[mid]), k);
      if (d < 0 || (upper && d === 0)) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  function indexOf(row) {
    if (!m.paused) {
      var k = keysOf(row);
      for (var i = bound(k, false); i < m.rows.length && cmpKeys(keysOf(m.rows[i]), k) === 0; i++) if (m.rows[i] === row) return i;
    }
    return m.rows.indexOf(row);
  }
  m.add = function (row) {
    m.rows.splice(m.paused ? m.rows.length : bound(keysOf(row), true), 0, row);
    m.version++;
  };
  m.remove = function (row) {
    var i = indexOf(row);
    if (i >= 0) m.rows.splice(i, 1);
    m.version++;
    return i;
  };
  // A changed row whose sort keys did not change keeps its place.
  m.replace = function (oldRow, row) {
    var i = indexOf(oldRow);
    if (i >= 0 && (m.paused || cmpKeys(keysOf(oldRow), keysOf(row)) === 0)) {
      m.rows[i] = row;
      m.version++;
      return;
    }
    if (i >= 0) m.rows.splice(i, 1);
    m.add(row);
  };
  m.pause = function (on) { m.paused = on; if (!on) m.resort(); };
  // A header click: ascending by a new column, reversed for the current one.
  m.sortBy = function (field, num) {
    if (!m.sortable) return;
    if (field === m.sortField) m.sortAscend = !m.sortAscend;
    else { m.sortField = field; m.sortNum = !!num; m.sortAscend = true; }
    m.resort();
  };
  // Selection: "Single", "Toggle", "Range"; returns "double" for a second
  // click on the same row within doubleClickMs.
  m.click = function (index, now) {
    var row = m.rows[index];
    if (!row) return "";
    var dbl = m.lastClick.row === row && now - m.lastClick.at <= doubleClickMs;
    m.lastClick = dbl ? { row: null, at: -1e9 } : { row: row, at: now };
    if (dbl) return "double";
    if (m.mode === "Toggle") row._sel = !row._sel;
    else if (m.mode === "Range" && m.current >= 0) {
      var a = Math.min(m.current, index), b = Math.max(m.current, index);
      for (var i = 0; i < m.rows.length; i++) m.rows[i]._sel = i >= a && i <= b;
    } else {
      for (var j = 0; j < m.rows.length; j++) if (m.rows[j]._sel) m.rows[j]._sel = false;
      row._sel = true;
    }
    m.current = index;
    m.version++;
    return "click";
  };
  m.selectAll = function () { m.rows.forEach(function (r) { r._sel = true; }); m.version++; };
  m.selected = function () { return m.rows.filter(function (r) { return r._sel; }); };
  return m;
}

// ---- the view ------------------------------------------------------------------------

// A grid drawn into `box` (an absolutely positioned div): a header line and a
// scrolling body whose spacer is as tall as all rows; only the rows in view
// (plus a few) exist as elements. opts: rowHeight, onDouble(row), onSelect(row),
// cellText(row, column), rowClass(row).
function makeGridView(box, model, opts) {
  var o = opts || {};
  var v = { model: model, rowHeight: o.rowHeight || (state.mobile ? 24 : 20), pool: [], drawnVersion: -1, drawnTop: -1 };
  var root = $(box).addClass("grid").empty();
  var header = $('<div class="grid-head"></div>').appendTo(root);
  var body = $('<div class="grid-body"></div>').appendTo(root);
  var spacer = $('<p class="grid-spacer"></p>').appendTo(body);
  var rowsBox = $('<div class="grid-rows"></div>').appendTo(body);
  v.body = body;
  function widths() {
    var cols = model.columns, total = 0;
    cols.forEach(function (c) { total += c.width || 100; });
    var avail = Math.max(50, (body[0].clientWidth || root.width() || 600));
    var scale = o.scrollWidth ? 1 : avail / Math.max(1, total);
    return cols.map(function (c) { return Math.max(5, Math.floor((c.width || 100) * scale)); });
  }
  v.drawHeader = function () {
    header.empty();
    var w = widths(), x = 0, full = 0;
    w.forEach(function (px) { full += px; });
    model.columns.forEach(function (c, i) {
      var arrow = model.sortField === c.field && model.sortable ? (model.sortAscend ? " \u25B2" : " \u25BC") : "";
      $('<span class="grid-hcell"></span>').text(c.caption + arrow).css({ left: x + "px", width: w[i] + "px" })
        .appendTo(header).on("click", function () { model.sortBy(c.field, c.num); v.draw(true); });
      x += w[i];
    });
    header.css("width", Math.max(full, root.width() || 0) + "px");
    v.colWidths = w;
    v.fullWidth = full;
    v.pool.forEach(function (el) { el.__row = null; });
  };
  function cellText(row, c) { return o.cellText ? o.cellText(row, c) : String(row[c.field] === undefined ? "" : row[c.field]); }
  function drawRow(el, row) {
    el.__row = row; el.__sel = !!row._sel; el.__color = row._color || ""; el.__bold = !!row._bold;
    var cells = el.childNodes, x = 0;
    for (var i = 0; i < model.columns.length; i++) {
      var c = model.columns[i], cell = cells[i];
      if (!cell) { cell = document.createElement("span"); cell.className = "grid-cell"; el.appendChild(cell); }
      cell.style.left = x + "px";
      cell.style.width = v.colWidths[i] + "px";
      cell.style.textAlign = c.right ? "right" : "left";
      cell.textContent = cellText(row, c);
      x += v.colWidths[i];
    }
    while (el.childNodes.length > model.columns.length) el.removeChild(el.lastChild);
    el.className = "grid-row" + (row._sel ? " sel" : "") + (row._bold ? " bold" : "") + (o.rowClass ? " " + o.rowClass(row) : "");
    el.style.color = row._color || "";
    el.style.width = Math.max(v.fullWidth, body[0].clientWidth) + "px";
  }
  // Draws the rows in view; a pooled element is redrawn only when its row,
  // or the row's marks, changed.
  v.draw = function (force) {
    if (force) v.drawHeader();
    var n = model.rows.length, h = v.rowHeight;
    spacer.css({ height: n * h + "px", width: (v.fullWidth || 0) + "px" });
    var top = body[0].scrollTop, viewH = body[0].clientHeight || 400;
    var first = Math.max(0, Math.floor(top / h) - 2), count = Math.min(n - first, Math.ceil(viewH / h) + 4);
    while (v.pool.length < count) {
      var el = document.createElement("p");
      el.className = "grid-row";
      el.__index = -1;
      rowsBox[0].appendChild(el);
      v.pool.push(el);
    }
    for (var i = 0; i < v.pool.length; i++) {
      var p = v.pool[i];
      if (i >= count) { if (p.style.display !== "none") p.style.display = "none"; p.__row = null; continue; }
      var row = model.rows[first + i];
      if (p.style.display === "none") p.style.display = "";
      var y = (first + i) * h + "px";
      if (p.style.top !== y) { p.style.top = y; p.__index = first + i; }
      p.__index = first + i;
      if (force || p.__row !== row || p.__sel !== !!row._sel || p.__color !== (row._color || "") || p.__bold !== !!row._bold) drawRow(p, row);
    }
    v.drawnVersion = model.version;
  };
  var pending = false;
  v.redraw = function () {
    if (pending) return;
    pending = true;
    (window.requestAnimationFrame || function (f) { setTimeout(f, 16); })(function () { pending = false; v.draw(false); });
  };
  body.on("scroll", function () { header.css("left", -body[0].scrollLeft + "px"); v.draw(false); });
  rowsBox.on("click", ".grid-row", function () {
    var idx = this.__index, r = model.click(idx, Date.now());
    v.draw(false);
    if (r === "double" && o.onDouble) o.onDouble(model.rows[idx]);
    else if (r === "click" && o.onSelect) o.onSelect(model.rows[idx]);
  });
  v.scrollToEnd = function () { body[0].scrollTop = body[0].scrollHeight; };
  v.atEnd = function () { return body[0].scrollTop + body[0].clientHeight >= body[0].scrollHeight - v.rowHeight; };
  return v;
}

// The selection bar of a multi-select grid: Single, Toggle, Range (Sg, Tg,
// Rn on a mobile device), All, and Config where given.
function selectionBar(box, view, onConfig) {
  var bar = $(box).addClass("selbar").empty();
  var modes = [["Single", "Sg"], ["Toggle", "Tg"], ["Range", "Rn"]];
  modes.forEach(function (md) {
    $('<button type="button"></button>').text(state.mobile ? md[1] : md[0]).attr("data-mode", md[0]).appendTo(bar)
      .on("click", function () {
        view.model.mode = md[0];
        bar.find("[data-mode]").removeClass("on");
        $(this).addClass("on");
      });
  });
  bar.find('[data-mode="Single"]').addClass("on");
  $('<button type="button">All</button>').appendTo(bar).on("click", function () { view.model.selectAll(); view.draw(false); });
  if (onConfig) $('<button type="button">Config</button>').appendTo(bar).on("click", onConfig);
}
