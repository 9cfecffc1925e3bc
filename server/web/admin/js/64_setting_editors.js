// The setting editors the server's SystemEdit answer opens, one per editor
// kind; OK sends SystemEdit with the setting's Key and the new Value. The
// colour and hash editors take a value and hand one back (colorEditor,
// hashEditor), so other editors open them too.

// ---- colours (pure) ---------------------------------------------------------------

// Hue 0..360, saturation and lightness 0..100 to red, green, blue 0..255.
function hslToRgb(h, s, l) {
  var hh = ((h % 360) + 360) % 360 / 60, ss = Math.max(0, Math.min(100, s)) / 100, ll = Math.max(0, Math.min(100, l)) / 100;
  var c = (1 - Math.abs(2 * ll - 1)) * ss, x = c * (1 - Math.abs(hh % 2 - 1)), m = ll - c / 2;
  var p = hh < 1 ? [c, x, 0] : hh < 2 ? [x, c, 0] : hh < 3 ? [0, c, x] : hh < 4 ? [0, x, c] : hh < 5 ? [x, 0, c] : [c, 0, x];
  return p.map(function (v) { return Math.round((v + m) * 255); });
}

function rgbToHsl(r, g, b) {
  var R = r / 255, G = g / 255, B = b / 255;
  var max = Math.max(R, G, B), min = Math.min(R, G, B), d = max - min, l = (max + min) / 2;
  var s = d === 0 ? 0 : d / (1 - Math.abs(2 * l - 1)), h = 0;
  if (d !== 0) {
    if (max === R) h = 60 * (((G - B) / d) % 6);
    else if (max === G) h = 60 * ((B - R) / d + 2);
    else h = 60 * ((R - G) / d + 4);
  }
  return [(h + 360) % 360, s * 100, l * 100];
}

function rgbHex(rgb) {
  return "#" + rgb.map(function (v) {
    var n = Math.max(0, Math.min(255, Math.round(toNum(v))));
    return (n < 16 ? "0" : "") + n.toString(16).toUpperCase();
  }).join("");
}

