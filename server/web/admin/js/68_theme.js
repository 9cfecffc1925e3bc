// The player client's colour theme: the sixteen theme settings in the
// server's order, a preview, the colour editor for one setting, the default
// theme, and Save All (SystemColorTheme "Set" with the sixteen colours).
// Cancel drops every change.

var themeDefault = ["#C9BBA1", "#000000", "#302416", "#DCCAB4", "#E4DED8", "#41372D", "#836E5B", "#FF0000", "#C000C0",
  "#000000", "#0000FF", "#008000", "#C3BAA7", "#9E8F71", "#363025", "#6C6049"];

// Where each of the sixteen colours shows in the preview: [selector, css property].
var themePreview = [
  [".tp-back", "background-color"], [".tp-back-text", "color"], [".tp-window", "background-color"], [".tp-window-text", "color"],
  [".tp-list", "background-color"], [".tp-list-text", "color"], [".tp-list-disabled", "color"], [".tp-chat-admin", "color"],
  [".tp-chat-system", "color"], [".tp-chat-dealer", "color"], [".tp-chat-player", "color"], [".tp-chat-observer", "color"],
  [".tp-button", "background-color"], [".tp-button", "border-color"], [".tp-button-text", "color"], [".tp-button-disabled", "color"]];

var themeView = null;

show.SystemColorTheme = function (m) {
  var d = dialogOpen("ColorTheme", { title: "Client Color Theme" });
  var n = Math.min(16, parallelCount(m, ["Setting", "Color"]));
  var names = arr(m.Setting).slice(0, n).map(String), colors = arr(m.Color).slice(0, n).map(String);
  if (!themeView) {
    var model = makeGridModel({ columns: [{ field: "Setting", caption: "Color Setting", width: 260 }, { field: "Color", caption: "Color", width: 100 }],
      sortable: false });
    themeView = makeGridView(d.find(".theme-grid")[0], model, { onDouble: function () { themeEdit(); } });
  }
  function draw() {
    var sel = themeView.model.selected()[0], at = sel ? sel.i : -1;
    themeView.model.setRows(names.map(function (s, i) { return { i: i, Setting: s, Color: colors[i], _sel: i === at }; }));
    themeView.draw(true);
    themePreview.forEach(function (p, i) { if (i < colors.length) d.find(p[0]).css(p[1], colors[i]); });
  }
  themeEdit = function () {
    var sel = themeView.model.selected()[0];
    if (!sel) return;
    colorEditor({ title: sel.Setting, value: colorNormal(colors[sel.i]), onOK: function (v) { colors[sel.i] = v; draw(); } });
  };
  d.find(".theme-edit").off().on("click", function () { themeEdit(); });
  d.find(".theme-default").off().on("click", function () { colors = themeDefault.slice(); draw(); });
  d.find(".theme-save").off().on("click", function () {
    dialogClose("ColorTheme");
    cmd.SystemColorTheme({ Action: "Set", Color: colors.slice() });
  });
  d.find(".theme-cancel").off().on("click", function () { dialogClose("ColorTheme"); });
  themeView.model.rows = [];
  draw();
};

// The open dialog's Edit Setting (also a double click on a row).
var themeEdit = function () {};
