// The server-side file browser ("Browse"): the server lists a folder (Name,
// Size, Date); drives, folders, the parent and the root carry an icon and
// open with a double click; a double click on a file, or OK, completes the
// purpose the browser was opened for (its Type, through browseFollowUp).
// The console remembers what the opener handed it (tables, accounts, the
// setting's key, a property editor's callback) until the next browse.
// Every name and path is text.

var browseNav = { "<drive>": "Drive", "<folder>": "Folder", "<parent>": "Folder", "<root>": "Folder" };
var browseState = { ctx: {}, m: null, selected: -1 };

// Opens the browser: Path "" lists the server's default folder.
// ctx: what the follow-up needs (see browseFollowUp), onProperty(file) for a
// property editor's file, onDone() after the follow-up was sent.
function browseOpen(title, type, path, ctx) {
  browseState.ctx = ctx || {};
  cmd.SystemBrowseStart({ Title: String(title), Type: String(type), Path: String(path || "") });
}

function browseIsFolderChoice(type) { return type === "Folder"; }

function browseRows(m) {
  var n = parallelCount(m, ["Name", "Size", "Date"]), rows = [];
  for (var i = 0; i < n; i++) rows.push({ name: String(m.Name[i]), size: String(m.Size[i]), date: String(m.Date[i]) });
  return rows;
}

show.SystemBrowse = function (m) {
  var rows = browseRows(m);
  var type = String(m.Type || "");
  browseState.m = { title: String(m.Title || ""), type: type, path: String(m.Path || ""), rows: rows };
  browseState.selected = -1;
  var d = $("#SystemEditBrowse");
  d.find(".browse-title").text(browseState.m.title);
  d.find(".browse-path").text(browseState.m.path);
  var list = d.find(".browse-list").empty();
  rows.forEach(function (r, i) {
    var line = $('<p class="browse-row"><span class="b-name"></span><span class="b-size"></span><span class="b-date"></span></p>');
    var icon = browseNav[r.size];
    if (icon) line.addClass("nav").find(".b-name").addClass("icon-" + icon.toLowerCase());
    line.find(".b-name").text(r.name);
    line.find(".b-size").text(icon ? "" : r.size);
    line.find(".b-date").text(r.date);
    line.attr("data-index", i).appendTo(list);
  });
  d.find(".browse-name").val("").prop("disabled", browseIsFolderChoice(type));
  d.find(".browse-overwrite-line").toggle(browseMayOverwrite(type));
  d.find(".browse-overwrite").prop("checked", false);
  dialogOpen("SystemEditBrowse", { title: "Browse" });
  var at = rows.findIndex(function (r) { return r.name === String(m.Select || ""); });
  if (at >= 0) browseSelect(at, true);
};

function browseSelect(i, scroll) {
  var m = browseState.m, r = m && m.rows[i];
  if (!r) return;
  browseState.selected = i;
  var rowsEl = $("#SystemEditBrowse .browse-row");
  rowsEl.removeClass("sel");
  var el = rowsEl.eq(i).addClass("sel");
  if (scroll && el[0] && el[0].scrollIntoView) el[0].scrollIntoView({ block: "nearest" });
  var nav = !!browseNav[r.size];
  // a file names the result; choosing a folder names the selected folder
  if (!nav || (browseIsFolderChoice(m.type) && r.size === "<folder>")) $("#SystemEditBrowse .browse-name").val(r.name);
}

function browseOpenEntry(r) {
  var m = browseState.m;
  cmd.SystemEditBrowse({ Title: m.title, Type: m.type, Path: m.path, Name: r.name });
}

// OK: the follow-up of the Type with File = the shown Path + the name.
function browseOk() {
  var m = browseState.m;
  if (!m) return;
  var name = String($("#SystemEditBrowse .browse-name").val());
  var overwrite = browseMayOverwrite(m.type) && $("#SystemEditBrowse .browse-overwrite").prop("checked");
  var ctx = browseState.ctx || {};
  var r = browseFollowUp(m.type, m.path, name, overwrite, ctx);
  // a purpose that needs a file waits for its name
  if (r && name === "" && !browseIsFolderChoice(m.type)) return;
  dialogClose("SystemEditBrowse");
  if (!r) return;
  if (r.Property !== undefined) { if (ctx.onProperty) ctx.onProperty(r.Property); return; }
  var keys = {};
  for (var k in r) if (k !== "Command" && Object.prototype.hasOwnProperty.call(r, k)) keys[k] = r[k];
  cmd[r.Command](keys);
  if (ctx.onDone) ctx.onDone();
}

// The down arrow: the selected file's download link.
function browseDownload() {
  var m = browseState.m, r = m && m.rows[browseState.selected];
  if (!r || browseNav[r.size]) return;
  cmd.SystemBrowseDownload({ Path: m.path, Name: r.name });
}

function fileBrowserInstall() {
  var d = $("#SystemEditBrowse");
  var list = d.find(".browse-list");
  var last = { i: -1, at: -1e9 };
  // a second click on the same entry within the double-click time opens it
  list.on("click", ".browse-row", function () {
    var i = toInt($(this).attr("data-index")), now = Date.now();
    var dbl = last.i === i && now - last.at <= doubleClickMs;
    last = dbl ? { i: -1, at: -1e9 } : { i: i, at: now };
    browseSelect(i, false);
    if (!dbl) return;
    var r = browseState.m.rows[i];
    if (browseNav[r.size]) browseOpenEntry(r); else browseOk();
  });
  d.find(".browse-ok").on("click", browseOk);
  d.find(".browse-cancel").on("click", function () { dialogClose("SystemEditBrowse"); });
  d.find(".browse-download").on("click", browseDownload);
}
