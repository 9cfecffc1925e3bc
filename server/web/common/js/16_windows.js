// The window core shared by the player client and the admin console: dialogs
// inside the program's desk, each with a header (title, its buttons), moved
// by the header, resized by 6-pixel border zones, never smaller than their
// minimum size nor leaving the desk (the program's margin kept free).
// Clicking a window brings it to the top; a modal child shades its parent and
// takes the focus; children close with their parent. In mobile mode a dialog
// over a parent is fitted into it (at most 1.5 times its size) near the top.
//
// Each program describes itself once with winSetup (see winCfg). A parent may
// be an area that is no window ({el, area: true}): its shade lies just below
// its topmost modal child, so the child's siblings are shaded too.
//
// A window record: {el, id, parent, modal, min:{w,h}, resize, auto,
// minimised, maximised, saved, onClose, onEnter, scale, frameless}.
//
// Enter in a window's one-line field calls the window's onEnter (what its
// OK button does), once: winEnter alone decides Enter for every dialog of
// both programs, so neither a dialog nor a field binds Enter itself (a
// field's own binding beside the dialog's made one Enter press OK twice).
// A key held down presses once. A window without onEnter leaves Enter alone.

var winCfg = {
  desk: function () { return $(document.body); },   // the element windows live in
  mobile: function () { return false; },             // mobile mode: dialogs are scaled
  mobileScale: function () { return 1; },            // a parentless dialog's scale in mobile mode
  caption: function (key) { return key; },           // the title for a data-title key
  escapeExempt: function () { return false; },       // a window Escape leaves open
  margin: 5,                                         // pixels kept free along the desk's edges
  autoSize: false,         // a window given no size keeps its natural size (else 400x300)
  display: "block",        // the CSS display of an open window
  place: null,             // (win, w, h) -> {x, y} for a window without position or parent
  opened: null,            // (el) after a window opened
  closed: null,            // (win) after a window closed
  minimise: null,          // (win) the header's minimise button
  restore: null,           // (win) a minimised window opened again
  maximise: null           // (win) the header's maximise button and a header double click
};

function winSetup(cfg) { for (var k in cfg) if (Object.prototype.hasOwnProperty.call(cfg, k)) winCfg[k] = cfg[k]; }

var wins = [];           // open windows, bottom to top
var winDrag = null;      // {win, mode: "move" | zone letters, x0, y0, r0}
var winZone = 6;

function desk() { return winCfg.desk(); }
function deskSize() {
  var d = desk()[0];
  return {w: d ? d.clientWidth : window.innerWidth, h: d ? d.clientHeight : window.innerHeight};
}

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
// opts: title (text), titleKey, parent (window record or area), modal, x, y,
// w, h, minW, minH, resize, minimise, maximise, close, onClose, onEnter, center.
function winOpen(el, opts) {
  opts = opts || {};
  var existing = winFind(el);
  if (existing) {
    if (existing.minimised && winCfg.restore) winCfg.restore(existing);
    winFocus(existing);
    return existing;
  }
  var sized = opts.w || el.attr("data-w") || !winCfg.autoSize;
  var resize = opts.resize !== undefined ? opts.resize : el.attr("data-resize") === "yes";
  var minimise = opts.minimise !== undefined ? opts.minimise
               : el.attr("data-min") === "yes" || (resize && !opts.modal && el.attr("data-min") !== "no");
  winPrepare(el, {minimise: minimise && !!winCfg.minimise,
                  maximise: (opts.maximise || (resize && el.attr("data-max") !== "no")) && !!winCfg.maximise,
                  close: opts.close, resize: resize});
  if (opts.titleKey) el.attr("data-title", opts.titleKey);
  if (el.parent()[0] !== desk()[0]) el.appendTo(desk());
  el.css({display: winCfg.display, transform: ""});
  var w0, h0;
  if (sized) {
    w0 = +(opts.w || el.attr("data-w") || 400);
    h0 = +(opts.h || el.attr("data-h") || 300);
    el.css({width: w0 + "px", height: h0 + "px"});
  } else {
    w0 = el[0].offsetWidth;
    h0 = el[0].offsetHeight;
  }
  var win = {el: el, id: el.attr("id") || el.attr("data-id") || "", parent: opts.parent || null,
             modal: !!opts.modal, min: {w: +(opts.minW || el.attr("data-minw") || Math.min(w0, 200)),
                                         h: +(opts.minH || el.attr("data-minh") || Math.min(h0, 100))},
             resize: resize, auto: !sized, minimised: false, maximised: false, onClose: opts.onClose || null,
             onEnter: opts.onEnter || null, scale: 1, frameless: !!opts.frameless};
  winTitle(win, opts.title !== undefined ? opts.title : winCfg.caption(el.attr("data-title") || ""));
  wins.push(win);
  if (opts.x !== undefined) winPlace(win, opts.x, opts.y, w0, h0);
  else if (win.parent || opts.center || !winCfg.place) winCenter(win, w0, h0);
  else { var at = winCfg.place(win, w0, h0); winPlace(win, at.x, at.y, w0, h0); }
  if (winCfg.mobile()) winMobileFit(win);
  winFocus(win);
  if (winCfg.opened) winCfg.opened(el);
  return win;
}

