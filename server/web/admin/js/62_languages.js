// The Language tab: the language grid (Description, Default, Language 1 to
// 5; category rows bold after a blank row, as in the settings grid; an
// inactive language's header says so), its help line, and the tools Edit,
// New Search, Search Again, Validate, Copy, Delete, Import and Export.
// Language texts are shown raw, as text: here they are edited.

var langView = null;
var langSearch = null;   // the last search: text, caseSensitive, columns

function langHeader(n, enable) {
  if (n === 0) return "Default";
  return "Language " + n + (enable[n] ? "" : " (inactive)");
}

function langColumns(enable) {
  var cols = [{ field: "Description", caption: "Description", width: 260 }];
  for (var n = 0; n < 6; n++) cols.push({ field: "L" + n, caption: langHeader(n, enable), width: 180 });
  return cols;
}

function langRowsFrom(store) {
  var out = [], first = true;
  store.rows.forEach(function (r) {
    if (r.Key === "") {
      if (!first) out.push({ Description: "", _blank: true });
      out.push({ Description: r.Desc, _bold: true, _header: true });
    } else {
      var row = { Description: r.Desc, _lang: r, _indent: true };
      for (var n = 0; n < 6; n++) row["L" + n] = r.Values[n];
      out.push(row);
    }
    first = false;
  });
  return out;
}

function langHelpHtml(row) {
  if (!row || !row._lang) return "";
  var r = row._lang;
  return "<b>" + esc(r.Desc) + "</b>" + esc(" (" + r.Key + ")" + (r.Help !== "" ? " - " + r.Help : ""));
}

// The selected text rows (category and blank rows carry no key).
function langSelected() { return langView.model.selected().filter(function (r) { return !!r._lang; }); }

// ---- pure checks ------------------------------------------------------------------

var langChecks = [
  { name: "Missing %n% place holders", noun: " missing %n% place holder", tail: "" },
  { name: "Empty settings", noun: " empty setting", tail: "" },
  { name: "Default settings", noun: " setting", tail: " equal to the default value" },
  { name: "Non-default settings", noun: " setting", tail: " not equal to the default value" }
];

// Whether a text row fails check `check` (0..3) for language n (1..5).
function langRowFails(r, check, n) {
  var text = r.Values[n], def = r.Values[0];
  if (check === 0) {
    for (var p = 1; def.indexOf("%" + p + "%") >= 0; p++) if (text.indexOf("%" + p + "%") < 0) return true;
    return false;
  }
  if (check === 1) return text === "";
  if (check === 2) return text === def;
  return text !== def;
}

function langValidateText(check, n, count) {
  var c = langChecks[check];
  return "Language " + n + " has " + count + c.noun + (count !== 1 ? "s" : "") + c.tail + (count > 1 ? " (now selected)" : "");
}

// The index of the first text row at or after `from` holding the search text.
function langFind(rows, from, s) {
  var needle = s.caseSensitive ? s.text : s.text.toLowerCase();
  for (var i = Math.max(0, from); i < rows.length; i++) {
    var r = rows[i]._lang;
    if (!r) continue;
    for (var c = 0; c < s.columns.length; c++) {
      var col = s.columns[c], v = col === "Description" ? r.Desc : r.Values[toInt(col.substring(1))];
      if ((s.caseSensitive ? v : v.toLowerCase()).indexOf(needle) >= 0) return i;
    }
  }
  return -1;
}

// ---- the tools ----------------------------------------------------------------------

function langSelectOnly(indexes) {
  var m = langView.model;
  m.rows.forEach(function (r) { r._sel = false; });
  indexes.forEach(function (i) { m.rows[i]._sel = true; });
  if (indexes.length) m.current = indexes[0];
  m.version++;
  $("#LangHelp").html(langHelpHtml(m.rows[indexes[0]]));
  if (indexes.length) langView.body[0].scrollTop = Math.max(0, indexes[0] * langView.rowHeight - langView.body[0].clientHeight / 3);
  langView.draw(false);
}

function langSearchFrom(from) {
  var at = langFind(langView.model.rows, from, langSearch);
  if (at < 0) { messageShow(esc("\"" + langSearch.text + "\" not found")); return; }
  langSelectOnly([at]);
}

function langLanguageOptions(first) {
  var html = "";
  for (var n = first; n < 6; n++) html += '<option value="' + n + '">' + esc(n === 0 ? "Default" : "Language " + n) + "</option>";
  return html;
}