// A colour text read as hexadecimal, a leading "#" ignored (not a number: 0).
function hexRgb(text) {
  var t = String(text === undefined || text === null ? "" : text).trim().replace(/^#/, "");
  var n = /^[0-9a-f]+$/i.test(t) ? parseInt(t, 16) : 0;
  n = Math.min(0xFFFFFF, n);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function colorNormal(text) { return rgbHex(hexRgb(text)); }

// ---- password hashes (pure) -----------------------------------------------------------

function hashVerify(password, hash) {
  if (password === "") return "Password is blank";
  var h = String(hash || ""), at = h.indexOf("-");
  if (at < 0) return "No hash to compare to";
  var salt = h.substring(0, at);
  return sha256Hex(sha256Hex(password + salt)) === h.substring(at + 1).toUpperCase() ? "Password is correct" : "Password is NOT correct";
}

// ---- memo lists (pure) ----------------------------------------------------------------

// A comma-separated list shows one item per line; its trimmed lines (blank
// ones left out, they would be empty items) are joined by ", ".
function memoShown(value, commaSep) {
  var v = String(value === undefined || value === null ? "" : value);
  if (!commaSep) return v.replace(/\r\n/g, "\n");
  return v.split(",").map(function (x) { return x.trim(); }).filter(function (x) { return x !== ""; }).join("\n");
}

function memoValue(text, commaSep) {
  var t = String(text).replace(/\r\n/g, "\n");
  if (!commaSep) return t;
  return t.split("\n").map(function (x) { return x.trim(); }).filter(function (x) { return x !== ""; }).join(", ");
}

function isNumberText(t) { return /^\s*[-+]?(\d+(\.\d*)?|\.\d+)\s*$/.test(String(t)); }

// The Pick list: a JSON array from the server, or a "|"-separated text.
function pickItems(pick) {
  if (Array.isArray(pick)) return pick.map(String);
  var p = String(pick === undefined || pick === null ? "" : pick);
  return p === "" ? [] : p.split("|");
}

// ---- the editors ---------------------------------------------------------------------

function settingSave(key, value) { cmd.SystemEdit({ Key: key, Value: value }); }

function settingDialog(id, m, html, ok) {
  var box = messageBox({ id: id, title: String(m.Desc || m.Key || ""), html: html,
    buttons: [{ caption: "OK", enter: true, click: function (b) { if (ok(b) !== false) dialogClose(b); } }, { caption: "Cancel" }] });
  $("#" + box).addClass("setting-editor");
  return $("#" + box);
}

var settingEditors = {
  Bool: function (m) {
    var d = settingDialog("SystemEditBool", m, ["Yes", "No"].map(function (v) {
      return '<p class="check"><label><input type="radio" name="SystemEditBoolValue" value="' + v + '"> ' + v + "</label></p>";
    }).join(""), function (b) { settingSave(m.Key, $("#" + b + ' input[name="SystemEditBoolValue"]:checked').val() || "No"); });
    d.find('input[value="' + (isYes(m.Value) ? "Yes" : "No") + '"]').prop("checked", true);
  },
  Text: function (m) {
    var d = settingDialog("SystemEditText", m, '<p><input type="text" class="edit-value" size="50"></p>', function (b) {
      var v = String($("#" + b + " .edit-value").val());
      if (m.Type === "Currency") {
        if (!isNumberText(v)) { messageShow(esc("Invalid number entered")); return false; }
        v = v.trim();
      }
      settingSave(m.Key, v);
    });
    d.find(".edit-value").val(String(m.Value || "")).trigger("focus");
  },
  Memo: function (m) {
    var comma = isYes(m.CommaSep);
    var d = settingDialog("SystemEditMemo", m, '<textarea class="edit-value" rows="12" cols="60" wrap="' +
      (isYes(m.IsList) ? "off" : "soft") + '"></textarea>', function (b) {
      settingSave(m.Key, memoValue($("#" + b + " .edit-value").val(), comma));
    });
    d.find(".edit-value").val(memoShown(m.Value, comma));
  },
  Pick: function (m) {
    var d = settingDialog("SystemEditPick", m, '<select class="edit-value" size="10"></select>', function (b) {
      var v = $("#" + b + " .edit-value").val();
      if (v !== null && v !== undefined) settingSave(m.Key, String(v));
    });
    var sel = d.find(".edit-value");
    pickItems(m.Pick).forEach(function (p) { $("<option></option>").text(p).attr("value", p).appendTo(sel); });
    sel.val(String(m.Value || ""));
  },
  // A path (or, for the Internet address, the look-up) with a browse button:
  // the browser's OK completes the edit.
  Lookup: function (m) {
    var d = settingDialog("SystemEditLookup", m, '<p><input type="text" class="edit-value" size="50"> ' +
      '<button type="button" class="edit-browse">...</button></p>', function (b) {
      settingSave(m.Key, String($("#" + b + " .edit-value").val()));
    });
    var field = d.find(".edit-value").val(String(m.Value || ""));
    d.find(".edit-browse").on("click", function () {
      // the server puts the public address in place of "*Lookup*" on OK
      if (m.Type === "Lookup") { field.val("*Lookup*"); return; }
      dialogClose(d.attr("id"));
      browseOpen(String(m.Desc || m.Key), String(m.Type), String(field.val()), { key: String(m.Key) });
    });
  },
  Color: function (m) { colorEditor({ title: String(m.Desc || m.Key), value: String(m.Value || ""), onOK: function (v) { settingSave(m.Key, v); } }); },
  Hash: function (m) { hashEditor({ title: String(m.Desc || m.Key), value: String(m.Value || ""), onOK: function (v) { settingSave(m.Key, v); } }); }
};

var settingEditorKinds = { Bool: "Bool", Text: "Text", Key: "Text", Currency: "Text", Memo: "Memo", Pick: "Pick",
  File: "Lookup", Folder: "Lookup", Graphic: "Lookup", Lookup: "Lookup", Color: "Color", Hash: "Hash" };

show.SystemEdit = function (m) {
  var kind = settingEditorKinds[String(m.Type)] || "Text";
  if (isYes(m.IsList) && kind === "Text") kind = "Memo";
  settingEditors[kind](m);
};

// ---- the colour editor ------------------------------------------------------------------

// o: title, value ("" for none), onOK(value). Hue, saturation and lightness
// sliders, red, green and blue fields and the hexadecimal field are kept in
// step; Clear hands back an empty value.
function colorEditor(o) {
  var d = dialogOpen("SystemEditColor", { title: o.title || "Color" });
  var hsl = [0, 0, 0], value = String(o.value || "");
  function draw(from) {
    var rgb = hslToRgb(hsl[0], hsl[1], hsl[2]);
    if (from !== "rgb") d.find(".c-rgb").each(function (i) { $(this).val(String(rgb[i])); });
    if (from !== "hsl") d.find(".c-hsl").each(function (i) { $(this).val(String(Math.round(hsl[i]))); });
    if (from !== "hex") d.find(".c-hex").val(value);
    d.find(".c-swatch").css("background-color", value === "" ? "transparent" : value);
  }
  function fromRgb(rgb) { hsl = rgbToHsl(rgb[0], rgb[1], rgb[2]); value = rgbHex(rgb); }
  fromRgb(hexRgb(value));
  if (o.value === "" || o.value === undefined) value = "";
  draw("");
  d.find(".c-hsl").off().on("input change", function () {
    hsl[toInt($(this).attr("data-i"))] = toNum($(this).val());
    value = rgbHex(hslToRgb(hsl[0], hsl[1], hsl[2]));
    draw("hsl");
  });
  d.find(".c-rgb").off().on("input change", function () {
    fromRgb(d.find(".c-rgb").map(function () { return Math.max(0, Math.min(255, toInt($(this).val()))); }).get());
    draw("rgb");
  });
  d.find(".c-hex").off().on("change", function () { fromRgb(hexRgb($(this).val())); draw(""); });
  d.find(".c-ok").off().on("click", function () {
    var typed = String(d.find(".c-hex").val());
    if (typed.trim() === "") value = "";
    else if (colorNormal(typed) !== value) fromRgb(hexRgb(typed));
    dialogClose("SystemEditColor");
    o.onOK(value);
  });
  d.find(".c-clear").off().on("click", function () { dialogClose("SystemEditColor"); o.onOK(""); });
  d.find(".c-cancel").off().on("click", function () { dialogClose("SystemEditColor"); });
}

// ---- the hash editor --------------------------------------------------------------------

// o: title, value (the current hash), onOK(hash). OK is enabled only after
// Create Hash made a hash of the typed password.
function hashEditor(o) {
  var d = dialogOpen("SystemEditHash", { title: o.title || "Hash" });
  var pw = d.find(".h-password").val(""), hash = d.find(".h-hash").val(String(o.value || "")), ok = d.find(".h-ok");
  ok.prop("disabled", true);
  d.find(".h-create").off().on("click", function () {
    var p = String(pw.val());
    if (p === "") { messageShow(esc("Password is blank")); return; }
    hash.val(storedHash(p));
    ok.prop("disabled", false);
  });
  d.find(".h-verify").off().on("click", function () { messageShow(esc(hashVerify(String(pw.val()), String(hash.val())))); });
  ok.off().on("click", function () { dialogClose("SystemEditHash"); o.onOK(String(hash.val())); });
  d.find(".h-cancel").off().on("click", function () { dialogClose("SystemEditHash"); });
  pw.trigger("focus");
}
