// Grids: a 24-pixel header of sortable captions over rows of 16 pixels (24 in
// mobile mode). Rows are kept as data with precomputed sort keys; the list is
// sorted on those keys and only the rows in view are drawn, each drawn again
// only when its data changed. Cell texts are placed as text, never as markup.
//
// cols: [{key: caption key, w: width fraction, sort: false to disable,
//         html: true for cells the client builds itself (colour marks)}]
// opts: {sortName: settings prefix of the sort ("Login" -> LoginSortColumn),
//        onSelect(row), onOpen(row), filter(row) -> bool}

function Grid(host, cols, opts) {
  var g = this;
  g.host = host;
  g.cols = cols;
  g.opts = opts || {};
  g.rows = {};            // id -> row {id, cells, keys, bold, data, ver}
  g.vers = 0;             // row versions come from one count, so a row
                          // removed and added again never repeats a version
                          // its drawn element still carries
  g.count = 0;
  g.order = [];           // sorted, filtered ids
  g.dirtySort = false;
  g.dirtyView = false;
  g.selected = null;
  g.sortCol = 0;
  g.sortAsc = true;
  g.pool = [];
  g.filter = g.opts.filter || null;
  if (g.opts.sortName) {
    var c = parseInt(pget(g.opts.sortName + "SortColumn"), 10);
    g.sortCol = c >= 0 && c < cols.length ? c : 0;
    g.sortAsc = pget(g.opts.sortName + "SortAscend") !== "No";
  }
  host.addClass("grid").empty();
  g.head = $('<div class="grid-head"></div>').appendTo(host);
  cols.forEach(function (col, i) {
    var cap = $('<span class="grid-cap"></span>').css("width", (col.w * 100) + "%").attr("data-col", i);
    if (col.key) cap.attr("data-t", col.key).text(tr(col.key)); else cap.text(col.text || "");
    if (col.sort === false) cap.addClass("nosort");
    g.head.append(cap);
  });
  g.body = $('<div class="grid-body"></div>').appendTo(host);
  g.spacer = $('<p class="grid-spacer"></p>').appendTo(g.body);
  g.head.on("click", ".grid-cap", function () {
    var i = +$(this).attr("data-col");
    if (cols[i].sort === false) return;
    g.sortBy(i, g.sortCol === i ? !g.sortAsc : true, true);
  });
  g.body.on("scroll", function () { g.draw(); });
  g.body.on("click", ".grid-row", function () {
    var id = $(this).data("id");
    if (id !== undefined && g.rows[id]) g.select(id, true);
  });
  g.body.on("dblclick", ".grid-row", function () {
    var id = $(this).data("id");
    if (id !== undefined && g.rows[id] && g.opts.onOpen) g.opts.onOpen(g.rows[id]);
  });
  g.markSort();
}

Grid.prototype.rowHeight = function () { return shell.mobile ? 24 : 16; };

Grid.prototype.markSort = function () {
  var g = this;
  g.head.children().removeClass("asc desc");
  g.head.children().eq(g.sortCol).addClass(g.sortAsc ? "asc" : "desc");
};

// Adds or replaces a row. cells: display texts; keys: sort keys (default the
// cells); bold: drawn bold.
Grid.prototype.set = function (id, cells, keys, bold, data) {
  var g = this;
  var old = g.rows[id];
  keys = keys || cells;
  if (!old) {
    g.count++;
    g.rows[id] = {id: id, cells: cells, keys: keys, bold: !!bold, data: data, ver: ++g.vers};
    g.dirtySort = true;
  } else {
    var same = old.bold === !!bold && old.cells.length === cells.length;
    for (var i = 0; same && i < cells.length; i++) if (old.cells[i] !== cells[i]) same = false;
    if (!same) old.ver = ++g.vers;
    if (old.keys[g.sortCol] !== keys[g.sortCol]) g.dirtySort = true;
    old.cells = cells;
    old.keys = keys;
    old.bold = !!bold;
    old.data = data;
  }
  g.dirtyView = true;
};

Grid.prototype.remove = function (id) {
  if (!this.rows[id]) return;
  delete this.rows[id];
  this.count--;
  if (this.selected === id) this.selected = null;
  this.dirtySort = true;
};

Grid.prototype.clear = function () {
  this.rows = {};
  this.count = 0;
  this.selected = null;
  this.dirtySort = true;
};

Grid.prototype.get = function (id) { return this.rows[id] || null; };

Grid.prototype.setFilter = function (f) { this.filter = f; this.dirtySort = true; };

Grid.prototype.sortBy = function (col, asc, store) {
  var g = this;
  g.sortCol = col;
  g.sortAsc = asc;
  g.dirtySort = true;
  g.markSort();
  if (store && g.opts.sortName) {
    var ch = {};
    ch[g.opts.sortName + "SortColumn"] = String(col);
    ch[g.opts.sortName + "SortAscend"] = asc ? "Yes" : "No";
    pset_change(ch);
  }
  g.refresh();
};

