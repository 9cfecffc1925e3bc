// The requests the client sends, one function per request name, each with the
// keys the server reads. Table passwords entered this session go along where
// a request may need one ("Password when known").
function withPassword(keys, type, table) {
  var pw = tablePassword(type, table);
  if (pw !== null) keys.Password = pw;
  return keys;
}

var req = {
  Session: function () {
    return sendRequest("Session", { PC: client.pcid, Version: clientVersion,
      Language: storedLanguage(), SitePassword: str(params.sitePassword) });
  },
  Reconnect: function () {
    var keys = { ReconKey: client.reconKey };
    if (client.loggedIn) {
      keys.Player = str(client.player.name);
      keys.PWHash = sha256Hex(client.eSeed + client.sessionID);
    }
    return sendRequest("Reconnect", keys);
  },
  LoginRequest: function (player) { return sendRequest("LoginRequest", { Player: player }); },
  // proof: {Hash, NextHash, ValCode} answering LoginSalt, or {SessionKey}.
  Login: function (player, proof) {
    var keys = { Player: player };
    for (var k in proof) if (Object.prototype.hasOwnProperty.call(proof, k)) keys[k] = proof[k];
    return sendRequest("Login", keys);
  },
  Logout: function () { return sendRequest("Logout"); },
  LogoutRequest: function () { return sendRequest("LogoutRequest"); },
  Pong: function () { return sendRequest("Pong"); },
  Logins: function () { return sendRequest("Logins"); },
  RefreshLists: function () { return sendRequest("RefreshLists"); },
  // settings: an object of the changed player settings only; sent only while logged in.
  PlayerSettings: function (settings) {
    if (!client.loggedIn) return false;
    return sendRequest("PlayerSettings", { Settings: settings });
  },
  PlayerNote: function (subject, color, chat, note) {
    return sendRequest("PlayerNote", { Subject: subject, Color: color, Chat: chat, Note: note });
  },
  PlayerSearch: function (player, table, tt) {
    var keys = { Player: player };
    if (table !== undefined) { keys.Table = table; keys.TT = tt; }
    return sendRequest("PlayerSearch", keys);
  },
  // a: {Player, RealName, Gender, Avatar, Location, Password, Email, Custom1..Custom5};
  // the password goes only as a new stored hash.
  NewAccount: function (a) { return sendRequest("NewAccount", accountKeys(a, true)); },
  // As NewAccount without Player; Hash only when a new password was typed.
  ChangeAccount: function (a) { return sendRequest("ChangeAccount", accountKeys(a, false)); },
  ResendValCode: function (player) { return sendRequest("ResendValCode", { Player: player }); },
  ResetPassword: function (player) { return sendRequest("ResetPassword", { Player: player }); },
  Balance: function () { return sendRequest("Balance"); },
  Tickets: function () { return sendRequest("Tickets"); },
  Permissions: function () { return sendRequest("Permissions"); },
  News: function () { return sendRequest("News"); },
  FAQ: function () { return sendRequest("FAQ"); },
  BalanceReset: function (primary) { return sendRequest("BalanceReset", { Primary: yesNo(primary) }); },
  Transactions: function (days) { return sendRequest("Transactions", { Days: days }); },
  // action "Confirm", then "Finish" with the values the server confirmed.
  Transfer: function (action, amount, recipient, primary) {
    return sendRequest("Transfer", { Action: action, Amount: amount, Recipient: recipient, Primary: yesNo(primary) });
  },
  Suspend: function (days, hours, minutes) {
    return sendRequest("Suspend", { Minutes: toInt(minutes) + 60 * toInt(hours) + 1440 * toInt(days) });
  },
  LobbyChat: function (text) { return sendRequest("LobbyChat", { Text: text }); },
  GameSelected: function (table, type, sng) {
    return sendRequest("GameSelected", { Table: table, Type: type, SnG: yesNo(sng === true || sng === "Yes") });
  },
  TableInfo: function (table, type) { return sendRequest("TableInfo", { Table: table, Type: type }); },
  TableSelect: function (table) { return sendRequest("TableSelect", { Table: table }); },
  OpenTable: function (table, type) {
    return sendRequest("OpenTable", withPassword({ Table: table, Type: type, Seat: 0 }, type, table));
  },
  Register: function (table, type) {
    return sendRequest("Register", withPassword({ Table: table, Type: type, Seat: 0 }, type, table));
  },
  // A ring waiting list is left with Table and Type only.
  Unregister: function (table, type) {
    if (type === "R") return sendRequest("Unregister", { Table: table, Type: type });
    return sendRequest("Unregister", withPassword({ Table: table, Type: type, Seat: 0 }, type, table));
  },
  RegisterPay: function (table) {
    return sendRequest("RegisterPay", withPassword({ Table: table, Type: "T", Seat: 0 }, "T", table));
  },
  RegisterRequest: function (table) { return sendRequest("RegisterRequest", { Table: table, Type: "T" }); },
  StartCode: function (table, type, code) { return sendRequest("StartCode", { Table: table, Type: type, Code: code }); },
  // The one request whose name travels under the lower-case key.
  StartNow: function (table, checked) {
    return sendRequest("StartNow", { Table: table, Checked: yesNo(checked) }, "response");
  },
  RequestSeat: function (table, seat) {
    return sendRequest("RequestSeat", withPassword({ Table: table, Type: "R", Seat: seat }, "R", table));
  },
  // buyIn 0 declines the invitation.
  RSVP: function (table, buyIn, autoRebuy) {
    return sendRequest("RSVP", { Table: table, Type: "R", BuyIn: buyIn, AutoRebuy: yesNo(autoRebuy) });
  },
  // amount: a number, "Min", "Max", or "Last" (the player went broke).
  AddChips: function (table, type, amount, autoRebuy) {
    if (type !== "R") return sendRequest("AddChips", { Table: table, Type: type });
    return sendRequest("AddChips", { Table: table, Type: type, Amount: amount, AutoRebuy: yesNo(autoRebuy) });
  },
  Button: function (table, type, button, amount) {
    return sendRequest("Button", { Table: table, Type: type, Button: button, Amount: amount });
  },
  SitOut: function (table, type, box, checked) {
    return sendRequest("SitOut", { Table: table, Type: type, Box: box, Checked: yesNo(checked) });
  },
  Straddle: function (table, type, checked) { return checkedRequest("Straddle", table, type, checked); },
  RunItTwice: function (table, type, checked) { return checkedRequest("RunItTwice", table, type, checked); },
  EndBreakRequest: function (table, type, checked) { return checkedRequest("EndBreakRequest", table, type, checked); },
  ICMChopRequest: function (table, type, checked) { return checkedRequest("ICMChopRequest", table, type, checked); },
  ICMChopSelect: function (table, select) {
    return sendRequest("ICMChopSelect", { Table: table, Type: "T", Select: select });
  },
  MixedChoice: function (table, type, choice) {
    return sendRequest("MixedChoice", { Table: table, Type: type, Choice: choice });
  },
  LeaveSeat: function (table, type) { return sendRequest("LeaveSeat", { Table: table, Type: type }); },
  CloseTable: function (table, type) { return sendRequest("CloseTable", { Table: table, Type: type }); },
  ResignTournament: function (table, type) { return sendRequest("ResignTournament", { Table: table, Type: type }); },
  Chat: function (table, type, text) { return sendRequest("Chat", { Table: table, Type: type, Text: text }); },
  Debug: function (adminID) { return sendRequest("Debug", { AdminID: adminID, Info: debugLines.slice() }); }
};

