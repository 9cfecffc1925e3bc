// The WebSocket connection: one socket per page. The first connection starts
// a session (Session); after a drop, once the lobby exists, the client tries
// again (1 s after the drop, then every 10 s while the notice shows) and
// resumes the session with Reconnect, keeping its ID and packet numbering.
var socket = null;
var retryTimer = null;
var retryFirstMs = 1000, retryNextMs = 10000;

// "ws" or "wss", the host (an IPv6 literal in brackets) and the page's port.
function wsURL(p, host) {
  var h = bracketHost(host);
  return (p.useSSL === "Yes" ? "wss" : "ws") + "://" + h + ":" + p.packetPort;
}

function connect() {
  retryTimer = null;
  if (client.quit) return;
  if (!client.everConnected) draw.connectScreen(str(params.connectMsg));
  var url = wsURL(params, location.hostname);
  var ws;
  try {
    ws = new WebSocket(url);
  } catch (e) {
    debugLog("ERR", "WebSocket " + url + ": " + (e && e.message ? e.message : e));
    socketClosed(ws, 0);
    return;
  }
  socket = ws;
  ws.onopen = function () { if (ws === socket) socketOpened(); };
  ws.onmessage = function (e) { if (ws === socket) receive(typeof e.data === "string" ? e.data : String(e.data)); };
  ws.onerror = function () { if (ws === socket) socketError(); };
  ws.onclose = function (e) { if (ws === socket) socketClosed(ws, e.code); };
}

function socketOpened() {
  client.connected = true;
  client.everConnected = true;
  debugLog("MSG", "WebSocket Connected");
  if (client.sessionID === "") {
    client.pnum = 0;
    req.Session();
  } else {
    if (client.retryShowing) { client.retryShowing = false; draw.retryHide(); }
    req.Reconnect();
  }
}

function socketError() {
  debugLog("MSG", "WebSocket Connection Error");
  debugLog("MSG", "Check Browser Error Console");
  if (!client.everConnected) {
    draw.connectScreen(params.connectError);
    draw.connectFailed();
  }
}

// The server is busy, not full: worth another try in a moment.
var busyText = "Server busy, please try again later";

// Texts of the connecting screen by close code, before the lobby exists.
function closeCodeText(code) {
  if (code >= 4000 && code <= 4003) return params["connectError" + code];
  if (code === 1013) return busyText;
  return params.connectError + " (code " + code + ")";
}

function socketClosed(ws, code) {
  client.connected = false;
  if (ws && ws === socket) socket = null;
  debugLog("MSG", "WebSocket Closed (code " + code + ")");
  if (client.quit) return;
  if (!client.lobbyExists) {
    draw.connectScreen(closeCodeText(code));
    return;
  }
  if (retryTimer !== null) return;
  if (client.retryShowing) {
    retryTimer = setTimeout(connect, retryNextMs);
  } else {
    draw.beep();
    client.retryShowing = true;
    draw.retryShow(function () { client.retryShowing = false; quit(false); });
    retryTimer = setTimeout(connect, retryFirstMs);
  }
}

function closeSocket() {
  if (retryTimer !== null) { clearTimeout(retryTimer); retryTimer = null; }
  var ws = socket;
  socket = null;
  client.connected = false;
  if (ws) { try { ws.close(); } catch (e) { /* already closed */ } }
}

// Ends the session on the client. serverEnded: the server ended it (no Logout
// is sent); terminated: also show MessageTerminated.
function quit(serverEnded, terminated) {
  if (client.quit) return;
  var keys = Object.keys(client.tables);
  for (var i = 0; i < keys.length; i++) {
    var t = client.tables[keys[i]];
    if (t) closeTable(t);
  }
  draw.lobbyRemove();
  client.loggedIn = false;
  client.player = {};
  client.permissions = [];
  client.login.password = "";
  client.lobbyExists = false;
  if (client.retryShowing) { client.retryShowing = false; draw.retryHide(); }
  client.quit = true;
  if (!serverEnded) req.Logout();
  else if (terminated) draw.alert(langText("MessageTerminated"));
  closeSocket();
  debugLog("MSG", "Quit");
  draw.quitDone();
}

// The lobby window is being closed by the player: ask the server first when
// logged in (it answers LogoutRequest), else quit at once.
function lobbyClose() {
  if (client.loggedIn) req.LogoutRequest();
  else quit(false);
}
