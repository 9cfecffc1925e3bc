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
  // The sort keys of each row live on the row (_k the sort column's, _kt the
  // tie's), stamped with the sort they belong to (_kv); a changed row is a new
  // object, so its keys are computed afresh.
  var stamp = ++gridSortStamp;
  function keysOf(row) {
    if (row._kv !== stamp) {
      row._k = m.sortField !== "" ? sortKeyOf(row[m.sortField], m.sortNum) : 0;
      row._kt = m.sortTie !== "" ? sortKeyOf(row[m.sortTie], m.tieNum) : 0;
      row._kv = stamp;
    }
    return row;
  }
  // Two rows whose keys are computed.
  function cmpKeys(a, b) {
    var d = a._k < b._k ? -1 : a._k > b._k ? 1 : a._kt < b._kt ? -1 : a._kt > b._kt ? 1 : 0;
    return m.sortAscend ? d : -d;
  }
  m.compare = function (a, b) { return cmpKeys(keysOf(a), keysOf(b)); };
  // A full sort computes every key once (the sort column may have changed)
  // into flat arrays, numbers into typed ones, and sorts row indexes by them;
  // equal rows keep their order.
  m.resort = function () {
    stamp = ++gridSortStamp;
    var src = m.rows, n = src.length, i, r;
    var key = m.sortNum ? new Float64Array(n) : new Array(n), tie = m.tieNum ? new Float64Array(n) : new Array(n), idx = new Array(n);
    for (i = 0; i < n; i++) { r = keysOf(src[i]); key[i] = r._k; tie[i] = r._kt; idx[i] = i; }
    var dir = m.sortAscend ? 1 : -1;
    var order = function (x, y) {
      var p = key[x], q = key[y];
      if (p !== q) return p < q ? -dir : dir;
      p = tie[x]; q = tie[y];
      if (p !== q) return p < q ? -dir : dir;
      return x - y;
    };
    // rows that come in order (a server's list by name) need no sort
    var inOrder = true;
    for (i = 1; i < n && inOrder; i++) inOrder = order(i - 1, i) < 0;
    if (!inOrder && (m.sortField !== "" || m.sortTie !== "")) idx.sort(order);
    var rows = new Array(n);
    for (i = 0; i < n; i++) rows[i] = src[idx[i]];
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
  // A changed row whose sort keys did not change keeps its place; one whose
  // keys changed moves there past only the rows between its two places (a
  // removal and an insertion would each move every row after them, the whole
  // list twice on average: with 100,000 rows sorted by a figure that changes
  // a thousand times a second, more than a frame's time).
  m.replace = function (oldRow, row) {
    var i = indexOf(oldRow), rows = m.rows, k;
    if (i >= 0 && (m.paused || cmpKeys(keysOf(oldRow), keysOf(row)) === 0)) {
      rows[i] = row;
      m.version++;
      return;
    }
    if (i < 0) { m.add(row); return; }
    var j = bound(keysOf(row), true);
    if (j > i) {
      for (k = i; k < j - 1; k++) rows[k] = rows[k + 1];
      rows[j - 1] = row;
    } else {
      for (k = i; k > j; k--) rows[k] = rows[k - 1];
      rows[j] = row;
    }
    m.version++;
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
  // mode, when given, stands in for the bar's mode for this one click.
  m.click = function (index, now, mode) {
    var row = m.rows[index];
    if (!row) return "";
    var dbl = m.lastClick.row === row && now - m.lastClick.at <= doubleClickMs;
    m.lastClick = dbl ? { row: null, at: -1e9 } : { row: row, at: now };
    if (dbl) return "double";
    var how = mode || m.mode;
    if (how === "Toggle") row._sel = !row._sel;
    else if (how === "Range" && m.current >= 0) {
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

// ---- column sizing and scrolling (pure) ---------------------------------------------

var gridMinColumn = 5;
var scrollBarSize = 16;
var scrollRepeatFirstMs = 350, scrollRepeatMs = 50;

// The pixel width of each shown column. A scroll-width grid uses the pixel
// widths as they are (their sum is the scroll width); any other grid shares
// its width among the columns in proportion, the last one taking what the
// rounding leaves so that no gap remains at the right.
function gridColumnWidths(widths, avail, scrollWidth, mins) {
  var least = function (i) { return Math.max(gridMinColumn, (mins && mins[i]) || 0); };
  if (scrollWidth) return widths.map(function (w, i) { return Math.max(least(i), Math.round(w)); });
  // A column whose share would be below its own minimum (a date that must
  // show whole) keeps that minimum; the others share what is left.
  var pinned = widths.map(function () { return false; }), share = avail, total = 0, again = true;
  while (again) {
    again = false; share = avail; total = 0;
    widths.forEach(function (w, i) { if (pinned[i]) share -= least(i); else total += w; });
    widths.forEach(function (w, i) {
      if (!pinned[i] && mins && mins[i] && Math.floor(w * share / Math.max(1, total)) < mins[i]) { pinned[i] = true; again = true; }
    });
  }
  var scale = share / Math.max(1, total), last = -1, sum = 0;
  var out = widths.map(function (w, i) {
    if (!pinned[i]) last = i;
    var px = pinned[i] ? least(i) : Math.max(gridMinColumn, Math.floor(w * scale));
    sum += px;
    return px;
  });
  if (last >= 0) out[last] = Math.max(gridMinColumn, out[last] + avail - sum);
  return out;
}

// The text a date column must show whole (its column's "fit").
var gridDateFit = "0000-00-00 00:00:00";

// The column a press at x (header pixels) resizes: within 2 pixels of a
// header's left edge the column before it, within 3 of its right edge the
// column itself; -1 elsewhere. A grid that shares its width has no handle at
// its far right edge (nothing lies beyond it).
function gridResizeHit(x, px, scrollWidth) {
  var left = 0;
  for (var i = 0; i < px.length; i++) {
    var right = left + px[i];
    if (i > 0 && x >= left - 3 && x <= left + 2) return i - 1;
    if (x >= right - 3 && x <= right + 2 && (scrollWidth || i < px.length - 1)) return i;
    left = right;
  }
  return -1;
}

// Resizing column i by dx: a scroll-width grid changes that column alone; a
// shared-width grid moves the border between it and the next column, so the
// total stays. No column gets narrower than 5 pixels. Returns new widths.
function gridResize(px, i, dx, scrollWidth) {
  var out = px.slice();
  if (scrollWidth || i + 1 >= px.length) { out[i] = Math.max(gridMinColumn, px[i] + dx); return out; }
  var d = Math.max(gridMinColumn - px[i], Math.min(dx, px[i + 1] - gridMinColumn));
  out[i] = px[i] + d;
  out[i + 1] = px[i + 1] - d;
  return out;
}

// A scroll bar's thumb: its length in proportion to the part in view (at
// least 16 pixels), its offset in proportion to the position.
function scrollThumb(view, content, pos, track) {
  if (content <= view || track <= 0) return { size: Math.max(0, track), offset: 0 };
  var size = Math.min(track, Math.max(scrollBarSize, Math.round(track * view / content)));
  var room = track - size, max = content - view;
  return { size: size, offset: room <= 0 ? 0 : Math.round(room * Math.min(max, Math.max(0, pos)) / max) };
}

// The position a thumb dragged to offset stands for.
function scrollFromThumb(offset, view, content, track, size) {
  var room = track - size, max = content - view;
  if (room <= 0 || max <= 0) return 0;
  return Math.round(Math.max(0, Math.min(room, offset)) * max / room);
}

// A held scroll arrow: one step at once, the next after 350 ms, then one
// every 50 ms until released.
function makeRepeater(step) {
  var r = { timer: null };
  function again(ms) { r.timer = setTimeout(function () { step(); again(scrollRepeatMs); }, ms); }
  r.start = function () { r.stop(); step(); again(scrollRepeatFirstMs); };
  r.stop = function () { if (r.timer !== null) { clearTimeout(r.timer); r.timer = null; } };
  return r;
}

// ---- the view ------------------------------------------------------------------------

// The grid under a held button gets the page's moves and the release (one
// pair of page-wide handlers for every grid, dialogs' grids included).
var gridPressed = null;

function gridPageHandlers() {
  if (gridPageHandlers.done) return;
  gridPageHandlers.done = true;
  $(document).on("mousemove", function (e) { if (gridPressed) gridPressed.move(e); });
  $(document).on("mouseup touchend touchcancel", function () {
    var g = gridPressed;
    gridPressed = null;
    if (g) g.end();
  });
}

// A grid drawn into `box` (an absolutely positioned div): a header line, a
// body whose spacer is as tall as all rows (only the rows in view, plus a
// few, exist as elements) and the grid's own scroll bars: on the right, and at
// the bottom for a scroll-width grid. The body scrolls by the bars, the wheel
// and touch drags only. opts: rowHeight, scrollWidth, onDouble(row),
// onSelect(row), cellText(row, column), rowClass(row).
function makeGridView(box, model, opts) {
  var o = opts || {};
  var v = { model: model, rowHeight: o.rowHeight || (state.mobile ? 24 : 20), pool: [], drawnVersion: -1, drawnTop: -1,
    colWidths: [], fullWidth: 0, geo: 0 };
  var root = $(box).addClass("grid").toggleClass("hscroll", !!o.scrollWidth).toggleClass("rows24", v.rowHeight === 24).empty();
  var header = $('<div class="grid-head"></div>').appendTo(root);
  var body = $('<div class="grid-body"></div>').appendTo(root);
  var spacer = $('<p class="grid-spacer"></p>').appendTo(body);
  var rowsBox = $('<div class="grid-rows"></div>').appendTo(body);
  v.body = body;
  gridPageHandlers();
  function bar(kind) {
    var b = $('<div class="grid-bar ' + kind + '"><span class="grid-arrow a0"></span><div class="grid-track">' +
      '<span class="grid-thumb"></span></div><span class="grid-arrow a1"></span></div>').appendTo(root);
    return { el: b, track: b.find(".grid-track"), thumb: b.find(".grid-thumb"), vertical: kind === "v" };
  }
  var bars = [bar("v")];
  if (o.scrollWidth) bars.push(bar("h"));
  function avail() { return Math.max(50, body[0].clientWidth || (root.width() || 600) - scrollBarSize); }
  v.drawHeader = function () {
    header.empty();
    // a column with a "fit" text is never narrower than that text in the rows' font
    var mins = model.columns.map(function (c) { var t = c.fit ? textWidth(c.fit, false) : -1; return t > 0 ? Math.ceil(t) + 12 : 0; });
    var w = gridColumnWidths(model.columns.map(function (c) { return c.width || 100; }), avail(), !!o.scrollWidth, mins);
    var x = 0, full = 0;
    w.forEach(function (px) { full += px; });
    model.columns.forEach(function (c, i) {
      var arrow = model.sortField === c.field && model.sortable ? (model.sortAscend ? " \u25B2" : " \u25BC") : "";
      $('<span class="grid-hcell"></span>').text(c.caption + arrow).css({ left: x + "px", width: w[i] + "px" })
        .attr("data-col", i).appendTo(header);
      x += w[i];
    });
    header.css("width", Math.max(full, root.width() || 0) + "px");
    v.colWidths = w;
    v.colLeft = [];
    for (var i = 0, left = 0; i < w.length; left += w[i], i++) v.colLeft.push(left);
    v.fullWidth = full;
    v.geo++;
    v.pool.forEach(function (el) { el.__row = null; });
  };
  function cellText(row, c) { return o.cellText ? o.cellText(row, c) : String(row[c.field] === undefined ? "" : row[c.field]); }
  // A cell clips its text (and ends it with an ellipsis) only when the text is
  // wider than the cell: a clipping box costs the browser several times the
  // layout and paint of a plain one, and most texts fit. Widths are measured
  // on a canvas in the rows' own font: a text of Latin letters (below the
  // combining marks) as the sum of its letters' widths, kept by letter, any
  // other text whole, kept by text.
  var measure = null;
  // (not a closure inside textWidth: that would be made anew for every cell drawn)
  function measured(text, k) {
    if (measure.set !== k) { measure.ctx.font = measure.fonts[k]; measure.set = k; }
    return measure.ctx.measureText(text).width;
  }
  function textWidth(text, bold) {
    if (!measure) {
      // (a canvas that did not take the font keeps its own: every text then clips)
      var cs = window.getComputedStyle ? getComputedStyle(rowsBox[0]) : null, ctx = null;
      try { ctx = cs && cs.fontSize ? document.createElement("canvas").getContext("2d") : null; } catch (e) { ctx = null; }
      var font = ctx ? (cs.fontStyle === "italic" ? "italic " : "") + cs.fontSize + " " + cs.fontFamily : "";
      if (ctx) ctx.font = font;
      if (!ctx || ctx.font.indexOf(cs.fontSize) < 0) return -1;
      measure = { ctx: ctx, fonts: [font, "bold " + font], set: 0,
        letters: [new Float64Array(0x300).fill(-1), new Float64Array(0x300).fill(-1)], texts: [new Map(), new Map()] };
    }
    var k = bold ? 1 : 0, letters = measure.letters[k], w = 0, i, code;
    for (i = 0; i < text.length; i++) {
      code = text.charCodeAt(i);
      if (code >= 0x300) break;
      if (letters[code] < 0) letters[code] = measured(text.charAt(i), k);
      w += letters[code];
    }
    if (i === text.length) return w;
    var texts = measure.texts[k];
    w = texts.get(text);
    if (w === undefined) {
      w = measured(text, k);
      if (texts.size >= 10000) texts.clear();
      texts.set(text, w);
    }
    return w;
  }
  // A text of Latin letters in plain spaces (none leading, trailing or
  // doubled, no control character or soft hyphen): its width is the sum of
  // its letters' (the rows use neither kerning nor ligatures), so such a cell
  // can be a plain inline span whose padding fills its column exactly. The
  // other texts (other scripts, whose letters join or run right to left, and
  // spaces the line would collapse) keep a box of the column's width.
  function flowWidth(text, bold) {
    var n = text.length;
    if (n === 0) return 0;
    if (text.charCodeAt(0) === 32 || text.charCodeAt(n - 1) === 32) return -1;
    for (var i = 0, prev = 0; i < n; i++) {
      var code = text.charCodeAt(i);
      if (code >= 0x300 || code < 32 || (code >= 127 && code < 160) || code === 0xad || (code === 32 && prev === 32)) return -1;
      prev = code;
    }
    // (below U+0300 textWidth sums the letters) in 64ths of a pixel, as the layout keeps a text's width
    var w = textWidth(text, bold);
    return w < 0 ? -1 : Math.ceil(w * 64) / 64;
  }
  // Only the cells of the columns in view (c0..c1) exist, side by side in the
  // row's one line (the first one's margin puts it at its column); a sideways
  // scroll that brings other columns into view redraws the rows. Most cells
  // are plain spans: a row of them is one line for the browser to lay out,
  // where a box per cell costs about twice as much, and a jump brings every
  // row in view anew. A cell is written only when its text, its row's
  // boldness, the columns or the columns in view changed, its text into its
  // one text node (a new node would be styled and attached anew).
  function drawRow(el, row, rowWidth, c0, c1) {
    var placed = el.__geo === v.geo && el.__c0 === c0 && el.__c1 === c1;
    var cls = "grid-row" + (row._sel ? " sel" : "") + (row._bold ? " bold" : "") + (o.rowClass ? " " + o.rowClass(row) : "");
    var bold = !!row._bold, indent = /(^| )indent( |$)/.test(cls);
    if (el.__bold !== bold || el.__indent !== indent) placed = false;
    el.__row = row; el.__sel = !!row._sel; el.__color = row._color || ""; el.__bold = bold; el.__c0 = c0; el.__c1 = c1;
    el.__geo = v.geo; el.__indent = indent;
    var cells = el.childNodes, n = c1 - c0 + 1;
    for (var i = c0; i <= c1; i++) {
      var c = model.columns[i], cell = cells[i - c0], text = cellText(row, c);
      if (!cell) {
        cell = document.createElement("span");
        cell.className = "grid-cell";
        cell.__text = null;
        cell.appendChild(document.createTextNode(""));
        el.appendChild(cell);
        placed = false;
      }
      if (placed && cell.__text === text) continue;
      if (cell.__text !== text) { cell.firstChild.data = text; cell.__text = text; }
      // (what the cell's style holds is kept on it: reading a style back
      // makes a new string every time)
      var s = cell.style, width = v.colWidths[i], left = indent && i === c0 ? 18 : 4;
      if (!placed) s.marginLeft = i === c0 && v.colLeft[i] ? v.colLeft[i] + "px" : "";
      var tw = flowWidth(text, bold);
      if (tw >= 0 && tw + left + 4 <= width) {
        // the stylesheet's padding on the text's side, the rest of the column on the other
        var side = c.right ? "paddingLeft" : "paddingRight", pad = c.right ? width - 4 - tw : width - left - tw;
        if (cell.__box !== false) { cell.className = "grid-cell"; s.width = ""; s.textAlign = ""; cell.__box = false; cell.__w = -1; }
        if (cell.__side !== side) { if (cell.__side) s[cell.__side] = ""; cell.__side = side; cell.__pad = -1; }
        if (cell.__pad !== pad) { s[side] = pad + "px"; cell.__pad = pad; }
      } else {
        // the box's padding is the stylesheet's; it clips (with an ellipsis)
        // only a text wider than its content (two pixels to spare: a text of
        // other scripts is measured whole, apart from the line)
        var w = text === "" ? 0 : textWidth(text, bold);
        var box = w >= 0 && w + 2 <= width - left - 4 ? "grid-cell box" : "grid-cell box clip";
        if (cell.__box !== box) { cell.className = box; cell.__box = box; }
        if (cell.__side) { s[cell.__side] = ""; cell.__side = ""; }
        if (!placed || cell.__w !== width) { s.width = width + "px"; s.textAlign = c.right ? "right" : "left"; cell.__w = width; }
      }
    }
    while (el.childNodes.length > n) el.removeChild(el.lastChild);
    if (el.className !== cls) el.className = cls;
    if (el.__colorSet !== (row._color || "")) { el.style.color = row._color || ""; el.__colorSet = row._color || ""; }
    if (el.__width !== rowWidth) { el.style.width = rowWidth; el.__width = rowWidth; }
  }
  // The thumbs from the sizes read before any write (the track runs along
  // the body, less the two 16-pixel arrows), so drawing forces no layout.
  function barsDraw(g) {
    bars.forEach(function (b) {
      var track = (b.vertical ? g.viewH : g.viewW) - 2 * scrollBarSize;
      var t = b.vertical ? scrollThumb(g.viewH, g.contentH, g.top, track) : scrollThumb(g.viewW, g.contentW, g.left, track);
      var s = b.thumb[0].style, shown = t.size >= track ? "none" : "";
      if (s.display !== shown) s.display = shown;
      if (b.vertical) { s.top = t.offset + "px"; s.height = t.size + "px"; }
      else { s.left = t.offset + "px"; s.width = t.size + "px"; }
    });
  }
  // The rows above and below the view are drawn when the page is idle: a
  // timer posted in the frame ran right after it, and a frame laying out and
  // painting those rows followed at once, ahead of the tasks waiting then.
  var fill = false;
  function fillRows() {
    fill = false;
    v.draw(false, true);
  }
  // Draws the rows in view (all the pool's rows with `all`); a pooled element
  // is redrawn only when its row, or the row's marks, changed. Every size is
  // read first, then written.
  v.draw = function (force, all) {
    if (force) v.drawHeader();
    var b0 = body[0], n = model.rows.length, h = v.rowHeight;
    var g = { top: b0.scrollTop, left: b0.scrollLeft, viewH: b0.clientHeight || 400, viewW: b0.clientWidth || 600 };
    g.contentH = n * h;
    g.contentW = Math.max(v.fullWidth || 0, g.viewW);
    var rowWidth = g.contentW + "px", sp = spacer[0].style;
    if (sp.height !== g.contentH + "px") sp.height = g.contentH + "px";
    if (sp.width !== (v.fullWidth || 0) + "px") sp.width = (v.fullWidth || 0) + "px";
    var first = Math.max(0, Math.floor(g.top / h) - 2), count = Math.max(0, Math.min(n - first, Math.ceil(g.viewH / h) + 4));
    var c0 = 0, c1 = model.columns.length - 1;
    while (c0 < c1 && v.colLeft[c0] + v.colWidths[c0] <= g.left) c0++;
    while (c1 > c0 && v.colLeft[c1] >= g.left + g.viewW) c1--;
    while (v.pool.length < count) {
      var el = document.createElement("p");
      el.className = "grid-row";
      el.__index = -1;
      rowsBox[0].appendChild(el);
      v.pool.push(el);
    }
    // Row r is drawn by pool[r % count]: a row that stays in view keeps its
    // element (nothing of it is written again, nothing moves in the page);
    // only the rows scrolled in take the elements of those scrolled out. The
    // rows stand in order by their tops, not by the elements' order.
    for (var i = count; i < v.pool.length; i++) {
      if (!v.pool[i].__hidden) { v.pool[i].style.display = "none"; v.pool[i].__hidden = true; }
      v.pool[i].__row = null;
    }
    // The rows above and below the view are drawn after the frame (a jump
    // that brings every row anew then lays out and paints only those in
    // view): until then their elements keep the rows they drew, at those
    // rows' places, out of view. A forced draw (a row changed in place, new
    // columns) draws them all now: the later pass compares rows, not cells.
    var inView0 = Math.floor(g.top / h), inView1 = Math.floor((g.top + g.viewH - 1) / h), later = false;
    for (var r = first; r < first + count; r++) {
      var p = v.pool[r % count], row = model.rows[r];
      var stale = force || p.__row !== row || p.__sel !== !!row._sel || p.__color !== (row._color || "") || p.__bold !== !!row._bold ||
        p.__c0 !== c0 || p.__c1 !== c1;
      var was = p.__index;
      if (stale && !force && !all && (r < inView0 || r > inView1) && (was < inView0 || (was > inView1 && was < n)) && p.__row &&
        p.__geo === v.geo && !p.__hidden) {
        later = true;
        continue;
      }
      if (p.__hidden) { p.style.display = ""; p.__hidden = false; }
      if (p.__top !== r * h) { p.style.top = r * h + "px"; p.__top = r * h; }
      p.__index = r;
      if (stale) drawRow(p, row, rowWidth, c0, c1);
    }
    if (later && !fill) {
      fill = true;
      if (window.requestIdleCallback) requestIdleCallback(fillRows, { timeout: 250 });
      else setTimeout(fillRows, 0);
    }
    v.drawnVersion = model.version;
    barsDraw(g);
  };
  var pending = false;
  v.redraw = function () {
    if (pending) return;
    pending = true;
    (window.requestAnimationFrame || function (f) { setTimeout(f, 16); })(function () { pending = false; v.draw(false); });
  };
  v.scrollTo = function (top, left) {
    var b0 = body[0];
    if (top !== null) b0.scrollTop = Math.max(0, Math.min(b0.scrollHeight - b0.clientHeight, top));
    if (left !== null && left !== undefined) b0.scrollLeft = Math.max(0, Math.min(b0.scrollWidth - b0.clientWidth, left));
  };
  body.on("scroll", function () { var left = -body[0].scrollLeft + "px"; v.draw(false); if (header[0].style.left !== left) header[0].style.left = left; });
  body.on("wheel", function (e) {
    var ev = e.originalEvent, unit = ev.deltaMode === 1 ? v.rowHeight : ev.deltaMode === 2 ? body[0].clientHeight : 1;
    var dx = ev.shiftKey && !ev.deltaX ? ev.deltaY : ev.deltaX, dy = ev.shiftKey && !ev.deltaX ? 0 : ev.deltaY;
    v.scrollTo(body[0].scrollTop + dy * unit, body[0].scrollLeft + dx * unit);
    e.preventDefault();
  });
  var touch = null;
  body.on("touchstart", function (e) {
    var t = e.originalEvent.touches[0];
    touch = { x: t.clientX, y: t.clientY, top: body[0].scrollTop, left: body[0].scrollLeft };
  });
  body.on("touchmove", function (e) {
    if (!touch) return;
    var t = e.originalEvent.touches[0];
    v.scrollTo(touch.top - (t.clientY - touch.y), touch.left - (t.clientX - touch.x));
    e.preventDefault();
  });
  body.on("touchend touchcancel", function () { touch = null; });
  // The bars: an arrow steps a row (or 20 pixels sideways) and repeats while
  // held; a press on the track pages; the thumb drags.
  var held = null, drag = null;
  bars.forEach(function (b) {
    function step(dir) {
      var b0 = body[0];
      if (b.vertical) v.scrollTo(b0.scrollTop + dir * v.rowHeight, null);
      else v.scrollTo(null, b0.scrollLeft + dir * 20);
    }
    b.el.find(".grid-arrow").on("mousedown touchstart", function (e) {
      var dir = $(this).hasClass("a0") ? -1 : 1;
      if (held) held.stop();
      held = makeRepeater(function () { step(dir); });
      held.start();
      e.preventDefault();
    });
    b.track.on("mousedown", function (e) {
      if (e.target !== this) return;
      var b0 = body[0], t = b.thumb[0], r = this.getBoundingClientRect();
      if (b.vertical) v.scrollTo(b0.scrollTop + (e.clientY - r.top < t.offsetTop ? -1 : 1) * b0.clientHeight, null);
      else v.scrollTo(null, b0.scrollLeft + (e.clientX - r.left < t.offsetLeft ? -1 : 1) * b0.clientWidth);
      e.preventDefault();
    });
    b.thumb.on("mousedown", function (e) {
      drag = { bar: b, at: b.vertical ? e.clientY : e.clientX, offset: b.vertical ? this.offsetTop : this.offsetLeft };
      e.preventDefault();
    });
  });
  // Column resizing from the header's edges; a press elsewhere sorts.
  var resize = null;
  header.on("mousemove", function (e) {
    if (resize) return;
    var hit = gridResizeHit(e.pageX - header.offset().left, v.colWidths, !!o.scrollWidth);
    header.css("cursor", hit >= 0 ? "col-resize" : "");
  });
  header.on("mousedown", function (e) {
    var hit = gridResizeHit(e.pageX - header.offset().left, v.colWidths, !!o.scrollWidth);
    if (hit < 0) return;
    resize = { col: hit, x: e.pageX, px: v.colWidths.slice(), widths: model.columns.map(function (c) { return c.width || 100; }) };
    e.preventDefault();
  });
  header.on("click", ".grid-hcell", function (e) {
    if (resize || gridResizeHit(e.pageX - header.offset().left, v.colWidths, !!o.scrollWidth) >= 0) return;
    var c = model.columns[toInt($(this).attr("data-col"))];
    if (!c || !model.sortable) return;
    model.sortBy(c.field, c.num);
    v.draw(true);
  });
  function move(e) {
    if (drag) {
      var b = drag.bar, b0 = body[0], track = b.vertical ? b.track[0].clientHeight : b.track[0].clientWidth;
      var size = b.vertical ? b.thumb[0].offsetHeight : b.thumb[0].offsetWidth;
      var off = drag.offset + (b.vertical ? e.clientY : e.clientX) - drag.at;
      if (b.vertical) v.scrollTo(scrollFromThumb(off, b0.clientHeight, b0.scrollHeight, track, size), null);
      else v.scrollTo(null, scrollFromThumb(off, b0.clientWidth, b0.scrollWidth, track, size));
    }
    if (resize) {
      var px = gridResize(resize.px, resize.col, e.pageX - resize.x, !!o.scrollWidth);
      // back from pixels to the columns' own units (the shares of a shared grid)
      model.columns.forEach(function (c, i) { c.width = Math.max(1, resize.widths[i] * px[i] / resize.px[i]); });
      v.draw(true);
    }
  }
  function end() {
    if (held) { held.stop(); held = null; }
    drag = null;
    if (resize) {
      // the click that ends a resize does not sort
      setTimeout(function () { resize = null; }, 0);
    }
  }
  root.on("mousedown touchstart", function () { gridPressed = { move: move, end: end }; });
  // On a multi-select grid Ctrl (or Cmd) toggles the clicked row and Shift
  // selects the range to it, whatever the bar's mode.
  rowsBox.on("click", ".grid-row", function (ev) {
    var mode = !v.multi ? "" : ev.ctrlKey || ev.metaKey ? "Toggle" : ev.shiftKey ? "Range" : "";
    var idx = this.__index, r = model.click(idx, Date.now(), mode);
    v.draw(false);
    if (r === "double" && o.onDouble) o.onDouble(model.rows[idx]);
    else if (r === "click" && o.onSelect) o.onSelect(model.rows[idx]);
  });
  v.scrollToEnd = function () { body[0].scrollTop = body[0].scrollHeight; };
  v.atEnd = function () { return body[0].scrollTop + body[0].clientHeight >= body[0].scrollHeight - v.rowHeight; };
  // The current pixel width of each shown column, by field.
  v.pixelWidths = function () {
    var out = {};
    model.columns.forEach(function (c, i) { out[c.field] = v.colWidths[i] !== undefined ? v.colWidths[i] : Math.round(c.width || 100); });
    return out;
  };
  return v;
}

// The selection bar of a multi-select grid: Single, Toggle, Range (Sg, Tg,
// Rn on a mobile device), All, and Config where given.
function selectionBar(box, view, onConfig) {
  var bar = $(box).addClass("selbar").empty();
  view.multi = true;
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
