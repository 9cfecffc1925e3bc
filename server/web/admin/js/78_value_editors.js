// The property editor's structured value editors: date, rake, blinds and
// payout. Each has a pure part (reading and writing its text, checked by
// the node tests) and a dialog.

// ---- date --------------------------------------------------------------------------

var monthNames = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
var dateNone = "0000-00-00 00:00";

function daysInMonth(y, mo) { return new Date(Date.UTC(y, mo, 0)).getUTCDate(); }

// The parts of "YYYY-MM-DD HH:MM[:SS]"; none when it is the empty date (or no date).
function dateParts(text) {
  var m = /^(\d{1,4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$/.exec(String(text).trim());
  if (!m || toInt(m[1]) < 1 || toInt(m[2]) < 1 || toInt(m[2]) > 12 || toInt(m[3]) < 1) return null;
  var p = { y: toInt(m[1]), mo: toInt(m[2]), d: toInt(m[3]), h: toInt(m[4]), mi: toInt(m[5]), s: toInt(m[6]) };
  p.d = Math.min(p.d, daysInMonth(p.y, p.mo));
  return p;
}

function dateNow(now) {
  var t = now || new Date();
  return { y: t.getFullYear(), mo: t.getMonth() + 1, d: t.getDate(), h: t.getHours(), mi: t.getMinutes(), s: t.getSeconds() };
}

function pad2(n) { return (n < 10 ? "0" : "") + n; }

function dateText(p, seconds) {
  if (!p) return seconds ? dateNone + ":00" : dateNone;
  var y = String(p.y);
  while (y.length < 4) y = "0" + y;
  return y + "-" + pad2(p.mo) + "-" + pad2(p.d) + " " + pad2(p.h) + ":" + pad2(p.mi) + (seconds ? ":" + pad2(p.s) : "");
}

function wrap(v, lo, hi) { var n = hi - lo + 1; return ((v - lo) % n + n) % n + lo; }

// One up (+1) or down (-1) step of a field; none starts from now. A year
// outside 1 to 9998 becomes the current year; months and the clock wrap;
// a day beyond the month's length becomes its last day.
function dateStep(parts, field, delta, now) {
  var p = Object.assign({}, parts || dateNow(now));
  if (field === "y") { p.y += delta; if (p.y < 1 || p.y > 9998) p.y = dateNow(now).y; }
  else if (field === "mo") p.mo = wrap(p.mo + delta, 1, 12);
  else if (field === "d") p.d = wrap(p.d + delta, 1, daysInMonth(p.y, p.mo));
  else if (field === "h") p.h = wrap(p.h + delta, 0, 23);
  else if (field === "mi") p.mi = wrap(p.mi + delta, 0, 59);
  else if (field === "s") p.s = wrap(p.s + delta, 0, 59);
  p.d = Math.min(p.d, daysInMonth(p.y, p.mo));
  return p;
}

// o: title, value, seconds, onOK(text).
function dateEditor(o) {
  var parts = dateParts(o.value);
  var fields = [["y", "Year"], ["mo", "Month"], ["d", "Day"], ["h", "Hour"], ["mi", "Minute"]];
  if (o.seconds) fields.push(["s", "Second"]);
  var html = '<section class="date-fields">' + fields.map(function (f) {
    return '<span class="date-field" data-f="' + f[0] + '"><button type="button" data-step="1">\u25B2</button>' +
      '<b class="date-value"></b><button type="button" data-step="-1">\u25BC</button><i>' + f[1] + "</i></span>";
  }).join("") + '</section><p class="date-text"></p>';
  var id = messageBox({ id: "PropertyDate", title: o.title, html: html,
    buttons: [{ caption: "OK", click: function (b) { dialogClose(b); o.onOK(dateText(parts, o.seconds)); } },
      { caption: "Clear", click: function () { parts = null; draw(); } }, { caption: "Cancel" }] });
  var d = $("#" + id);
  function draw() {
    d.find(".date-field").each(function () {
      var f = $(this).attr("data-f"), v = parts ? parts[f] : 0;
      $(this).find(".date-value").text(f === "mo" ? (parts ? monthNames[v - 1] : "---") : f === "y" ? String(v) : pad2(v));
    });
    d.find(".date-text").text(parts ? dateText(parts, o.seconds) : "(none)");
  }
  d.find("[data-step]").on("click", function () {
    parts = dateStep(parts, $(this).closest(".date-field").attr("data-f"), toInt($(this).attr("data-step")));
    draw();
  });
  draw();
}

// ---- rake ---------------------------------------------------------------------------

var rakeFields = 9;

// Nine values (2 to 10 players): a shorter list repeats its last value.
function rakeExpand(value) {
  var items = String(value).split(",").map(function (s) { return s.trim(); });
  if (items.length === 1 && items[0] === "") return Array(rakeFields).fill("");
  var out = [];
  for (var i = 0; i < rakeFields; i++) out.push(i < items.length ? items[i] : items[items.length - 1]);
  return out.slice(0, rakeFields);
}

// Trailing values equal to the one before them (or blank) are dropped.
function rakeCompress(fields) {
  var v = fields.map(function (s) { return String(s).trim(); });
  while (v.length > 1 && (v[v.length - 1] === "" || v[v.length - 1] === v[v.length - 2])) v.pop();
  return v.join(",");
}

function rakeEditor(percent, cap, onOK) {
  var rows = "";
  for (var i = 0; i < rakeFields; i++) {
    rows += "<tr><td>" + (i + 2) + ' players</td><td><input type="text" class="rk-p" size="8"></td>' +
      '<td><input type="text" class="rk-c" size="8"></td></tr>';
  }
  var html = '<table class="rake"><tr><th></th><th>Rake Percent</th><th>Rake Cap</th></tr>' + rows +
    '<tr><td></td><td><button type="button" data-copy="rk-p">Copy Down</button></td><td><button type="button" data-copy="rk-c">Copy Down</button></td></tr></table>';
  var id = messageBox({ id: "PropertyRake", title: "Rake", html: html,
    buttons: [{ caption: "OK", click: function (b) {
      // Read the fields before closing: the closed box leaves the page with them.
      var col = function (c) { return $("#" + b + " ." + c).map(function () { return String($(this).val()); }).get(); };
      var percent = rakeCompress(col("rk-p")), cap = rakeCompress(col("rk-c"));
      dialogClose(b);
      onOK(percent, cap);
    } }, { caption: "Cancel" }] });
  var d = $("#" + id), p = rakeExpand(percent), c = rakeExpand(cap);
  d.find(".rk-p").each(function (i) { $(this).val(p[i]); });
  d.find(".rk-c").each(function (i) { $(this).val(c[i]); });
  // Copy Down: the first field's value into every field below it.
  d.find("[data-copy]").on("click", function () {
    var f = d.find("." + $(this).attr("data-copy"));
    f.val(String(f.first().val()));
  });
}

// ---- the level lists: blinds and payout -------------------------------------------------

var blindsDefaults = {
  "Default Holdem": "10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0, 100/200/0, 100/200/25, 200/400/25, 300/600/50, 400/800/50, 600/1200/75, 800/1600/75, 1000/2000/100, 1500/3000/150, 2000/4000/200, 3000/6000/300, 4000/8000/400, 6000/12000/600, 8000/16000/800, 10000/20000/1000, 15000/30000/1500, 20000/40000/2000, 25000/50000/2500, 35000/70000/3500, 45000/90000/4500, 55000/110000/5500, 70000/140000/7000, 85000/170000/8500, 100000/200000/10000, 125000/250000/12500",
  "Default 6+Holdem": "0/0/10, 0/0/20, 0/0/30, 0/0/40, 0/0/60, 0/0/80, 0/0/100, 0/0/150, 0/0/200, 0/0/250, 0/0/300, 0/0/400, 0/0/500, 0/0/600, 0/0/800, 0/0/1000, 0/0/1250, 0/0/1500, 0/0/1750, 0/0/2000, 0/0/2500, 0/0/3000, 0/0/3500, 0/0/4000, 0/0/5000, 0/0/6000, 0/0/7500, 0/0/10000, 0/0/15000, 0/0/20000",
  "Default Stud": "10/20/4, 15/30/6, 25/50/10, 50/100/20, 75/150/30, 100/200/40, 200/400/80, 300/600/120, 400/800/160, 600/1200/240, 800/1600/320, 1000/2000/400, 1500/3000/600, 2000/4000/800, 3000/6000/1200, 4000/8000/1600, 6000/12000/2400, 8000/16000/3200, 10000/20000/4000, 15000/30000/6000, 20000/40000/8000, 25000/50000/10000, 35000/70000/14000, 45000/90000/18000, 55000/110000/22000, 70000/140000/28000, 85000/170000/34000, 100000/200000/40000, 125000/250000/50000, 150000/300000/60000"
};

var payoutDefault = "2-4, 100.00|5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00|11-20, 45.00, 28.00, 17.00, 10.00|21-40, 36.00, 23.00, 15.00, 11.00, 8.00, 7.00|41-70, 30.00, 20.00, 14.00, 10.00, 8.00, 7.00, 6.00, 5.00|71-100, 29.00, 18.00, 12.50, 10.00, 8.00, 6.50, 5.50, 4.50, 3.50, 2.50|101-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, 4.50, 3.50, 2.50, 1.50, 1.00x10|201-400, 27.00, 16.50, 10.50, 8.00, 6.25, 4.75, 3.75, 2.75, 1.75, 1.25, 0.75x10, 0.50x20|401-700, 26.00, 15.50, 10.00, 7.50, 6.00, 4.50, 3.50, 2.50, 1.50, 1.00, 0.65x10, 0.40x20, 0.25x30|701-1000, 25.00, 15.00, 10.00, 7.25, 5.50, 4.25, 3.25, 2.25, 1.25, 0.75, 0.55x10, 0.40x20, 0.25x30, 0.15x30";

// A blind level "sb/bb/ante"; the bet columns follow the big blind.
function blindsLevels(text) {
  return String(text).split(",").map(function (s) { return s.trim(); }).filter(function (s) { return s !== ""; })
    .map(function (s) { var p = s.split("/"); return { sb: (p[0] || "0").trim(), bb: (p[1] || "0").trim(), ante: (p[2] || "0").trim() }; });
}

function blindsText(levels) { return levels.map(function (l) { return l.sb + "/" + l.bb + "/" + l.ante; }).join(", "); }

function blindsRows(levels) {
  return levels.map(function (l, i) {
    return { Level: String(i + 1), SB: l.sb, BB: l.bb, Ante: l.ante, SmallBet: l.bb, BigBet: String(toNum(l.bb) * 2) };
  });
}

function isAmount(t) { return /^\d+(\.\d+)?$/.test(String(t).trim()); }

// A level's check: "" when every value is a number not below zero.
function blindsLevelError(l) {
  if (!isAmount(l.sb)) return "Invalid Small Blind";
  if (!isAmount(l.bb)) return "Invalid Big Blind";
  if (!isAmount(l.ante)) return "Invalid Ante";
  return "";
}

// Payout percentages in hundredths, read from the decimal digits and rounded
// half up, so no binary fraction drifts into a total.
function hundredths(text) {
  var m = /^(\d*)(?:\.(\d*))?$/.exec(String(text).trim());
  if (!m || (m[1] === "" && (m[2] === undefined || m[2] === ""))) return null;
  var frac = (m[2] || "") + "000";
  return toInt(m[1] || "0") * 100 + toInt(frac.substring(0, 2)) + (toInt(frac.charAt(2)) >= 5 ? 1 : 0);
}

function hundredthsText(h) { return Math.floor(h / 100) + "." + pad2(h % 100); }

var entrantsError = "Entrants must a number (2 to 1000) or two numbers separated by a dash to indicate a range.";

// One payout row "entrants, p, p x m, ...": {entrants, items:[{h, m}]} or {error}.
function payoutRow(text) {
  var parts = String(text).split(",").map(function (s) { return s.trim(); });
  var e = /^(\d+)(?:\s*-\s*(\d+))?$/.exec(parts[0]);
  var lo = e ? toInt(e[1]) : 0, hi = e ? (e[2] === undefined ? lo : toInt(e[2])) : 0;
  if (!e || lo < 2 || hi > 1000 || lo > hi) return { error: entrantsError };
  var items = [];
  for (var i = 1; i < parts.length; i++) {
    var item = parts[i];
    if (item === "") continue;
    var x = item.toLowerCase().indexOf("x");
    var h = hundredths(x < 0 ? item : item.substring(0, x));
    if (h === null || h > 10000) return { error: "'" + item + "' is not a valid percentage from 0.00 to 100.00" };
    var mult = 1;
    if (x >= 0) {
      var mt = item.substring(x + 1).trim();
      mult = /^\d+$/.test(mt) ? toInt(mt) : 0;
      if (mult < 1 || mult > 1000) return { error: "'" + item + "' does not contain a valid multiplier from 1 to 1000" };
    }
    items.push({ h: h, m: mult });
  }
  return { entrants: e[2] === undefined ? String(lo) : lo + "-" + hi, items: items };
}

function payoutRowText(r) {
  return [r.entrants].concat(r.items.map(function (it) { return hundredthsText(it.h) + (it.m > 1 ? "x" + it.m : ""); })).join(", ");
}

function payoutPlaces(r) { return r.items.reduce(function (a, it) { return a + it.m; }, 0); }
function payoutTotal(r) { return hundredthsText(r.items.reduce(function (a, it) { return a + it.h * it.m; }, 0)); }

// The whole value: rows separated by "|"; the first faulty row's text.
function payoutRows(text) {
  var rows = [];
  var parts = String(text).split("|").filter(function (s) { return s.trim() !== ""; });
  for (var i = 0; i < parts.length; i++) {
    var r = payoutRow(parts[i]);
    if (r.error) return { error: r.error, rows: rows };
    rows.push(r);
  }
  return { rows: rows };
}

function payoutText(rows) { return rows.map(payoutRowText).join("|"); }

// A list of levels (blinds) or rows (payout) with Edit, Add, Insert and
// Remove, defaults, and saving to and loading from a file.
// o: id, title, columns, rowsOf(items), items, editItem(item, done(item)),
// texts {none, noInsert, keep}, defaults [[caption, items]], newItem(),
// text(items), save {type, key}, load type, onOK(text).
var listEditor = null;

function listEditorOpen(o) {
  var items = o.items.slice();
  var buttons = [["edit", o.words[0]], ["add", o.words[1]], ["insert", o.words[2]], ["remove", o.words[3]]];
  var html = '<section class="vgrid-wrap"><div class="vgrid"></div></section><p class="list-buttons">' +
    buttons.map(function (b) { return '<button type="button" data-le="' + b[0] + '">' + esc(b[1]) + "</button>"; }).join("") + "</p>" +
    '<p class="list-buttons">' + o.defaults.map(function (df, i) { return '<button type="button" data-def="' + i + '">' + esc(df[0]) + "</button>"; }).join("") +
    '<button type="button" data-le="save">Save to File</button><button type="button" data-le="load">Load from File</button></p>';
  var id = messageBox({ id: o.id, title: o.title, html: html,
    buttons: [{ caption: "OK", click: function (b) { dialogClose(b); listEditor = null; o.onOK(o.text(items)); } },
      { caption: "Cancel", click: function (b) { dialogClose(b); listEditor = null; } }] });
  var d = $("#" + id).addClass("listedit");
  var view = makeGridView(d.find(".vgrid")[0], makeGridModel({ columns: o.columns, sortable: false }), {
    onDouble: function (r) { edit(toInt(r._i)); } });
  function draw(at) {
    var rows = o.rowsOf(items);
    rows.forEach(function (r, i) { r._i = i; r._sel = i === at; });
    view.model.setRows(rows);
    view.draw(true);
  }
  function selectedIndex() { var r = view.model.selected()[0]; return r ? toInt(r._i) : -1; }
  function edit(at) { o.editItem(items[at], function (it) { items[at] = it; draw(at); }); }
  d.find("[data-le]").on("click", function () {
    var what = $(this).attr("data-le"), at = selectedIndex();
    if (what === "edit") { if (at < 0) messageShow(esc(o.texts.none)); else edit(at); }
    else if (what === "add") o.editItem(o.newItem(items), function (it) { items.push(it); draw(items.length - 1); });
    else if (what === "insert") {
      if (at < 0) { messageShow(esc(o.texts.noInsert)); return; }
      o.editItem(o.newItem(items), function (it) { items.splice(at, 0, it); draw(at); });
    } else if (what === "remove") {
      if (at < 0) messageShow(esc(o.texts.none));
      else if (items.length <= 1) messageShow(esc(o.texts.keep));
      else { items.splice(at, 1); draw(Math.min(at, items.length - 1)); }
    } else if (what === "save") {
      var ctx = {};
      ctx[o.save.key] = o.text(items);
      fileBrowse("Save to File", o.save.type, ctx);
    } else if (what === "load") fileBrowse("Load from File", o.loadType, {});
  });
  d.find("[data-def]").on("click", function () { items = o.defaults[toInt($(this).attr("data-def"))][1](); draw(-1); });
  listEditor = { id: id, load: function (text) { items = o.parse(text); draw(-1); } };
  draw(-1);
  dialogPlace(d[0]);
}

// An imported file's text replaces the open editor's list.
function listEditorLoad(id, text) { if (listEditor && listEditor.id === id && dialogIsOpen(id)) listEditor.load(text); }
show.BlindsImport = function () { listEditorLoad("PropertyBlinds", state.data.blindsImport); };
show.PayoutImport = function () { listEditorLoad("PropertyPayout", state.data.payoutImport); };

// A small form of labelled fields; check(values) gives an error text or "".
function fieldsDialog(id, title, labels, values, check, done) {
  var html = labels.map(function (l, i) {
    return '<p><label>' + esc(l) + '</label><input type="text" class="fd" data-i="' + i + '" size="' + (labels.length > 2 ? 12 : 50) + '"></p>';
  }).join("");
  var bid = messageBox({ id: id, title: title, html: html,
    buttons: [{ caption: "OK", enter: true, click: function (b) {
      var v = $("#" + b + " .fd").map(function () { return String($(this).val()).trim(); }).get();
      var err = check(v);
      if (err) { messageShow(esc(err)); return; }
      dialogClose(b);
      done(v);
    } }, { caption: "Cancel" }] });
  $("#" + bid + " .fd").each(function (i) { $(this).val(values[i]); });
}

function blindsEditor(title, value, set) {
  listEditorOpen({ id: "PropertyBlinds", title: title, items: blindsLevels(value), parse: blindsLevels,
    words: ["Edit Level", "Add Level", "Insert Level", "Remove Level"],
    columns: [{ field: "Level", caption: "Level", width: 50, right: true }, { field: "SB", caption: "Small Blind", width: 90, right: true },
      { field: "BB", caption: "Big Blind", width: 90, right: true }, { field: "Ante", caption: "Ante", width: 80, right: true },
      { field: "SmallBet", caption: "Small Bet", width: 90, right: true }, { field: "BigBet", caption: "Big Bet", width: 90, right: true }],
    rowsOf: blindsRows,
    texts: { none: "No level selected", noInsert: "No level selected for insert", keep: "You must keep at least 1 level" },
    defaults: Object.keys(blindsDefaults).map(function (k) { return [k, function () { return blindsLevels(blindsDefaults[k]); }]; }),
    newItem: function (items) { return Object.assign({}, items[items.length - 1] || { sb: "0", bb: "0", ante: "0" }); },
    editItem: function (l, done) {
      fieldsDialog("PropertyBlindsLevel", "Blind Level", ["Small Blind", "Big Blind", "Ante"], [l.sb, l.bb, l.ante],
        function (v) { return blindsLevelError({ sb: v[0], bb: v[1], ante: v[2] }); },
        function (v) { done({ sb: v[0], bb: v[1], ante: v[2] }); });
    },
    text: blindsText, save: { type: "BlindsExport", key: "blinds" }, loadType: "BlindsImport", onOK: set });
}

function payoutEditor(title, value, set) {
  var parsed = payoutRows(value);
  if (parsed.error) messageShow(esc(parsed.error));
  var parse = function (t) { return payoutRows(t).rows; };
  listEditorOpen({ id: "PropertyPayout", title: title, items: parsed.rows, parse: parse,
    words: ["Edit Row", "Add Row", "Insert Row", "Remove Row"],
    columns: [{ field: "Entrants", caption: "Entrants", width: 80 }, { field: "Places", caption: "Places", width: 60, right: true },
      { field: "Total", caption: "Total", width: 70, right: true }, { field: "Payout", caption: "Payout", width: 400 }],
    rowsOf: function (rows) {
      return rows.map(function (r) {
        return { Entrants: r.entrants, Places: String(payoutPlaces(r)), Total: payoutTotal(r), Payout: payoutRowText(r).split(", ").slice(1).join(", ") };
      });
    },
    texts: { none: "No row selected", noInsert: "No row selected for insert", keep: "You must keep at least 1 row" },
    defaults: [["Default", function () { return parse(payoutDefault); }]],
    newItem: function () { return { entrants: "", items: [] }; },
    editItem: function (r, done) {
      var pays = payoutRowText(r).split(", ").slice(1).join(", ");
      fieldsDialog("PropertyPayoutRow", "Payout Row", ["Entrants", "Payouts"], [r.entrants, pays],
        function (v) { return payoutRow(v[0] + ", " + v[1]).error || ""; },
        function (v) { done(payoutRow(v[0] + ", " + v[1])); });
    },
    text: payoutText, save: { type: "PayoutExport", key: "payout" }, loadType: "PayoutImport", onOK: set });
}
