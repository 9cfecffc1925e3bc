// The property editor of ring games, tournaments and accounts, built from
// the server's EditRequest answer (parallel arrays Key, Prop, Val, Edit,
// Type, Pick, Help), and the small value editors: text, memo, pick, file
// and mixed list. Values and help texts are text; the help line's <b> is
// the only markup.

var editorKinds = {
  RingGamesEditRequest: { prefix: "RingGames", noun: "Ring Game", plural: "Ring Games", list: "Tables" },
  TournamentsEditRequest: { prefix: "Tournaments", noun: "Tournament", plural: "Tournaments", list: "Tables" },
  AccountsEditRequest: { prefix: "Accounts", noun: "Account", plural: "Accounts", list: "Accounts" }
};

var unchangedText = "(unchanged)";
var onlineText = "** Changes not allowed while game is currently online **";

function editorTitle(kind, action, count) {
  if (action === "Add") return "New " + kind.noun;
  if (action === "Clone") return "Clone " + kind.noun;
  return count > 1 ? "Editing " + count + " " + kind.plural : "Edit " + kind.noun;
}

// The editor's model from the answer: one row per property.
function editorModel(m) {
  var kind = editorKinds[m.Command];
  var n = parallelCount(m, ["Key", "Prop", "Val", "Edit", "Type", "Pick", "Help"]);
  var list = arr(m[kind.list]).map(String), multi = m.Action === "Edit" && list.length > 1;
  var rows = [];
  for (var i = 0; i < n; i++) {
    rows.push({ key: String(m.Key[i]), label: String(m.Prop[i]), value: String(m.Val[i]), editable: isYes(m.Edit[i]),
      type: String(m.Type[i]), pick: String(m.Pick[i]), help: String(m.Help[i]), changed: false });
  }
  return { kind: kind, action: String(m.Action), list: list, multi: multi, online: isYes(m.Online), rows: rows,
    title: editorTitle(kind, m.Action, list.length) };
}

// What a row shows: "(unchanged)" in a multi-edit until the user set it.
function editorShown(ed, r) { return ed.multi && !r.changed ? unchangedText : r.value; }

// Why a row may not be edited, or "" when it may.
function editorRefusal(ed, index) {
  var r = ed.rows[index];
  if (!r.editable) return "You do not have write access to this property (" + r.label + ")";
  if (index === 0 && ed.multi) return "Cannot change Name property in multi-edit mode";
  if (index === 0 && ed.action === "Edit" && ed.kind.prefix === "Accounts") return "Cannot change account name. Use Clone function instead.";
  return "";
}

// The command OK sends: every row for Add and Clone; for Edit the first row
// and the rows the user set, with the edited names.
function editorCommand(ed) {
  var keys = [], values = [];
  ed.rows.forEach(function (r, i) {
    if (ed.action !== "Edit" || i === 0 || r.changed) { keys.push(r.key); values.push(r.value); }
  });
  var c = { Action: ed.action, Keys: keys, Values: values };
  if (ed.action === "Edit") c[ed.kind.list] = ed.list;
  return c;
}

function editorHelpHtml(r) { return r ? "<b>" + esc(r.label) + ":</b> " + esc(r.help) : ""; }

// ---- the dialog ---------------------------------------------------------------------

var propEditor = { ed: null, view: null };

function editorGridRows(ed) {
  return ed.rows.map(function (r, i) {
    return { Property: r.label, Value: editorShown(ed, r), _i: i, _color: r.editable ? "" : "red" };
  });
}

function editorRedraw() {
  var ed = propEditor.ed, v = propEditor.view, sel = v.model.selected()[0];
  var rows = editorGridRows(ed);
  if (sel) rows[sel._i]._sel = true;
  v.model.setRows(rows);
  v.draw(true);
}

