// The blacklist dialogs: the "Player Blacklist: " + n list (ID, Date, Player,
// IP, PC, Match, Note; a click selects, a second click on a selected entry
// unselects it), Add and Edit (three criteria, any or all, a date and a
// note) and Remove after a confirmation. Every entry value is text. The list
// follows BlacklistUpdate while it shows.

var blacklistCriteria = [["Player", "Player Name"], ["IP", "IP Address"], ["PC", "PC"]];
var blacklistSelected = {};   // lower-case ID -> true

function blacklistDraw() {
  var store = state.data.blacklist;
  $("#Blacklist .bl-count").text("Player Blacklist: " + store.count());
  var list = $("#Blacklist .bl-list").empty();
  store.rows.forEach(function (r, k) {
    var line = $("<p class=\"bl-row\"></p>").attr("data-key", k).toggleClass("sel", !!blacklistSelected[k]);
    blacklistFields.forEach(function (f) { $("<span></span>").addClass("bl-" + f.toLowerCase()).text(r[f]).appendTo(line); });
    line.appendTo(list);
  });
}

function blacklistShow() {
  blacklistSelected = {};
  blacklistDraw();
  dialogOpen("Blacklist", { title: "Player Blacklist" });
}

function blacklistSelectedRows() {
  var out = [];
  state.data.blacklist.rows.forEach(function (r, k) { if (blacklistSelected[k]) out.push(r); });
  return out;
}

function twoDigits(n) { return (n < 10 ? "0" : "") + n; }

// Now as "YYYY-MM-DD HH:MM" in local time.
function blacklistNow(d) {
  var t = d || new Date();
  return t.getFullYear() + "-" + twoDigits(t.getMonth() + 1) + "-" + twoDigits(t.getDate()) + " " +
    twoDigits(t.getHours()) + ":" + twoDigits(t.getMinutes());
}

// The keys an Add or Edit sends, or an error text. A criterion counts only
// when it is checked and not blank: an entry without any would match (with
// "all") or refuse every player.
function blacklistEntryKeys(form) {
  var keys = { Date: String(form.Date), Match: form.Match === "All" ? "All" : "Any", Note: String(form.Note) };
  var any = false;
  blacklistCriteria.forEach(function (c) {
    var v = form.checked[c[0]] ? String(form[c[0]]).trim() : "";
    keys[c[0]] = v;
    if (v !== "") any = true;
  });
  return any ? keys : "You must enter at least one blacklist parameter";
}

// Add (entry undefined) or Edit of one entry.
function blacklistEditOpen(entry) {
  var d = $("#BlacklistAdd");
  blacklistCriteria.forEach(function (c) {
    var v = entry ? entry[c[0]] : "";
    d.find('[data-blc="' + c[0] + '"]').prop("checked", v !== "");
    d.find('[data-blv="' + c[0] + '"]').val(v);
  });
  d.find('input[name="BLMatch"][value="' + (entry && entry.Match === "All" ? "All" : "Any") + '"]').prop("checked", true);
  d.find(".bl-date").val(entry ? entry.Date : blacklistNow());
  d.find(".bl-note").val(entry ? entry.Note : "");
  d.data("blid", entry ? entry.ID : null);
  dialogOpen("BlacklistAdd", { title: entry ? "Edit Blacklist" : "Add to Blacklist" });
}

function blacklistEditOk() {
  var d = $("#BlacklistAdd");
  var form = { checked: {}, Match: d.find('input[name="BLMatch"]:checked').val(), Date: d.find(".bl-date").val(),
    Note: d.find(".bl-note").val() };
  blacklistCriteria.forEach(function (c) {
    form.checked[c[0]] = d.find('[data-blc="' + c[0] + '"]').prop("checked");
    form[c[0]] = d.find('[data-blv="' + c[0] + '"]').val();
  });
  var keys = blacklistEntryKeys(form);
  if (typeof keys === "string") { messageShow(esc(keys)); return; }
  var blid = d.data("blid");
  keys.Action = blid === null || blid === undefined ? "Add" : "Edit";
  if (keys.Action === "Edit") keys.BLID = String(blid);
  dialogClose("BlacklistAdd");
  cmd.BlacklistAction(keys);
}

function blacklistRemove() {
  var ids = blacklistSelectedRows().map(function (r) { return r.ID; });
  if (!ids.length) return;
  var q = "Remove " + ids.length + " selected blacklist entr" + (ids.length > 1 ? "ies" : "y") + "?";
  messageConfirm(esc(q), ids, function (ok) { if (ok) cmd.BlacklistAction({ Action: "Remove", BLIDs: ids }); });
}

function blacklistInstall() {
  var store = state.data.blacklist;
  store.onChange = function (what, row) {
    if (what === "del" && row) delete blacklistSelected[keyOf(row.ID)];
    if (dialogIsOpen("Blacklist")) blacklistDraw();
  };
  var d = $("#Blacklist");
  d.find(".bl-list").on("click", ".bl-row", function () {
    var k = $(this).attr("data-key");
    if (blacklistSelected[k]) delete blacklistSelected[k]; else blacklistSelected[k] = true;
    $(this).toggleClass("sel", !!blacklistSelected[k]);
  });
  d.find(".bl-add").on("click", function () { blacklistEditOpen(); });
  d.find(".bl-edit").on("click", function () {
    var sel = blacklistSelectedRows();
    if (sel.length === 1) blacklistEditOpen(sel[0]);
  });
  d.find(".bl-remove").on("click", blacklistRemove);
  d.find(".bl-close").on("click", function () { dialogClose("Blacklist"); });
  $("#BlacklistAdd .bl-ok").on("click", blacklistEditOk);
  $("#BlacklistAdd .bl-cancel").on("click", function () { dialogClose("BlacklistAdd"); });
}
