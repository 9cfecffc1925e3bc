// Handlers of the commands that concern the session and the lobby. Each
// stores what its message carries (client.data[Command] keeps the last
// message of the lobby lists and dialogs) and calls its drawing hook.
function keep(m) { client.data[m.Command] = m; }
function arr(v) { return Array.isArray(v) ? v : []; }

// Commands whose data the lobby draws as it comes: kept and passed on.
["Balance", "Transactions", "Transfer", "News", "FAQ", "LobbyChat", "PlayerNotes", "PlayerSettings",
 "RingGameLobby", "TournamentLobby", "PlayerInfo", "Waiting", "TableSelect", "RegisterRequest"].forEach(function (name) {
  handlers[name] = function (m) { keep(m); draw[name](m); };
});

handlers.Session = function (m) {
  var first = !client.lobbyExists;
  client.sessionID = str(m.ID);
  client.reconKey = str(m.ReconKey);
  client.site = m;
  keep(m);
  client.lobbyExists = true;
  draw.Session(m);
  if (first) loginFromPage();
};

handlers.Language = function (m) {
  client.language = toInt(m.Language);
  localStore.set("Language", client.language);
  client.languages = toInt(m.Languages);
  client.fontFamily = str(m.FontFamily);
  for (var k in m) {
    if (!Object.prototype.hasOwnProperty.call(m, k)) continue;
    if (k === "Command" || k === "Language" || k === "Languages" || k === "FontFamily") continue;
    client.texts[k] = str(m[k]);
  }
  draw.Language(m);
};

// The server does not send this command; a client that gets it quits.
handlers.Logout = function (m) {
  draw.Logout(m);
  quit(true, true);
};

handlers.LogoutRequest = function (m) {
  draw.LogoutRequest(m);
  if (m.Message === "Ok") quit(false);
  else draw.confirm(str(m.Message), function () { quit(false); });
};

handlers.Ping = function (m) {
  if (m.Pong === "Yes") req.Pong();
  draw.Ping(m);
};

// A message goes to the table it names, else to the lobby, else to the
// connecting screen. Disconnect "Yes": the server ends the session.
handlers.Message = function (m) {
  var t = m.Table ? client.tables[str(m.Type) + str(m.Table)] : undefined;
  var where = t !== undefined ? t : (client.lobbyExists ? "lobby" : "connect");
  var title = m.Title ? str(m.Title) : langText("DialogMessage");
  var win = draw.message(title, str(m.Text), where);
  if (where === "lobby" && str(m.Type) === "T" && m.Table && typeof tourneyMessageKeep === "function") tourneyMessageKeep(str(m.Table), win);
  draw.Message(m, t);
  if (m.Disconnect === "Yes") {
    quit(true, false);
    draw.beep();
  }
};

handlers.BadPassword = function (m) {
  forgetTablePassword(str(m.Type), str(m.Table));
  var t = client.tables[str(m.Type) + str(m.Table)];
  var local = m.Local === "Yes" && t !== undefined;
  draw.message(langText("DialogMessage"), langFormat("PasswordBad", str(m.Table)), local ? t : "lobby");
  draw.BadPassword(m, local ? t : undefined);
};

handlers.Permissions = function (m) {
  client.permissions = m.Perms ? String(m.Perms).split(", ") : [];
  draw.Permissions(m);
};

handlers.ValidateAccount = function (m) {
  draw.ValidateAccount(m);
};

// The logins list: Clear "Yes" replaces it; otherwise the names in Remove go
// and the others are added. When the count held differs from the server's
// Total the client asks for the whole list again.
var logins = { byName: {}, count: 0 };

handlers.Logins = function (m) {
  var cleared = m.Clear === "Yes";
  if (cleared) { logins.byName = {}; logins.count = 0; }
  var removed = arr(m.Remove), added = [];
  for (var r = 0; r < removed.length; r++) {
    var rn = str(removed[r]);
    if (Object.prototype.hasOwnProperty.call(logins.byName, rn)) { delete logins.byName[rn]; logins.count--; }
  }
  var names = arr(m.Player), real = arr(m.RealName), loc = arr(m.Location), at = arr(m.Login);
  for (var i = 0; i < names.length; i++) {
    var n = str(names[i]);
    if (!Object.prototype.hasOwnProperty.call(logins.byName, n)) { logins.count++; added.push(n); }
    logins.byName[n] = { player: n, realName: str(real[i]), location: str(loc[i]), login: str(at[i]) };
  }
  draw.Logins(m, cleared ? [] : added, removed);
  if (m.Total !== undefined && toInt(m.Total) !== logins.count) req.Logins();
};

function tableList(v) {
  var set = {};
  var a = arr(v);
  for (var i = 0; i < a.length; i++) set[str(a[i])] = true;
  return set;
}

handlers.TablesSitting = function (m) { client.sitting = tableList(m.Tables); draw.TablesSitting(m); };
handlers.TablesWaiting = function (m) { client.waiting = tableList(m.Tables); draw.TablesWaiting(m); };

// After a reconnect every open table asks for its state again.
handlers.RefreshTables = function (m) {
  var keys = Object.keys(client.tables);
  for (var i = 0; i < keys.length; i++) {
    var t = client.tables[keys[i]];
    req.OpenTable(t.id, t.type);
  }
  draw.RefreshTables(m);
};

handlers.Debug = function (m) {
  req.Debug(str(m.AdminID));
  draw.Debug(m);
};