function editorOpen(m) {
  var ed = editorModel(m);
  propEditor.ed = ed;
  var d = $("#PropertyEditor");
  dialogOpen("PropertyEditor", { title: ed.title });
  if (!propEditor.view) {
    var model = makeGridModel({ columns: [{ field: "Property", caption: "Property", width: 200 }, { field: "Value", caption: "Value", width: 300 }], sortable: false });
    propEditor.view = makeGridView(d.find(".prop-grid")[0], model, {
      onSelect: function (r) { d.find(".help-line").html(editorHelpHtml(propEditor.ed.rows[r._i])); },
      onDouble: function (r) { editorEditRow(r._i); }
    });
    d.find(".prop-edit").on("click", function () {
      var r = propEditor.view.model.selected()[0];
      if (r) editorEditRow(r._i);
    });
    d.find(".prop-ok").on("click", editorOk);
    d.find(".prop-cancel").on("click", function () { dialogClose("PropertyEditor"); propEditor.ed = null; });
  }
  d.find(".help-line").empty();
  d.find(".prop-online").text(ed.online ? onlineText : "").toggle(ed.online);
  d.find(".prop-ok").prop("disabled", ed.online);
  propEditor.view.model.rows = [];
  editorRedraw();
}

function editorOk() {
  var ed = propEditor.ed;
  if (!ed || ed.online) return;
  cmd[ed.kind.prefix + "Edit"](editorCommand(ed));
}

function editorClose() {
  propEditor.ed = null;
  if (dialogIsOpen("PropertyEditor")) dialogClose("PropertyEditor");
}

show.RingGamesEditRequest = editorOpen;
show.TournamentsEditRequest = editorOpen;
show.AccountsEditRequest = editorOpen;
show.RingGamesEditOk = editorClose;
show.TournamentsEditOk = editorClose;
show.AccountsEditOk = editorClose;

// A value the user set: the row is marked changed.
function editorSet(index, value) {
  var ed = propEditor.ed;
  if (!ed || !ed.rows[index]) return;
  ed.rows[index].value = String(value);
  ed.rows[index].changed = true;
  editorRedraw();
}

function editorRowByKey(ed, key) {
  for (var i = 0; i < ed.rows.length; i++) if (ed.rows[i].key === key) return i;
  return -1;
}

// Opens the editor of the row's type.
function editorEditRow(index) {
  var ed = propEditor.ed, r = ed && ed.rows[index];
  if (!r) return;
  var no = editorRefusal(ed, index);
  if (no) { messageShow(esc(no)); return; }
  var title = r.label, set = function (v) { editorSet(index, v); };
  // a multi-edit row the user has not set starts empty
  var value = editorShown(ed, r) === unchangedText ? "" : r.value;
  switch (r.type) {
    case "ptPick": pickEditor(title, r.pick, value, false, set); break;
    case "ptAP": pickEditor(title, r.pick, value, true, set); break;
    case "ptMemo": memoEditor(title, value, set); break;
    case "ptMix": mixedEditor(title, r.pick, value, set); break;
    case "ptFile": fileEditor(title, value, set); break;
    case "ptDate": dateEditor({ title: title, value: value, seconds: false, onOK: set }); break;
    case "ptColor": propColor(title, value, set); break;
    case "ptHash": propHash(title, value, set); break;
    case "ptBlinds": blindsEditor(title, value, set); break;
    case "ptPayout": payoutEditor(title, value, set); break;
    case "ptRake": rakeOpen(ed); break;
    default: textEditor(title, value, set);
  }
}

// The colour and hash editors are the setting editors' own.
function propColor(title, value, set) {
  if (typeof colorEditor === "function") colorEditor({ title: title, value: value, onOK: set });
  else textEditor(title, value, set);
}

function propHash(title, value, set) {
  if (typeof hashEditor === "function") hashEditor({ title: title, value: value, onOK: set });
  else textEditor(title, value, set);
}

// RakePercent and RakeCap are edited together.
function rakeOpen(ed) {
  var p = editorRowByKey(ed, "RakePercent"), c = editorRowByKey(ed, "RakeCap");
  var val = function (i) { return i < 0 || editorShown(ed, ed.rows[i]) === unchangedText ? "" : ed.rows[i].value; };
  var start = [val(p), val(c)];
  // a multi-edit row left blank stays unchanged
  function put(i, v, was) {
    if (i < 0 || (ed.multi && !ed.rows[i].changed && v === was)) return;
    ed.rows[i].value = v;
    ed.rows[i].changed = true;
  }
  rakeEditor(start[0], start[1], function (percent, cap) {
    put(p, percent, start[0]);
    put(c, cap, start[1]);
    editorRedraw();
  });
}

