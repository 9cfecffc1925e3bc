// Dialogs: every dialog is modal over its parent (a shade covers what lies
// below), has a title bar that drags it and a close box, and, where marked,
// a resize corner with a minimum size. The dialog in front has a bold title.
// On a mobile device a dialog is scaled to fit the window (at most 1.5
// times) and placed near the top; on a desktop it is centred.
// A dialog is markup of the form
//   <div class="dlg" id="X" data-min-w data-min-h data-resize>
//     <header class="dlg-title"><span class="dlg-caption"></span><span class="dlg-close"></span></header>
//     <section class="dlg-body">...</section><footer class="dlg-buttons">...</footer></div>
// (the page positions every div absolutely; a dialog's parts flow inside it).

var dialogStack = [];
var dialogHandlers = {};   // id -> { onClose }
var zBase = 100;

function deskSize() {
  var d = $("#client_div");
  return { w: d.width() || 960, h: d.height() || 600 };
}

function dialogPlace(el) {
  var d = $(el), desk = deskSize();
  var w = d.outerWidth(), h = d.outerHeight();
  if (state.mobile) {
    var scale = Math.min(1.5, (desk.w - 8) / w, (desk.h - 8) / h);
    d.css({ transform: "scale(" + scale + ")", "transform-origin": "0 0",
      left: Math.max(0, Math.round((desk.w - w * scale) / 2)) + "px", top: "4px" });
  } else {
    d.css({ transform: "", left: Math.max(0, Math.round((desk.w - w) / 2)) + "px",
      top: Math.max(0, Math.round((desk.h - h) / 2)) + "px" });
  }
}

function dialogRestack() {
  var shade = $("#Shade");
  $(".dlg .dlg-title").removeClass("front");
  for (var i = 0; i < dialogStack.length; i++) $("#" + dialogStack[i]).css("z-index", zBase + 2 * i + 2);
  if (dialogStack.length) {
    $("#" + dialogStack[dialogStack.length - 1] + " .dlg-title").addClass("front");
    shade.css("z-index", zBase + 2 * dialogStack.length - 1).show();
  } else {
    shade.hide();
  }
}

function dialogIsOpen(id) { return dialogStack.indexOf(id) >= 0; }

// opts: title, onClose (the close box and Escape), noPlace (keep the position).
function dialogOpen(id, opts) {
  var o = opts || {};
  var d = $("#" + id);
  if (!d.length) return d;
  if (o.title !== undefined) d.find("> .dlg-title .dlg-caption").text(o.title);
  dialogHandlers[id] = { onClose: o.onClose || null };
  var at = dialogStack.indexOf(id);
  if (at >= 0) dialogStack.splice(at, 1);
  dialogStack.push(id);
  d.show();
  if (!o.noPlace || at < 0) dialogPlace(d[0]);
  dialogRestack();
  return d;
}

function dialogClose(id) {
  var at = dialogStack.indexOf(id);
  if (at >= 0) dialogStack.splice(at, 1);
  var d = $("#" + id);
  if (d.hasClass("dlg-temp")) d.remove(); else d.hide();
  delete dialogHandlers[id];
  dialogRestack();
}

function dialogCloseBox(id) {
  var h = dialogHandlers[id];
  if (h && h.onClose) h.onClose(); else dialogClose(id);
}

// Title-bar drags and corner resizes, one at a time, for every dialog.
function windowsInstall() {
  var drag = null;
  function point(e) {
    var t = e.originalEvent && e.originalEvent.touches && e.originalEvent.touches[0];
    return t ? { x: t.clientX, y: t.clientY } : { x: e.clientX, y: e.clientY };
  }
  $(document).on("mousedown touchstart", ".dlg-title", function (e) {
    if ($(e.target).hasClass("dlg-close")) return;
    var d = $(this).closest(".dlg"), p = point(e), pos = d.position();
    drag = { kind: "move", d: d, x: p.x, y: p.y, left: pos.left, top: pos.top };
    e.preventDefault();
  });
  $(document).on("mousedown touchstart", ".dlg-resize", function (e) {
    var d = $(this).closest(".dlg"), p = point(e);
    drag = { kind: "size", d: d, x: p.x, y: p.y, w: d.width(), h: d.height(),
      minW: toInt(d.attr("data-min-w")) || 100, minH: toInt(d.attr("data-min-h")) || 80 };
    e.preventDefault();
  });
  $(document).on("mousemove touchmove", function (e) {
    if (!drag) return;
    var p = point(e), dx = p.x - drag.x, dy = p.y - drag.y;
    if (drag.kind === "move") drag.d.css({ left: (drag.left + dx) + "px", top: Math.max(0, drag.top + dy) + "px" });
    else { drag.d.width(Math.max(drag.minW, drag.w + dx)); drag.d.height(Math.max(drag.minH, drag.h + dy)); }
  });
  $(document).on("mouseup touchend touchcancel", function () { drag = null; });
  $(document).on("click", ".dlg-close", function () { dialogCloseBox($(this).closest(".dlg").attr("id")); });
  $(document).on("contextmenu", function (e) { e.preventDefault(); });
  $(document).on("keydown", function (e) {
    if (e.key !== "Escape" || !dialogStack.length) return;
    var top = dialogStack[dialogStack.length - 1];
    if (top === "Login" || top === "RetryMsg") return; // these close only by their buttons
    dialogCloseBox(top);
  });
}

// ---- message boxes --------------------------------------------------------------

var tempDialogSeq = 0;

// A dialog made on the spot. html is the console's own markup (server values
// escaped by the caller). buttons: [{caption, click}]; a click without its
// own function closes the box.
function messageBox(o) {
  var id = o.id || "Msg" + (++tempDialogSeq);
  if ($("#" + id).length) dialogClose(id);
  var d = $('<div class="dlg dlg-temp msgbox"><header class="dlg-title"><span class="dlg-caption"></span>' +
    (o.closeBox === false ? "" : '<span class="dlg-close"></span>') + '</header>' +
    '<section class="dlg-body msg-text"></section><footer class="dlg-buttons"></footer></div>');
  d.attr("id", id);
  d.find(".msg-text").html(o.html);
  if (o.scroll) d.addClass("msgscroll");
  if (o.resizable) {
    d.attr({ "data-min-w": o.minW, "data-min-h": o.minH }).css({ width: o.minW + "px", height: o.minH + "px" });
    d.append('<div class="dlg-resize"></div>');
  }
  (o.buttons || [{ caption: "OK" }]).forEach(function (b) {
    $('<button type="button"></button>').text(b.caption).appendTo(d.find(".dlg-buttons")).on("click", function () {
      if (b.click) b.click(id); else dialogClose(id);
    });
  });
  d.appendTo("#client_div");
  dialogOpen(id, { title: o.title, onClose: o.onClose });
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
