// The admin rights editor: rights profiles (a name and a flat object of
// rights key and "ReadOnly" or "ReadWrite"; a key the profile lacks is None),
// the seven areas' keys by label, and OK sending the deleted profiles first
// (Rights "") and then the changed ones.

var rightsAreas = [["Sys", "System"], ["Ring", "Ring Games"], ["Trny", "Tournaments"], ["Acct", "Accounts"],
  ["Conn", "Connections"], ["Log", "Logs"], ["Lang", "Language"]];
var rightsValues = ["None", "ReadOnly", "ReadWrite"];

function rightsParse(text) {
  var o;
  try { o = JSON.parse(String(text || "{}")); } catch (e) { o = {}; }
  return o && typeof o === "object" && !Array.isArray(o) ? o : {};
}

function profileNameError(name, names) {
  if (!/^[A-Za-z0-9]{1,15}$/.test(name)) return "Profile name must be from 1 to 15 alphanumeric characters";
  var k = name.toLowerCase();
  if (names.some(function (n) { return n.toLowerCase() === k; })) return "Profile " + name + " already exists";
  return "";
}

// The working copy of the profiles, pure: the editor's buttons change it,
// frames() gives the AdminRightsSet commands that OK sends.
function makeRightsEdit(profiles) {
  var e = { list: profiles.map(function (p) { return { name: p.name, rights: rightsParse(p.rights), changed: false }; }),
    deleted: [] };
  var onServer = profiles.map(function (p) { return p.name; });
  e.names = function () { return e.list.map(function (p) { return p.name; }); };
  e.get = function (name) { return e.list.filter(function (p) { return p.name === name; })[0] || null; };
  e.add = function (name, rights) {
    var err = profileNameError(name, e.names());
    if (err) return err;
    e.list.push({ name: name, rights: Object.assign({}, rights || {}), changed: true });
    return "";
  };
  e.remove = function (name) {
    e.list = e.list.filter(function (p) { return p.name !== name; });
    if (onServer.indexOf(name) >= 0 && e.deleted.indexOf(name) < 0) e.deleted.push(name);
  };
  e.set = function (name, keys, value) {
    var p = e.get(name);
    if (!p) return;
    keys.forEach(function (k) {
      if (value === "None") delete p.rights[k]; else p.rights[k] = value;
    });
    p.changed = true;
  };
  e.frames = function () {
    var out = e.deleted.map(function (n) { return { Profile: n, Rights: "" }; });
    e.list.forEach(function (p) { if (p.changed) out.push({ Profile: p.name, Rights: Object.assign({}, p.rights) }); });
    return out;
  };
  return e;
}

// An area's rows: each key by its label, with the profile's right.
function rightsAreaRows(init, area, rights) {
  var keys = arr(init && init[area + "Key"]), labels = arr(init && init[area + "Prop"]), out = [];
  for (var i = 0; i < keys.length; i++) {
    var r = rights ? rights[keys[i]] : "";
    out.push({ key: String(keys[i]), Property: String(labels[i] === undefined ? keys[i] : labels[i]),
      Right: r === "ReadOnly" || r === "ReadWrite" ? r : "None" });
  }
  return out;
}

var rightsView = null;

show.AdminRightsProfiles = function () {
  var d = dialogOpen("SystemAdmin", { title: "Admin Rights Profile Editor" });
  var edit = makeRightsEdit(state.data.profiles || []), area = "Sys";
  var list = d.find(".rights-profiles");
  if (!rightsView) {
    var model = makeGridModel({ columns: [{ field: "Property", caption: "Property", width: 320 }, { field: "Right", caption: "Right", width: 110 }],
      sortable: false });
    model.mode = "Toggle";
    rightsView = makeGridView(d.find(".rights-grid")[0], model, {});
    selectionBar(d.find(".rights-selbar")[0], rightsView);
    rightsView.model.mode = "Toggle";
    d.find('.rights-selbar [data-mode]').removeClass("on").filter('[data-mode="Toggle"]').addClass("on");
  }
  function profile() { var n = list.val(); return n === null || n === undefined ? null : edit.get(String(n)); }
  function listDraw(select) {
    list.empty();
    edit.names().forEach(function (n) { $("<option></option>").attr("value", n).text(n).appendTo(list); });
    if (select !== undefined && select !== null) list.val(select);
    rowsDraw();
  }
  function rowsDraw() {
    var p = profile(), keep = {};
    rightsView.model.selected().forEach(function (r) { keep[r.key] = true; });
    var rows = rightsAreaRows(state.data.rights, area, p ? p.rights : null);
    rows.forEach(function (r) { r._sel = !!keep[r.key]; });
    rightsView.model.setRows(rows);
    rightsView.draw(true);
  }
  function askName(title, done) {
    queryText("RightsProfileName", title, "Profile name:", "", function (name) {
      var err = done(name.trim());
      if (err) messageShow(esc(err));
      else listDraw(name.trim());
    });
  }
  d.find(".rights-area").off().on("click", function () {
    area = $(this).attr("data-area");
    d.find(".rights-area").removeClass("active");
    $(this).addClass("active");
    rightsView.model.rows.forEach(function (r) { r._sel = false; });
    rowsDraw();
  }).removeClass("active").filter('[data-area="Sys"]').addClass("active");
  list.off().on("change", rowsDraw);
  d.find(".rights-new").off().on("click", function () { askName("New Profile", function (n) { return edit.add(n, {}); }); });
  d.find(".rights-clone").off().on("click", function () {
    var p = profile();
    if (!p) { messageShow(esc("No profile selected")); return; }
    askName("Clone Profile", function (n) { return edit.add(n, p.rights); });
  });
  d.find(".rights-delete").off().on("click", function () {
    var p = profile();
    if (!p) { messageShow(esc("No profile selected")); return; }
    edit.remove(p.name);
    listDraw();
  });
  d.find(".rights-set").off().on("click", function () {
    var p = profile();
    if (!p) { messageShow(esc("No profile selected")); return; }
    var keys = rightsView.model.selected().map(function (r) { return r.key; });
    if (!keys.length) { messageShow(esc("No properties selected")); return; }
    edit.set(p.name, keys, $(this).attr("data-right"));
    rowsDraw();
  });
  d.find(".rights-ok").off().on("click", function () {
    dialogClose("SystemAdmin");
    edit.frames().forEach(function (f) { cmd.AdminRightsSet(f); });
  });
  d.find(".rights-cancel").off().on("click", function () { dialogClose("SystemAdmin"); });
  rightsView.model.rows = [];
  listDraw(edit.names()[0]);
};