tool.Lang.Edit = function () {
  var sel = langSelected();
  if (!sel.length) { messageShow("No record selected"); return; }
  if (sel.length > 1) { messageShow("More than 1 record selected"); return; }
  var r = sel[0]._lang;
  // (the description is in the markup before the box opens: on a phone the
  // box is scaled to the size it has then)
  var html = '<p class="lang-desc">' + esc(r.Desc + " (" + r.Key + ")") + '</p><p>Default</p><textarea class="lang-v" data-n="0" rows="2" cols="60" readonly></textarea>';
  for (var n = 1; n < 6; n++) html += "<p>" + esc(langHeader(n, state.data.language.enable)) + '</p><textarea class="lang-v" data-n="' + n + '" rows="2" cols="60"></textarea>';
  var id = messageBox({ id: "LanguageEdit", title: "Language Edit", html: html,
    buttons: [{ caption: "OK", click: function (box) {
      var changes = [];
      $("#" + box + " .lang-v").each(function () {
        var n = toInt($(this).attr("data-n")), v = String($(this).val());
        if (n > 0 && v !== r.Values[n]) changes.push({ Language: n, Key: r.Key, Value: v });
      });
      dialogClose(box);
      changes.forEach(function (c) { cmd.LanguageEdit(c); });
    } }, { caption: "Cancel" }] });
  $("#" + id + " .lang-v").each(function () { $(this).val(r.Values[toInt($(this).attr("data-n"))]); });
};

tool.Lang["New Search"] = function () {
  var cols = [["Description", "Description"]];
  for (var n = 0; n < 6; n++) cols.push(["L" + n, n === 0 ? "Default" : "Language " + n]);
  var html = '<p><input type="text" class="lang-text" size="40"></p>' +
    '<p class="check"><label><input type="checkbox" class="lang-case"> Perform case sensitive search</label></p>' +
    cols.map(function (c) { return '<p class="check"><label><input type="checkbox" data-col="' + c[0] + '" checked> ' + esc(c[1]) + "</label></p>"; }).join("") +
    ["Current row", "Next row", "First row"].map(function (s, i) {
      return '<p class="check"><label><input type="radio" name="LangFrom" value="' + i + '"' + (i === 2 ? " checked" : "") + "> " + s + "</label></p>";
    }).join("");
  var id = messageBox({ id: "LanguageSearch", title: "Language Search", html: html,
    buttons: [{ caption: "OK", click: function (box) {
      var d = $("#" + box);
      var s = { text: String(d.find(".lang-text").val()), caseSensitive: d.find(".lang-case").prop("checked"),
        columns: d.find("[data-col]:checked").map(function () { return $(this).attr("data-col"); }).get() };
      if (s.text === "" || !s.columns.length) return;
      var from = toInt(d.find('input[name="LangFrom"]:checked').val());
      dialogClose(box);
      langSearch = s;
      var cur = langView.model.current;
      langSearchFrom(from === 2 || cur < 0 ? 0 : from === 0 ? cur : cur + 1);
    } }, { caption: "Cancel" }] });
  if (langSearch) $("#" + id + " .lang-text").val(langSearch.text);
  $("#" + id + " .lang-text").trigger("focus");
};

tool.Lang["Search Again"] = function () {
  if (!langSearch) { tool.Lang["New Search"](); return; }
  var sel = langView.model.selected()[0];
  langSearchFrom(sel ? langView.model.rows.indexOf(sel) + 1 : 0);
};

tool.Lang.Validate = function () {
  var html = langChecks.map(function (c, i) {
    return '<p class="check"><label><input type="radio" name="LangCheck" value="' + i + '"' + (i === 0 ? " checked" : "") + "> " + esc(c.name) + "</label></p>";
  }).join("") + '<p><label>Language</label><select class="lang-n">' + langLanguageOptions(1) + "</select></p>";
  messageBox({ id: "LanguageValidate", title: "Language Validate", html: html,
    buttons: [{ caption: "OK", click: function (box) {
      var check = toInt($('#' + box + ' input[name="LangCheck"]:checked').val()), n = toInt($("#" + box + " .lang-n").val());
      dialogClose(box);
      var hits = [];
      langView.model.rows.forEach(function (r, i) { if (r._lang && langRowFails(r._lang, check, n)) hits.push(i); });
      langSelectOnly(hits);
      messageShow(esc(langValidateText(check, n, hits.length)));
    } }, { caption: "Cancel" }] });
};

