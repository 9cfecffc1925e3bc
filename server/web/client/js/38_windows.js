// The window system inside the client area: dialogs with a 30-pixel header,
// moved by the header, resized by 6-pixel border zones, never smaller than
// their minimum size nor leaving the client area (5 pixels kept free).
// Clicking a window brings it to the top; a modal child shades its parent and
// takes the focus; minimised windows sit in the tray along the bottom. In
// mobile mode each dialog is scaled by the window's width / 960.
//
// A window record: {el, id, parent, modal, min:{w,h}, minimised, maximised,
// saved, onClose, scale}.

var wins = [];           // open windows, bottom to top
var winLastOffset = null;
var winDrag = null;      // {win, mode: "move" | zone letters, x0, y0, r0}
var winZone = 6;

function desk() { return $("#client_shell"); }
function deskSize() {
  var d = document.getElementById("client_shell");
  return {w: d ? d.clientWidth : window.innerWidth, h: d ? d.clientHeight : window.innerHeight};
}

function mobileScale() { return window.innerWidth / 960; }

function winFind(el) {
  var node = el && el.jquery ? el[0] : el;
  for (var i = 0; i < wins.length; i++) if (wins[i].el[0] === node) return wins[i];
  return null;
}

function winById(id) {
  for (var i = 0; i < wins.length; i++) if (wins[i].id === id) return wins[i];
  return null;
}

function winTop() {
  for (var i = wins.length - 1; i >= 0; i--) if (!wins[i].minimised) return wins[i];
  return null;
}

// Gives a dialog its header (title, minimise, maximise, close) once.
function winPrepare(el, opts) {
  if (el.data("prepared")) return;
  el.data("prepared", true);
  el.addClass("dlg");
  if (!el.children(".dlg-foot").length) el.addClass("nofoot");
  var head = $('<div class="dlg-head"><span class="dlg-title"></span></div>');
  if (opts.minimise) head.append('<span class="dlg-btn dlg-min"></span>');
  if (opts.maximise) head.append('<span class="dlg-btn dlg-max"></span>');
  if (opts.close !== false) head.append('<span class="dlg-btn dlg-close"></span>');
  el.prepend(head);
  if (opts.resize) el.append('<span class="dlg-grip"></span>');
}

function winTitle(win, text) {
  win.el.find("> .dlg-head .dlg-title").first().text(text);
}

// Opens (or brings forward) a dialog element.
// opts: title (text), titleKey, parent (window record), modal, x, y, w, h,
// minW, minH, resize, minimise, maximise, close, onClose, center.
function winOpen(el, opts) {
  opts = opts || {};
  var existing = winFind(el);
  if (existing) {
    if (existing.minimised) winRestore(existing);
    winFocus(existing);
    return existing;
  }
  var w0 = +(opts.w || el.attr("data-w") || 400);
  var h0 = +(opts.h || el.attr("data-h") || 300);
  var resize = opts.resize !== undefined ? opts.resize : el.attr("data-resize") === "yes";
  var minimise = opts.minimise !== undefined ? opts.minimise
               : el.attr("data-min") === "yes" || (resize && !opts.modal && el.attr("data-min") !== "no");
  winPrepare(el, {minimise: minimise,
                  maximise: opts.maximise || (resize && el.attr("data-max") !== "no"),
                  close: opts.close, resize: resize});
  var win = {el: el, id: el.attr("id") || el.attr("data-id") || "", parent: opts.parent || null,
             modal: !!opts.modal, min: {w: +(opts.minW || el.attr("data-minw") || Math.min(w0, 200)),
                                         h: +(opts.minH || el.attr("data-minh") || Math.min(h0, 100))},
             resize: resize, minimised: false, maximised: false, onClose: opts.onClose || null,
             scale: 1, frameless: !!opts.frameless};
  if (opts.titleKey) el.attr("data-title", opts.titleKey);
  winTitle(win, opts.title !== undefined ? opts.title : tr(el.attr("data-title") || ""));
  if (el.parent()[0] !== desk()[0]) el.appendTo(desk());
  el.css({display: "block", width: w0 + "px", height: h0 + "px"});
  wins.push(win);
  var area = deskSize();
  var x, y;
  if (opts.x !== undefined) { x = opts.x; y = opts.y; }
  else if (win.parent || opts.center) {
    var p = win.parent ? winRect(win.parent) : {x: 0, y: 0, w: area.w, h: area.h};
    x = p.x + (p.w - w0) / 2;
    y = p.y + (p.h - h0) / 2;
  } else {
    winLastOffset = nextOffset(winLastOffset, area.w, area.h);
    x = winLastOffset.x;
    y = winLastOffset.y;
  }
  winPlace(win, x, y, w0, h0);
  if (shell.mobile) winMobileFit(win);
  if (win.modal && win.parent) {
    win.parent.el.children(".dlg-shade").remove();
    win.parent.el.append('<div class="dlg-shade"></div>');
  }
  winFocus(win);
  captionsApply(el);
  return win;
}

