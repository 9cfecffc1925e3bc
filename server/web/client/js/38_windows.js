// The client's windows: the shared window core (common/js) on the client
// area, with the client's parts: new windows cascade, titles are language
// keys, minimised windows sit in the tray along the bottom, resizable windows
// maximise, the lobby stays open on Escape, and in mobile mode each dialog
// without a parent is scaled by the window's width / 960.

var winLastOffset = null;

function mobileScale() { return window.innerWidth / 960; }

winSetup({
  desk: function () { return $("#client_shell"); },
  mobile: function () { return shell.mobile; },
  mobileScale: mobileScale,
  caption: function (key) { return tr(key); },
  escapeExempt: function (win) { return win === lobbyWin; },
  margin: winMargin,
  place: function (win, w, h) {
    var area = deskSize();
    winLastOffset = nextOffset(winLastOffset, area.w, area.h);
    return winLastOffset;
  },
  opened: function (el) { captionsApply(el); },
  closed: function (win) { $("#MinTray").children().filter(function () { return $(this).data("win") === win; }).remove(); },
  minimise: function (win) { winMinimise(win); },
  restore: function (win) { winRestore(win); },
  maximise: function (win) { winToggleMax(win); }
});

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
