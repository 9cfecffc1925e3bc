// Start: device tests, document-wide handlers, local storage, the page's
// parameters, the stores, the debugger (which also catches the window's
// script errors); on Android the full-screen choice first; then "Connecting
// ..." and the connection.

function adminStart() {
  state.hasTouch = isTouchDevice();
  state.mobile = state.hasTouch;
  state.android = isAndroid();
  state.isIE = /MSIE|Trident/.test(navigator.userAgent || "");
  state.pageTitle = document.title;
  windowsInstall();
  localStore.available();
  var p = typeof params === "object" && params ? params : {};
  state.params.wsPort = p.wsPort;
  state.params.useSSL = p.useSSL;
  createStores();
  window.addEventListener("error", function (e) {
    debugLine("CON", (e && e.message ? e.message : String(e)) + (e && e.filename ? " (" + e.filename + ":" + e.lineno + ")" : ""));
  });
  wireShell();
  $(window).on("resize", relayoutSoon);
  if (state.android) androidChoice(); else connectStart();
}

function connectStart() {
  $("#AndroidChoice").hide();
  $("#Connecting").show().text("Connecting ...");
  connect();
}

function androidChoice() {
  var box = $("#AndroidChoice").show();
  function upright() { $("#RotateHint").toggle(window.innerHeight > window.innerWidth); }
  upright();
  $(window).on("resize", upright);
  box.find('[data-choice="full"]').on("click", function () { fullScreenEnter(); connectStart(); });
  box.find('[data-choice="regular"]').on("click", connectStart);
}

function wireShell() {
  $("#LoginOK").on("click", loginOk);
  $("#LoginCancel").on("click", loginCancel);
  $("#SystemHelp [data-help]").on("click", function () {
    var what = $(this).attr("data-help");
    dialogClose("SystemHelp");
    helpActions[what]();
  });
  $("#DebugOK").on("click", function () { dialogClose("DebugLog"); });
  $("#DebugSave").on("click", function () { saveTextWindow("Debugger", state.debug.join("\n")); });
  $("#AboutOK").on("click", function () { dialogClose("SystemAbout"); });
  $("#VersionOK").on("click", function () { dialogClose("SystemVersion"); });
  $("#LoadingOK").on("click", function () { dialogClose("Loading"); });
  // a session the server ended starts over with a fresh page and its login
  $("#LoginAgain").on("click", function () { window.location.reload(); });
  fileBrowserInstall();
  blacklistInstall();
  languagesInstall();
}

// Tests reach the console's state through window.adminTest when the page
// asks for it (window.adminTestHooks set before the script runs).
if (typeof window !== "undefined" && window.adminTestHooks) {
  window.adminTest = { state: state, receive: receive, send: send, cmd: cmd, stores: function () { return state.data; },
    dialogs: dialogIds, browseOpen: browseOpen, blacklistShow: blacklistShow, views: views };
}

if (typeof $ !== "undefined" && typeof document !== "undefined" && document.getElementById("AdminConsole")) adminStart();