function winRect(win) {
  var el = win.el[0];
  if (win.area) {
    // an area that is no window (a table inside the open-tables tab): its
    // place on the desk
    var r = el.getBoundingClientRect(), d = desk()[0].getBoundingClientRect();
    return {x: r.left - d.left, y: r.top - d.top, w: r.width, h: r.height};
  }
  return {x: el.offsetLeft, y: el.offsetTop, w: el.offsetWidth * win.scale, h: el.offsetHeight * win.scale};
}

// Places a window within the client area, keeping the 5-pixel margin and
// the minimum size.
function winPlace(win, x, y, w, h) {
  var area = deskSize();
  var s = win.scale || 1;
  w = Math.max(w, win.min.w);
  h = Math.max(h, win.min.h);
  var maxW = (area.w - 2 * winMargin) / s;
  var maxH = (area.h - 2 * winMargin) / s;
  if (w > maxW) w = Math.max(win.min.w, maxW);
  if (h > maxH) h = Math.max(win.min.h, maxH);
  x = Math.min(Math.max(x, winMargin), area.w - winMargin - w * s);
  y = Math.min(Math.max(y, winMargin), area.h - winMargin - h * s);
  if (x < winMargin) x = winMargin;
  if (y < winMargin) y = winMargin;
  win.el.css({left: Math.round(x) + "px", top: Math.round(y) + "px", width: Math.round(w) + "px",
              height: Math.round(h) + "px"});
  win.el.trigger("winresize");
}

function winZOrder() {
  var z = 100;
  wins.forEach(function (w) { w.el.css("z-index", z); z += 2; });
}

// Brings a window to the top; a window with an open modal child passes the
// focus to that child.
function winFocus(win) {
  if (!win) return;
  for (var i = wins.length - 1; i >= 0; i--) {
    if (wins[i].parent === win && wins[i].modal) { win = wins[i]; break; }
  }
  var at = wins.indexOf(win);
  if (at < 0) return;
  wins.splice(at, 1);
  wins.push(win);
  // keep each window's modal children above it
  var kids = wins.filter(function (w) { return w.parent === win && w !== win; });
  kids.forEach(function (k) { wins.splice(wins.indexOf(k), 1); wins.push(k); });
  winZOrder();
  $(".dlg").removeClass("focused");
  (kids.length ? kids[kids.length - 1] : win).el.addClass("focused");
}

function winClose(win, quiet) {
  if (!win) return;
  var at = wins.indexOf(win);
  if (at < 0) return;
  // children close with their parent
  wins.filter(function (w) { return w.parent === win; }).forEach(function (k) { winClose(k, quiet); });
  at = wins.indexOf(win);
  if (at >= 0) wins.splice(at, 1);
  if (win.modal && win.parent) win.parent.el.children(".dlg-shade").remove();
  win.el.css("display", "none").removeClass("focused");
  $("#MinTray").children().filter(function () { return $(this).data("win") === win; }).remove();
  if (win.el.data("clone")) win.el.remove();
  if (!quiet && win.onClose) win.onClose(win);
  var top = winTop();
  if (top) winFocus(top);
}

function winCloseAll() {
  while (wins.length) winClose(wins[wins.length - 1], true);
}

