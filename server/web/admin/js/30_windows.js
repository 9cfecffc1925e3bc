// Dialogs, on the shared window core: every dialog is modal over the console
// (a shade covers the console and the dialogs below it), has a title bar that
// drags it and, unless it closes only by its buttons, a close box; resizable
// ones (data-resize="yes") are resized by their borders, down to data-minw
// and data-minh. The dialog in front has a bold title. Dialogs keep their
// natural size until resized; on a mobile device a dialog is scaled to fit
// the console (at most 1.5 times) and placed near the top; on a desktop it is
// centred. A dialog is markup of the form
//   <div class="dlg" id="X" data-title="T"><section class="dlg-body">...</section>
//     <footer class="dlg-buttons">...</footer></div>
// (the page positions every div absolutely; a dialog's parts flow inside it).

winSetup({
  desk: function () { return $("#client_div"); },
  mobile: function () { return state.mobile; },
  margin: 4,
  autoSize: true,
  display: "flex",
  // these close only by their buttons
  escapeExempt: function (win) { return win.id === "Login" || win.id === "RetryMsg"; }
});

// Every dialog's parent: the console's whole area.
var dialogArea = null;
function dialogParent() {
  if (!dialogArea) dialogArea = { el: $("#client_div"), area: true, scale: 1, min: { w: 0, h: 0 }, id: "" };
  return dialogArea;
}

function dialogIsOpen(id) { return winById(id) !== null; }

// The ids of the open dialogs, bottom to top.
function dialogIds() { return wins.map(function (w) { return w.id; }); }

// opts: title, onClose (the close box and Escape call it instead of closing),
// close (false: no close box). Enter in a one-line field presses the
// dialog's button marked data-enter, if it has one and it is enabled (the
// window core's winEnter decides Enter; no dialog binds it itself).
function dialogOpen(id, opts) {
  var o = opts || {};
  var d = $("#" + id);
  if (!d.length) return d;
  d.off("winclosing.console");
  if (o.onClose) d.on("winclosing.console", function () { o.onClose(); return false; });
  var win = winById(id);
  if (win) {
    if (o.title !== undefined) winTitle(win, o.title);
    winFocus(win);
    return d;
  }
  winOpen(d, { title: o.title !== undefined ? o.title : d.attr("data-title") || "", parent: dialogParent(), modal: true,
    close: o.close === false || d.attr("data-close") === "no" ? false : undefined,
    onEnter: d.find("> .dlg-buttons [data-enter]").length ? dialogEnter : null });
  return d;
}

function dialogEnter(win) {
  var b = win.el.find("> .dlg-buttons [data-enter]").first();
  if (b.length && !b.prop("disabled")) b.trigger("click");
}

function dialogClose(id) {
  var win = winById(id);
  if (win) winClose(win, true);
}

// A resize centres every dialog again (or fits it, on a mobile device).
function dialogFit(w) {
  if (state.mobile) winMobileFit(w);
  else winCenter(w, w.el[0].offsetWidth, w.el[0].offsetHeight);
}

function dialogsPlace() { wins.forEach(dialogFit); }

// Places one open dialog again once its contents changed its size.
function dialogPlace(el) {
  var w = wins.find(function (x) { return x.el[0] === el; });
  if (w) dialogFit(w);
}

function windowsInstall() {
  winInstall();
  $(document).on("contextmenu", function (e) { e.preventDefault(); });
}

// ---- message boxes --------------------------------------------------------------

var tempDialogSeq = 0;

// A dialog made on the spot. html is the console's own markup (server values
// escaped by the caller). buttons: [{caption, click, enter}]; a click without
// its own function closes the box; Enter in a one-line field presses the
// button marked enter.
function messageBox(o) {
  var id = o.id || "Msg" + (++tempDialogSeq);
  if ($("#" + id).length) dialogClose(id);
  var d = $('<div class="dlg msgbox"><section class="dlg-body msg-text"></section><footer class="dlg-buttons"></footer></div>');
  d.attr("id", id).data("clone", true);
  d.find(".msg-text").html(o.html);
  if (o.scroll) d.addClass("msgscroll");
  if (o.resizable) d.attr({ "data-resize": "yes", "data-w": o.minW, "data-h": o.minH, "data-minw": o.minW, "data-minh": o.minH });
  (o.buttons || [{ caption: "OK" }]).forEach(function (b) {
    $('<button type="button"></button>').text(b.caption).attr("data-enter", b.enter ? "" : null)
      .appendTo(d.find(".dlg-buttons")).on("click", function () {
        if (b.click) b.click(id); else dialogClose(id);
      });
  });
  d.appendTo("#client_div");
  dialogOpen(id, { title: o.title, onClose: o.onClose, close: o.closeBox });
  return id;
}

function messageShow(html, title) {
  return messageBox({ title: title || "Message", html: html });
}

// Save writes the box's text into a new browser window inside a pre block.
function saveTextWindow(title, text) {
  var w = window.open("", "", "width=640,height=480,scrollbars=yes,resizable=yes");
  if (!w) return;
  w.document.title = title;
  var pre = w.document.createElement("pre");
  pre.textContent = text;
  w.document.body.appendChild(pre);
}

function messageScrollShow(html, title) {
  var t = title || "Message";
  return messageBox({ title: t, html: html, scroll: true, resizable: true, minW: 350, minH: 300,
    buttons: [{ caption: "OK" }, { caption: "Save", click: function (id) {
      var box = $("#" + id + " .msg-text")[0];
      saveTextWindow(t, box.innerText !== undefined ? box.innerText : box.textContent);
    } }] });
}

function messageConfirm(html, data, callback) {
  var id = messageBox({ title: "Confirm", html: html,
    onClose: function () { dialogClose(id); callback(false, data); },
    buttons: [{ caption: "OK", click: function (b) { dialogClose(b); callback(true, data); } },
      { caption: "Cancel", click: function (b) { dialogClose(b); callback(false, data); } }] });
  return id;
}

// The server's message lines are text: escaped, then joined by line breaks.
function adminMessage(lines) {
  var html = lines.map(function (l) { return esc(l); }).join("<br>");
  if (lines.length < 20) messageShow(html); else messageScrollShow(html);
}

// ---- the debugger --------------------------------------------------------------

function debuggerShow() {
  if (typeof $ === "undefined") return;
  var box = $("#DebugText");
  box.text(state.debug.join("\n") + (state.debug.length ? "\n" : ""));
  dialogOpen("DebugLog", { title: "Debugger" });
  box.scrollTop(box[0].scrollHeight);
}

show.debugLine = function (line) {
  if (typeof $ === "undefined" || !dialogIsOpen("DebugLog")) return;
  var box = $("#DebugText")[0];
  box.appendChild(document.createTextNode(line + "\n"));
  while (box.childNodes.length > debugMaxLines) box.removeChild(box.firstChild);
  box.scrollTop = box.scrollHeight;
};