// Centres a window of the given size in its parent (or the desk).
function winCenter(win, w, h) {
  var area = deskSize();
  var p = win.parent ? winRect(win.parent) : {x: 0, y: 0, w: area.w, h: area.h};
  winPlace(win, p.x + (p.w - w) / 2, p.y + (p.h - h) / 2, w, h);
}

function winRect(win) {
  var el = win.el[0];
  if (win.area) {
    // an area that is no window: its place on the desk
    var r = el.getBoundingClientRect(), d = desk()[0].getBoundingClientRect();
    return {x: r.left - d.left, y: r.top - d.top, w: r.width, h: r.height};
  }
  return {x: el.offsetLeft, y: el.offsetTop, w: el.offsetWidth * win.scale, h: el.offsetHeight * win.scale};
}

// Places a window within the desk, keeping the margin and the minimum size.
// A window of natural size keeps it until the user resizes it.
function winPlace(win, x, y, w, h) {
  var area = deskSize();
  var s = win.scale || 1, m = winCfg.margin;
  w = Math.max(w, win.min.w);
  h = Math.max(h, win.min.h);
  var maxW = (area.w - 2 * m) / s;
  var maxH = (area.h - 2 * m) / s;
  if (w > maxW) w = Math.max(win.min.w, maxW);
  if (h > maxH) h = Math.max(win.min.h, maxH);
  x = Math.min(Math.max(x, m), area.w - m - w * s);
  y = Math.min(Math.max(y, m), area.h - m - h * s);
  if (x < m) x = m;
  if (y < m) y = m;
  var css = {left: Math.round(x) + "px", top: Math.round(y) + "px"};
  if (!win.auto) { css.width = Math.round(w) + "px"; css.height = Math.round(h) + "px"; }
  win.el.css(css);
  win.el.trigger("winresize");
}

function winZOrder() {
  var z = 100;
  wins.forEach(function (w) { w.el.css("z-index", z); z += 2; });
  winShades();
}

// A parent with a modal child carries a shade; an area's shade lies just below
// its topmost modal child.
function winShades() {
  var parents = [];
  wins.forEach(function (w) { if (w.modal && w.parent && parents.indexOf(w.parent) < 0) parents.push(w.parent); });
  desk().find(".dlg-shade").each(function () {
    var host = this.parentNode, used = parents.some(function (p) { return p.el[0] === host; });
    if (!used) $(this).remove();
  });
  parents.forEach(function (p) {
    var shade = p.el.children(".dlg-shade");
    if (!shade.length) shade = $('<div class="dlg-shade"></div>').appendTo(p.el);
    if (p.area) {
      var top = 0;
      wins.forEach(function (w) { if (w.parent === p && w.modal) top = Math.max(top, +w.el.css("z-index") || 0); });
      shade.css("z-index", top - 1);
    }
  });
}

// The window a dialog hangs from: its parent, or for an area that is no
// window the window that holds that area.
function winOwner(w) {
  var p = w.parent;
  if (!p || !p.area) return p;
  for (var i = 0; i < wins.length; i++) if (wins[i] !== w && wins[i].el[0] !== p.el[0] && $.contains(wins[i].el[0], p.el[0])) return wins[i];
  return null;
}