function winMinimise(win) {
  if (win.minimised) return;
  win.minimised = true;
  win.el.css("display", "none");
  var tab = $('<span class="tray-tab"></span>').text(win.el.find("> .dlg-head .dlg-title").text());
  tab.data("win", win);
  tab.on("click", function () { winRestore(win); });
  $("#MinTray").append(tab).css("display", "block");
  var top = winTop();
  if (top) winFocus(top);
  if (typeof tablesShownCheck === "function") tablesShownCheck();
}

function winRestore(win) {
  win.minimised = false;
  win.el.css("display", "block");
  $("#MinTray").children().filter(function () { return $(this).data("win") === win; }).remove();
  if (!$("#MinTray").children().length) $("#MinTray").css("display", "none");
  winFocus(win);
  // a table window drawn nothing while minimised is drawn whole now
  if (typeof tablesShownCheck === "function") tablesShownCheck();
}

function winToggleMax(win) {
  var area = deskSize();
  if (win.maximised) {
    win.maximised = false;
    var r = win.saved;
    winPlace(win, r.x, r.y, r.w, r.h);
  } else {
    win.saved = {x: win.el[0].offsetLeft, y: win.el[0].offsetTop, w: win.el[0].offsetWidth, h: win.el[0].offsetHeight};
    win.maximised = true;
    winPlace(win, winMargin, winMargin, (area.w - 2 * winMargin) / win.scale, (area.h - 2 * winMargin) / win.scale);
  }
}

// Resize zone under a point of the window: letters n, s, e, w ("" = none).
function winZoneAt(win, px, py) {
  if (!win.resize || win.maximised || win.frameless) return "";
  var r = win.el[0].getBoundingClientRect();
  var z = "";
  if (py - r.top < winZone) z += "n"; else if (r.bottom - py < winZone) z += "s";
  if (px - r.left < winZone) z += "w"; else if (r.right - px < winZone) z += "e";
  return z;
}

function winPointerDown(e) {
  var dlg = $(e.target).closest(".dlg");
  if (!dlg.length) return;
  var win = winFind(dlg);
  if (!win) return;
  winFocus(win);
  var t = $(e.target);
  if (t.hasClass("dlg-btn")) return;
  var zone = winZoneAt(win, e.clientX, e.clientY);
  var onHead = t.closest(".dlg-head").length > 0 && t.closest(".dlg-head").parent()[0] === dlg[0];
  if (!zone && !onHead) return;
  if (win.frameless || (onHead && win.maximised)) return;
  var el = win.el[0];
  winDrag = {win: win, mode: zone || "move", x0: e.clientX, y0: e.clientY,
             r0: {x: el.offsetLeft, y: el.offsetTop, w: el.offsetWidth, h: el.offsetHeight}};
  e.preventDefault();
}

function winPointerMove(e) {
  if (!winDrag) {
    var dlg = $(e.target).closest(".dlg");
    var win = dlg.length ? winFind(dlg) : null;
    if (win) {
      var z = winZoneAt(win, e.clientX, e.clientY);
      dlg[0].style.cursor = z ? (z === "n" || z === "s" ? "ns" : z === "e" || z === "w" ? "ew" :
                                 z === "ne" || z === "sw" ? "nesw" : "nwse") + "-resize" : "";
    }
    return;
  }
  var d = winDrag;
  var s = d.win.scale || 1;
  var dx = e.clientX - d.x0;
  var dy = e.clientY - d.y0;
  var r = {x: d.r0.x, y: d.r0.y, w: d.r0.w, h: d.r0.h};
  if (d.mode === "move") {
    r.x += dx;
    r.y += dy;
  } else {
    if (d.mode.indexOf("e") >= 0) r.w = d.r0.w + dx / s;
    if (d.mode.indexOf("s") >= 0) r.h = d.r0.h + dy / s;
    if (d.mode.indexOf("w") >= 0) {
      r.w = Math.max(d.win.min.w, d.r0.w - dx / s);
      r.x = d.r0.x + (d.r0.w - r.w) * s;
    }
    if (d.mode.indexOf("n") >= 0) {
      r.h = Math.max(d.win.min.h, d.r0.h - dy / s);
      r.y = d.r0.y + (d.r0.h - r.h) * s;
    }
  }
  winPlace(d.win, r.x, r.y, r.w, r.h);
}

