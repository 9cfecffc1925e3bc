// The connection: one WebSocket to the server's admin protocol. After a drop
// the console retries 1 s later, then every 10 s while the retry message
// shows. A console that completed a login re-attaches with AdminReconnect
// and its last NextHash; one that had not (a drop between the salt and the
// login's answer, or after a refusal) starts over at the login dialog, since
// the server never stored a NextHash for it.

var retryTimer = null;
var retryShowing = false;

function wsURL(p, host) {
  return "ws" + (p.useSSL === "Yes" ? "s" : "") + "://" + bracketHost(host) + ":" + p.wsPort + "/admin";
}

function connect() {
  retryTimer = null;
  if (state.quit) return;
  var url = wsURL(state.params, location.hostname);
  debugLine("MSG", "Connecting to " + url + " ...");
  var ws;
  try {
    ws = new WebSocket(url);
  } catch (e) {
    debugLine("ERR", "WebSocket " + url + ": " + (e && e.message ? e.message : e));
    return;
  }
  socket = ws;
  ws.onopen = function () { if (ws === socket) socketOpened(); };
  ws.onerror = function () { if (ws === socket) socketError(); };
  ws.onclose = function (ev) { if (ws === socket) socketClosed(ev && ev.code); };
  ws.onmessage = function (ev) { if (ws === socket) receive(ev.data); };
}

function socketOpened() {
  debugLine("MSG", "Connected");
  state.connected = true;
  state.everOpened = true;
  if (state.loggedIn && state.sessionID !== "") {
    cmd.AdminReconnect({ UserName: state.userName, Hash: state.nextHash });
    return;
  }
  state.sessionID = "";
  if (retryShowing) retryClose();
  consoleBuild();
  loginShow();
}

function socketError() {
  debugLine("MSG", "WebSocket Connection Error");
  debugLine("MSG", "Check Browser Error Console");
  if (!state.everOpened && !state.firstError) {
    state.firstError = true;
    debuggerShow();
  }
}

function socketClosed(code) {
  debugLine("MSG", "Connection Closed with Event Code " + code);
  state.connected = false;
  socket = null;
  if (state.quit) return;
  // The server refuses this page's origin: retrying cannot help.
  if (code === 4000 && !state.loggedIn) {
    debugLine("ERR", "Same-origin policy violation");
    state.quit = true;
    if (retryShowing) retryClose();
    debuggerShow();
    return;
  }
  if (!state.consoleBuilt) return;
  if (!state.loggedIn) state.sessionID = "";
  if (retryShowing) {
    debugLine("MSG", "Retrying connection...");
    retryTimer = setTimeout(connect, retryNextMs);
  } else {
    retryShow();
    retryTimer = setTimeout(connect, retryFirstMs);
  }
}

function retryShow() {
  retryShowing = true;
  messageBox({ id: "RetryMsg", title: "Connection", html: esc("Connection lost. Retrying..."),
    buttons: [{ caption: "Cancel", click: retryCancel }], closeBox: false });
}

function retryClose() {
  retryShowing = false;
  dialogClose("RetryMsg");
}

function retryCancel() {
  retryClose();
  if (retryTimer !== null) { clearTimeout(retryTimer); retryTimer = null; }
  quitConsole();
}

// Closes the console window and the socket; nothing reconnects afterwards.
function quitConsole() {
  state.quit = true;
  if (retryTimer !== null) { clearTimeout(retryTimer); retryTimer = null; }
  consoleClose();
  var ws = socket;
  socket = null;
  if (ws) { try { ws.close(); } catch (e) { /* already closed */ } }
  if (typeof document !== "undefined" && fullScreenActive()) exitFullScreenOffer();
}

// The server's new session has every area off: the login's inits run again,
// so the grids and logs are read afresh and their pushes flow.
function reconnectDone(m) {
  state.sessionID = String(m.SessionID || "");
  state.userName = String(m.UserName || "");
  if (retryShowing) retryClose();
  loginInitCommands.forEach(function (name) { cmd[name](); });
}