function winDescends(w, anc) {
  for (var p = winOwner(w), n = 0; p && n < 50; p = winOwner(p), n++) if (p === anc) return true;
  return false;
}

// Brings a window to the top, with every dialog that hangs from it (its
// children and theirs, in their order) above it; a window with an open modal
// child passes the focus to that child. A frameless window fills the desk (the
// lobby on a phone, which holds the tables): it is the ground the other
// windows lie on, and a press on it never lifts it over a dialog the player
// still has to answer.
function winFocus(win) {
  if (!win) return;
  for (var i = wins.length - 1; i >= 0; i--) {
    if (wins[i].parent === win && wins[i].modal) { win = wins[i]; break; }
  }
  var at = wins.indexOf(win);
  if (at < 0) return;
  wins.splice(at, 1);
  var kids = [];
  if (win.frameless) wins.unshift(win);
  else {
    wins.push(win);
    kids = wins.filter(function (w) { return w !== win && winDescends(w, win); });
    kids.forEach(function (k) { wins.splice(wins.indexOf(k), 1); wins.push(k); });
  }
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
  win.el.css("display", "none").removeClass("focused");
  if (winCfg.closed) winCfg.closed(win);
  if (win.el.data("clone")) win.el.remove();
  winShades();
  if (!quiet && win.onClose) win.onClose(win);
  var top = winTop();
  if (top) winFocus(top);
}

function winCloseAll() {
  while (wins.length) winClose(wins[wins.length - 1], true);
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
  if (zone) win.auto = false;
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
  } else if (btn.hasClass("dlg-min")) winCfg.minimise(win);
  else if (btn.hasClass("dlg-max")) winCfg.maximise(win);
}

// Mobile mode: a dialog over a parent is fitted into it with at most 1.5
// times its size, at most the margin from the top of the parent; a dialog
// without one takes the program's scale.
function winMobileFit(win) {
  var el = win.el[0];
  var w = el.offsetWidth;
  var h = el.offsetHeight;
  var m = winCfg.margin;
  var s;
  var x;
  var y;
  if (win.parent) {
    var p = winRect(win.parent);
    s = Math.min(1.5, p.w / w, p.h / h);
    x = p.x + (p.w - w * s) / 2;
    y = p.y + Math.min(m, (p.h - h * s) / 2);
  } else {
    var area = deskSize();
    s = winCfg.mobileScale();
    x = (area.w - w * s) / 2;
    y = Math.max(m, (area.h - h * s) / 2);
  }
  win.scale = s;
  win.el.css({transform: "scale(" + s + ")", "transform-origin": "0 0", left: Math.round(x) + "px",
              top: Math.round(y) + "px"});
}

// Escape closes the focused dialog the way its close button does.
function winEscape(e) {
  if (e.key !== "Escape") return;
  var top = winTop();
  if (!top || winCfg.escapeExempt(top) || !top.el.find("> .dlg-head .dlg-close").length) return;
  if (top.el.triggerHandler("winclosing") === false) return;
  winClose(top);
}

// A field that takes one line: an input that is no button, box or slider.
function winOneLine(node) {
  return !!node && node.tagName === "INPUT" &&
    !/^(button|submit|reset|image|checkbox|radio|range|color|file|hidden)$/i.test(node.type || "");
}

function winEnter(e) {
  var k = e.originalEvent || {};
  if (e.key !== "Enter" || k.isComposing || !winOneLine(e.target)) return;
  var win = winFind($(e.target).closest(".dlg"));
  if (!win || !win.onEnter) return;
  e.preventDefault();
  if (!k.repeat) win.onEnter(win);
}

function winInstall() {
  $(document).on("keydown", winEscape);
  $(document).on("keydown", winEnter);
  $(document).on("pointerdown", winPointerDown);
  $(document).on("pointermove", winPointerMove);
  $(document).on("pointerup pointercancel", winPointerUp);
  $(document).on("click", ".dlg-head .dlg-btn", winHeaderClick);
  $(document).on("dblclick", ".dlg-head", function (e) {
    var win = winFind($(e.target).closest(".dlg"));
    if (win && win.resize && !win.frameless && win.el.find("> .dlg-head .dlg-max").length) winCfg.maximise(win);
  });
}