function winPointerUp() { winDrag = null; }

function winHeaderClick(e) {
  var btn = $(e.target);
  var win = winFind(btn.closest(".dlg"));
  if (!win) return;
  if (btn.hasClass("dlg-close")) {
    if (win.el.triggerHandler("winclosing") === false) return;
    winClose(win);
  } else if (btn.hasClass("dlg-min")) winMinimise(win);
  else if (btn.hasClass("dlg-max")) winToggleMax(win);
}

// Mobile mode: each dialog scales by width / 960; a dialog over a parent is
// fitted into it with at most 1.5 times its size, at most 5 pixels from the
// top of the parent.
function winMobileFit(win) {
  var el = win.el[0];
  var w = el.offsetWidth;
  var h = el.offsetHeight;
  var s;
  var x;
  var y;
  if (win.parent) {
    var p = winRect(win.parent);
    s = Math.min(1.5, p.w / w, p.h / h);
    x = p.x + (p.w - w * s) / 2;
    y = p.y + Math.min(winMargin, (p.h - h * s) / 2);
  } else {
    var area = deskSize();
    s = mobileScale();
    x = (area.w - w * s) / 2;
    y = Math.max(winMargin, (area.h - h * s) / 2);
  }
  win.scale = s;
  win.el.css({transform: "scale(" + s + ")", "transform-origin": "0 0", left: Math.round(x) + "px",
              top: Math.round(y) + "px"});
}

// Escape closes the focused dialog the way its close button does.
function winEscape(e) {
  if (e.key !== "Escape") return;
  var top = winTop();
  if (!top || top === lobbyWin || !top.el.find("> .dlg-head .dlg-close").length) return;
  if (top.el.triggerHandler("winclosing") === false) return;
  winClose(top);
}

function winInstall() {
  $(document).on("keydown", winEscape);
  $(document).on("pointerdown", winPointerDown);
  $(document).on("pointermove", winPointerMove);
  $(document).on("click", ".dlg-head .dlg-btn", winHeaderClick);
  $(document).on("dblclick", ".dlg-head", function (e) {
    var win = winFind($(e.target).closest(".dlg"));
    if (win && win.resize && !win.frameless && win.el.find("> .dlg-head .dlg-max").length) winToggleMax(win);
  });
}

// ---- message boxes ----------------------------------------------------------

// A message box over the given window (the lobby by default); 300x130 plus
// the height of its text. html: the text is already markup.
function messageBox(text, title, parent, html, onOk) {
  var el = $("#templates .message").first().clone().data("clone", true).removeAttr("id");
  var body = el.find(".msg-text");
  body.html(html ? text : breaksHtml(text));
  var host = parent || lobbyWin || null;
  el.css({visibility: "hidden", display: "block", width: "300px"}).appendTo(desk());
  var textH = body[0].scrollHeight;
  el.css({visibility: ""});
  var win = winOpen(el, {title: title || tr("DialogMessage"), parent: host, modal: !!host, w: 300, h: 130 + textH,
                         onClose: onOk || null});
  el.find(".btn-ok").on("click", function () { winClose(win); });
  return win;
}

// A confirmation box: onYes runs on OK; onNo on Cancel or close.
function confirmBox(text, title, parent, onYes, onNo) {
  var el = $("#templates .yesno").first().clone().data("clone", true).removeAttr("id");
  el.find(".msg-text").html(breaksHtml(text));
  var host = parent || lobbyWin || null;
  el.css({visibility: "hidden", display: "block", width: "300px"}).appendTo(desk());
  var textH = el.find(".msg-text")[0].scrollHeight;
  el.css({visibility: ""});
  var answered = false;
  var win = winOpen(el, {title: title || tr("DialogConfirm"), parent: host, modal: !!host, w: 300, h: 130 + textH,
                         onClose: function () { if (!answered && onNo) onNo(); }});
  el.find(".btn-ok").on("click", function () { answered = true; winClose(win); if (onYes) onYes(); });
  el.find(".btn-cancel").on("click", function () { winClose(win); });
  return win;
}