// The items a Copy or Delete names: the selected keys, or ["*"] for all.
function langItemsHtml() {
  return '<p class="check"><label><input type="radio" name="LangItems" value="sel" checked> Selected items only</label></p>' +
    '<p class="check"><label><input type="radio" name="LangItems" value="all"> All items in column</label></p>';
}

function langItems(box) {
  if ($('#' + box + ' input[name="LangItems"]:checked').val() === "all") return ["*"];
  return langSelected().map(function (r) { return r._lang.Key; });
}

tool.Lang.Copy = function () {
  var html = langItemsHtml() + '<p><label>Source</label><select class="lang-src">' + langLanguageOptions(0) + "</select></p>" +
    '<p><label>Target</label><select class="lang-dst">' + langLanguageOptions(1) + "</select></p>";
  messageBox({ id: "LanguageCopy", title: "Language Copy", html: html,
    buttons: [{ caption: "OK", click: function (box) {
      var src = toInt($("#" + box + " .lang-src").val()), dst = toInt($("#" + box + " .lang-dst").val());
      if (src === dst) { messageShow("Target column must be different than source column"); return; }
      var keys = langItems(box);
      if (!keys.length) { messageShow("No record selected"); return; }
      dialogClose(box);
      cmd.LanguageCopy({ Source: src, Destination: dst, Keys: keys });
    } }, { caption: "Cancel" }] });
};

tool.Lang.Delete = function () {
  var html = langItemsHtml() + '<p><label>Language</label><select class="lang-n">' + langLanguageOptions(1) + "</select></p>";
  messageBox({ id: "LanguageDelete", title: "Language Delete", html: html,
    buttons: [{ caption: "OK", click: function (box) {
      var n = toInt($("#" + box + " .lang-n").val()), keys = langItems(box);
      if (!keys.length) { messageShow("No record selected"); return; }
      var q = keys[0] === "*" ? "Delete all items in Language " + n + " column?"
        : "Delete " + keys.length + " selected item" + (keys.length > 1 ? "s" : "") + " in Language " + n + " column?";
      dialogClose(box);
      messageConfirm(esc(q), null, function (ok) { if (ok) cmd.LanguageDelete({ Language: n, Keys: keys }); });
    } }, { caption: "Cancel" }] });
};

// Import and Export choose a language, then the file browser.
function langFileTool(id, title, type) {
  return function () {
    messageBox({ id: id, title: title,
      html: '<p><label>Language</label><select class="lang-n">' + langLanguageOptions(1) + "</select></p>",
      buttons: [{ caption: "OK", click: function (box) {
        var n = toInt($("#" + box + " .lang-n").val());
        dialogClose(box);
        browseOpen(title, type + n, "");
      } }, { caption: "Cancel" }] });
  };
}
tool.Lang.Import = langFileTool("LanguageImport", "Language Import", "LanguageImport");
tool.Lang.Export = langFileTool("LanguageExport", "Language Export", "LanguageExport");

// ---- the grid -----------------------------------------------------------------------

function languagesInstall() {
  var store = state.data.language;
  var box = $("#LangContent");
  var bar = $('<div class="selbar-box"></div>').appendTo(box);
  var gridBox = $('<div class="grid-box language"></div>').appendTo(box);
  $('<div class="help-line" id="LangHelp"></div>').appendTo(box);
  var model = makeGridModel({ columns: langColumns(store.enable), sortable: false });
  langView = makeGridView(gridBox[0], model, {
    rowClass: function (r) { return r._indent ? "indent" : ""; },
    onSelect: function (r) { $("#LangHelp").html(langHelpHtml(r)); },
    onDouble: function () { tool.Lang.Edit(); }
  });
  selectionBar(bar[0], langView);
  function rebuild() {
    var keys = {};
    langSelected().forEach(function (r) { keys[keyOf(r._lang.Key)] = true; });
    model.columns = langColumns(store.enable);
    model.setRows(langRowsFrom(store));
    model.rows.forEach(function (r) { if (r._lang && keys[keyOf(r._lang.Key)]) r._sel = true; });
    if (currentTab === "Lang") langView.draw(true);
  }
  store.onChange = function () { rebuild(); };
  var before = show.tabSelected;
  show.tabSelected = function (id) {
    if (before) before(id);
    if (id === "Lang") langView.draw(true);
  };
}