// Sorts on the precomputed keys (ties by id so that the order is stable).
Grid.prototype.resort = function () {
  var g = this;
  var c = g.sortCol;
  var dir = g.sortAsc ? 1 : -1;
  var list = [];
  var f = g.filter;
  for (var id in g.rows) {
    var r = g.rows[id];
    if (!f || f(r)) list.push(r);
  }
  list.sort(function (a, b) {
    var x = a.keys[c];
    var y = b.keys[c];
    if (x < y) return -dir;
    if (x > y) return dir;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
  });
  g.order = list.map(function (r) { return r.id; });
  g.dirtySort = false;
  g.dirtyView = true;
};

Grid.prototype.shown = function () {
  if (this.dirtySort) this.resort();
  return this.order.length;
};

Grid.prototype.refresh = function () {
  if (this.dirtySort) this.resort();
  this.draw(true);
};

// Draws the rows in view, reusing the row elements; a row element is drawn
// again only when it shows another row or its row changed.
Grid.prototype.draw = function (force) {
  var g = this;
  var rh = g.rowHeight();
  var n = g.order.length;
  g.spacer.css("height", (n * rh) + "px");
  var body = g.body[0];
  var viewH = body.clientHeight || 400;
  var first = Math.max(0, Math.floor(body.scrollTop / rh) - 2);
  var last = Math.min(n, first + Math.ceil(viewH / rh) + 4);
  var need = last - first;
  // rows and header take the body's inner width, whatever the scroll bar's
  var cw = body.clientWidth;
  var fit = [];           // the text cells drawn again, to fit
  var refit = force === "all";
  if (g.cw !== cw) {
    refit = true;
    g.cw = cw;
    g.head[0].style.right = Math.max(0, body.offsetWidth - cw) + "px";
    for (var q = 0; q < g.pool.length; q++) g.pool[q].style.width = cw + "px";
  }
  while (g.pool.length < need) {
    var p = document.createElement("p");
    p.className = "grid-row";
    p.style.width = g.cw + "px";
    for (var c = 0; c < g.cols.length; c++) {
      var s = document.createElement("span");
      s.style.width = (g.cols[c].w * 100) + "%";
      p.appendChild(s);
    }
    body.appendChild(p);
    g.pool.push(p);
  }
  for (var i = 0; i < g.pool.length; i++) {
    var el = g.pool[i];
    var at = first + i;
    if (at >= last) {
      if (el.style.display !== "none") el.style.display = "none";
      el.dvId = undefined;
      continue;
    }
    var row = g.rows[g.order[at]];
    var top = (at * rh) + "px";
    if (el.style.top !== top) el.style.top = top;
    if (el.style.display === "none") el.style.display = "";
    var sel = row.id === g.selected;
    var again = el.dvId !== row.id || el.dvVer !== row.ver || el.dvSel !== sel || force === "all";
    if (again) {
      el.dvId = row.id;
      el.dvVer = row.ver;
      el.dvSel = sel;
      $(el).data("id", row.id);
      el.className = "grid-row" + (row.bold ? " bold" : "") + (sel ? " selected" : "");
      for (var k = 0; k < g.cols.length; k++) {
        var cell = el.childNodes[k];
        var v = row.cells[k] === undefined ? "" : String(row.cells[k]);
        if (g.cols[k].html) cell.innerHTML = v;
        else if (cell.textContent !== v) { cell.textContent = v; cell.title = v; }
      }
    }
    if (again || refit) {
      for (var f = 0; f < g.cols.length; f++) {
        if (g.cols[f].html) continue;
        var fc = el.childNodes[f];
        if (fc.style.fontSize) fc.style.fontSize = "";
        if (fc.firstChild) fit.push(fc);
      }
    }
  }
  gridFit(fit);
  g.dirtyView = false;
};

// A text wider than its cell (a bold login time, a long name) is drawn
// smaller, down to three quarters of the font, so that it shows whole; only
// beyond that it ends in an ellipsis. All cells are measured first, then
// changed, so the page is laid out once.
var gridFitPad = 8;       // a cell's padding, both sides
function gridFit(cells) {
  var over = [];
  for (var i = 0; i < cells.length; i++) {
    var c = cells[i];
    if (c.scrollWidth > c.clientWidth) over.push([c, c.scrollWidth - gridFitPad, c.clientWidth - gridFitPad - 1]);
  }
  for (var j = 0; j < over.length; j++) {
    var f = Math.max(75, Math.floor(100 * over[j][2] / Math.max(1, over[j][1])));
    over[j][0].style.fontSize = f + "%";
  }
}

Grid.prototype.select = function (id, byUser) {
  this.selected = id;
  this.draw();
  if (this.opts.onSelect && this.rows[id]) this.opts.onSelect(this.rows[id], byUser);
};

// Pads a number for sorting as text: sign-aware, 14 characters.
function sortNum(v, width) {
  var n = Number(v);
  if (!isFinite(n)) n = 0;
  width = width || 14;
  var s = Math.round(Math.abs(n) * 10000).toString();
  if (n < 0) {
    // negative numbers sort before all others, the larger magnitude first
    var inv = (Math.pow(10, width) - Math.round(Math.abs(n) * 10000)).toString();
    return "-" + inv.padStart(width, "0");
  }
  return "0" + s.padStart(width, "0");
}

// Money sort key: the currency ("p" before "s"), then the amount.
function moneyKey(amount, primary) {
  return (truthy(primary) ? "p" : "s") + sortNum(amount);
}