// ---- text, memo, pick, file ------------------------------------------------------------

function valueDialog(id, title, html, onOk) {
  messageBox({ id: id, title: title, html: html,
    buttons: [{ caption: "OK", enter: true, click: function (b) { if (onOk(b) !== false) dialogClose(b); } }, { caption: "Cancel" }] });
  return $("#" + id);
}

function textEditor(title, value, set) {
  var d = valueDialog("PropertyText", title, '<p><input type="text" class="pv" size="50"></p>',
    function (id) { set(String($("#" + id + " .pv").val())); });
  d.find(".pv").val(value).trigger("focus");
}

function memoEditor(title, value, set) {
  var d = valueDialog("PropertyMemo", title, '<p><textarea class="pv" rows="10" cols="60"></textarea></p>',
    function (id) { set(String($("#" + id + " .pv").val())); });
  d.find(".pv").val(value);
}

var apNone = "* none *";

// The pick list's items; ptAP offers "* none *" (the empty value) first.
function pickChoices(pick, withNone) {
  var items = String(pick) === "" ? [] : String(pick).split("|");
  return withNone ? [apNone].concat(items) : items;
}

function pickEditor(title, pick, value, withNone, set) {
  var d = valueDialog("PropertyPick", title, '<p><select class="pv" size="10"></select></p>', function (id) {
    var v = $("#" + id + " .pv").val();
    if (v === null || v === undefined) return false;
    set(withNone && v === apNone ? "" : String(v));
  });
  var sel = d.find(".pv");
  pickChoices(pick, withNone).forEach(function (it) { $("<option></option>").text(it).val(it).appendTo(sel); });
  sel.val(withNone && value === "" ? apNone : value);
}

function fileEditor(title, value, set) {
  var d = valueDialog("PropertyFile", title,
    '<p><input type="text" class="pv" size="50"> <button type="button" class="pv-browse">Browse</button></p>',
    function (id) { set(String($("#" + id + " .pv").val())); });
  d.find(".pv").val(value);
  d.find(".pv-browse").on("click", function () {
    fileBrowse("Browse", "Property", { onProperty: function (file) { $("#PropertyFile .pv").val(file); } });
  });
}

// ---- the mixed list -----------------------------------------------------------------------

// The chosen games of a value (", "-separated), and the value of a choice.
function mixedChosen(value) { return String(value).split(",").map(function (s) { return s.trim(); }).filter(function (s) { return s !== ""; }); }
function mixedValue(chosen) { return chosen.join(", "); }

function mixedEditor(title, pick, value, set) {
  var chosen = mixedChosen(value);
  var d = valueDialog("PropertyMixed", title,
    '<section class="mixed"><select class="mx-games" size="12"></select><span class="mx-buttons">' +
    '<button type="button" data-mx="add">Add &gt;</button><button type="button" data-mx="remove">&lt; Remove</button>' +
    '<button type="button" data-mx="up">Up</button><button type="button" data-mx="down">Down</button></span>' +
    '<select class="mx-chosen" size="12"></select></section>',
    function () { set(mixedValue(chosen)); });
  var games = d.find(".mx-games"), right = d.find(".mx-chosen");
  pickChoices(pick, false).forEach(function (g) { $("<option></option>").text(g).val(g).appendTo(games); });
  function draw(at) {
    right.empty();
    chosen.forEach(function (g, i) { $("<option></option>").text(g).val(String(i)).appendTo(right); });
    if (at !== undefined && at >= 0 && at < chosen.length) right.val(String(at));
  }
  draw();
  d.find("[data-mx]").on("click", function () {
    var what = $(this).attr("data-mx"), at = right.val() === null ? -1 : toInt(right.val());
    if (what === "add") { var g = games.val(); if (g !== null) { chosen.push(String(g)); draw(chosen.length - 1); } return; }
    if (at < 0) return;
    if (what === "remove") { chosen.splice(at, 1); draw(Math.min(at, chosen.length - 1)); }
    else if (what === "up" && at > 0) { chosen.splice(at - 1, 0, chosen.splice(at, 1)[0]); draw(at - 1); }
    else if (what === "down" && at < chosen.length - 1) { chosen.splice(at + 1, 0, chosen.splice(at, 1)[0]); draw(at + 1); }
  });
}