// labels: the 11 colour labels, kept by the server as the note "*labels*".
function savePlayerLabels(labels) { return req.PlayerNote("*labels*", 0, "Yes", JSON.stringify(labels)); }

function checkedRequest(name, table, type, checked) {
  return sendRequest(name, { Table: table, Type: type, Checked: yesNo(checked) });
}

function accountKeys(a, isNew) {
  var keys = {};
  if (isNew) keys.Player = str(a.Player);
  keys.RealName = str(a.RealName);
  keys.Gender = a.Gender === "Male" || a.Gender === "Female" ? a.Gender : "Unspecified";
  keys.Avatar = toInt(a.Avatar);
  keys.Location = str(a.Location);
  if (isNew || (a.Password !== undefined && a.Password !== "")) keys.Hash = storedHash(str(a.Password));
  keys.Email = str(a.Email);
  for (var i = 1; i <= 5; i++) keys["Custom" + i] = str(a["Custom" + i]);
  return keys;
}

// Opens a table (or joins, registers ...) asking for the game's password
// first when it needs one and none was entered this session. needed: the
// lobby row's Password value says one is needed for this action.
function withTablePassword(type, table, name, needed, go) {
  if (!needed || tablePassword(type, table) !== null) { go(); return; }
  draw.askPassword(type, table, name, function (password) {
    setTablePassword(type, table, password);
    go();
  });
}
