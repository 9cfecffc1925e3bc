// Logging in. The password never travels: LoginSalt gives the salt of the
// stored hash, the client proves the password with SHA-256(password + salt)
// and hands the server the next stored hash (a fresh salt, "-", and the
// double hash), which also becomes the seed of masked cards (eSeed).

// The stored-hash form (storedHash) is shared with the admin console.

// The language slot to ask for: the page's when above 0, else the stored one.
function storedLanguage() {
  var page = toInt(params.language);
  if (page > 0 && page <= 5) return page;
  var v = toInt(localStore.get("Language"));
  return v >= 0 && v <= 5 ? v : 0;
}

// Manual login (the login dialog) or the page's name and password.
function loginStart(name, password, valCode) {
  client.login.name = str(name);
  client.login.password = str(password);
  client.login.valCode = str(valCode);
  req.LoginRequest(client.login.name);
}

// Login by a single-use session key from the page.
function loginWithKey(name, key) {
  client.login.prevSeed = client.eSeed;
  client.eSeed = key;
  req.Login(str(name), { SessionKey: key });
}

// After Session: the page's session key, the page's name and password, or the dialog.
function loginFromPage() {
  if (params.sessionKey) loginWithKey(params.loginName, params.sessionKey);
  else if (params.loginName && params.loginPassword) loginStart(params.loginName, params.loginPassword, "");
  else draw.loginDialog(str(params.loginName), "");
}

handlers.LoginSalt = function (m) {
  var password = client.login.password;
  var hash = sha256Hex(password + str(m.Salt));
  var next = storedHash(password);
  client.login.prevSeed = client.eSeed;
  client.eSeed = next;
  req.Login(client.login.name, { Hash: hash, NextHash: next, ValCode: client.login.valCode });
  draw.LoginSalt(m);
};

// The tables the page names, each opened after login with its cached password.
function pageTables() {
  if (!params.tableName) return [];
  var names = params.tableDelimiter ? String(params.tableName).split(params.tableDelimiter) : [String(params.tableName)];
  var type = str(params.tableType);
  var out = [];
  for (var i = 0; i < names.length; i++) if (names[i] !== "") out.push({ table: names[i], type: type });
  return out;
}

handlers.Login = function (m) {
  if (m.Status === "Ok") {
    client.loggedIn = true;
    client.login.password = "";
    client.player = {
      name: str(m.Player), key: str(m.PlayerKey), realName: str(m.RealName), avatar: toInt(m.Avatar),
      avatarCrc: str(m.AvatarCrc), avatarFile: isYes(m.AvatarFile), gender: str(m.Gender),
      location: str(m.Location), email: str(m.Email),
      custom: [str(m.Custom1), str(m.Custom2), str(m.Custom3), str(m.Custom4), str(m.Custom5)]
    };
    client.permissions = m.Permissions ? String(m.Permissions).split(", ") : [];
    var keys = Object.keys(client.tables);
    for (var i = 0; i < keys.length; i++) draw.tableRetitle(client.tables[keys[i]]);
  } else {
    // The server kept the previous seed: a failed login leaves it in force.
    client.eSeed = client.login.prevSeed;
    draw.loginError(str(m.Text));
  }
  draw.Login(m);
  if (client.loggedIn && !client.pageTablesOpened) {
    client.pageTablesOpened = true;
    var list = pageTables();
    if (params.tablePassword !== undefined && params.tablePassword !== "") {
      for (var j = 0; j < list.length; j++) setTablePassword(list[j].type, list[j].table, params.tablePassword);
    }
    for (var n = 0; n < list.length; n++) req.OpenTable(list[n].table, list[n].type);
  }
};
