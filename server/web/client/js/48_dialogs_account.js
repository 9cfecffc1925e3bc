// Account dialogs: login (with the remembered name and password), account
// create and change, balance, transactions, chip transfer and
// self-suspension.

function dlg(id) { return $("#" + id); }
function field(el, name) { return el.find("[name=" + name + "]"); }

// OK and Cancel of a dialog; Enter in its one-line fields does what OK
// does (the window core's winEnter, the only place that answers Enter: a
// dialog binds no Enter of its own), and its forms never submit.
function footButtons(el, win, onOk, onCancel) {
  el.find(".dlg-foot .btn-ok").off("click").on("click", function () { if (onOk) onOk(); else winClose(win); });
  el.find(".dlg-foot .btn-cancel").off("click").on("click", function () { winClose(win); if (onCancel) onCancel(); });
  el.find("form").off("submit").on("submit", function (e) { e.preventDefault(); });
  win.onEnter = onOk ? function () { onOk(); } : null;
}

function lobbyParent() { return lobbyWin && wins.indexOf(lobbyWin) >= 0 ? lobbyWin : null; }

// ---- login ---------------------------------------------------------------------

function dialogLogin(name, password) {
  var el = dlg("Login");
  var s = client.site || {};
  var remembered = localGet("RememberPassword") === "true";
  var storedName = localGet("PlayerName");
  field(el, "Player").val(name || storedName || "");
  var pw = password || (remembered ? passwordUnscramble(localGet("PlayerHash")) : "");
  field(el, "Password").val(pw);
  field(el, "Remember").prop("checked", remembered);
  field(el, "ValCode").val("");
  el.find(".btn-create").toggle(truthy(s.NewAccounts));
  el.find(".btn-reset").toggle(truthy(s.PasswordRecovery));
  el.find(".btn-resend").toggle(truthy(s.ValidateEmails));
  el.find(".login-valcode").toggle(truthy(s.PasswordRecovery) || truthy(s.ValidateEmails));
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var n = String(field(el, "Player").val() || "").trim();
    var p = String(field(el, "Password").val() || "");
    if (n === "") { messageBox(tr("LoginNoName"), null, win); return; }
    localSet("PlayerName", n);
    if (field(el, "Remember").prop("checked")) {
      localSet("RememberPassword", "true");
      localSet("PlayerHash", passwordScramble(p));
    } else {
      localSet("RememberPassword", "false");
      localSet("PlayerHash", "");
    }
    winClose(win);
    client.login.fromDialog = true;
    loginStart(n, p, String(field(el, "ValCode").val() || "").trim());
  });
  el.find(".btn-create").off("click").on("click", function () { winClose(win); dialogAccount(true); });
  el.find(".btn-reset").off("click").on("click", function () {
    var n = String(field(el, "Player").val() || "").trim();
    if (n === "") { messageBox(tr("LoginNoName"), null, win); return; }
    confirmBox(tr("LoginResetPW") + ": " + n + "?", null, win, function () { req.ResetPassword(n); });
  });
  el.find(".btn-resend").off("click").on("click", function () {
    var n = String(field(el, "Player").val() || "").trim();
    if (n === "") { messageBox(tr("LoginNoName"), null, win); return; }
    confirmBox(tr("LoginResendVC") + ": " + n + "?", null, win, function () { req.ResendValCode(n); });
  });
  setTimeout(function () { field(el, field(el, "Player").val() ? "Password" : "Player").trigger("focus"); }, 0);
  return win;
}

// ---- account create and change ---------------------------------------------

// AccountCustomN: the text before the first ":" is the label, the rest the
// description; an empty label hides the field.
function customFieldText(text) {
  var t = String(text || "");
  var at = t.indexOf(":");
  if (at < 0) return {label: t.trim(), desc: ""};
  return {label: t.substring(0, at).trim(), desc: t.substring(at + 1).trim()};
}

var accountPending = null;   // {isNew, name, password} until ValidateAccount

function avatarShow(el, n) {
  var pic = el.find(".av-pic");
  if (n === 0) {
    pic.css({"background-image": "url(\"Avatar?Player=" + encodeURIComponent(playerName()) + "&Crc=" +
             encodeURIComponent((client.player || {}).avatarCrc || "") + "\")", "background-position": "0 0",
             "background-size": "32px 32px"});
  } else {
    pic.css({"background-image": "", "background-size": "", "background-position": (-(n - 1) * 32) + "px 0"});
  }
  el.find(".av-slider").val(n);
  el.data("avatar", n);
}

function dialogAccount(isNew) {
  var el = dlg("AccountInfo");
  var s = client.site || {};
  var p = client.player || {};
  el.attr("data-title", isNew ? "AccountNew" : "AccountChange");
  el.find(".acct-new-only").toggle(isNew);
  el.find(".pw-desc").attr("data-t", isNew ? "AccountPWDesc" : "AccountPWDesc2");
  el.find(".acct-real").toggle(truthy(s.RealNameEnable));
  el.find(".acct-location").toggle(truthy(s.LocationEnable));
  el.find(".acct-gender").toggle(truthy(s.GenderEnable));
  el.find(".acct-custom").each(function () {
    var n = +$(this).attr("data-n");
    var c = customFieldText(tr("AccountCustom" + n));
    $(this).toggle(c.label !== "");
    $(this).find("label").text(c.label + ":");
    $(this).find("small").text(c.desc);
  });
  var count = parseInt(s.Avatars, 10) || 64;
  var own = !isNew && !!p.avatarFile;
  el.find(".av-slider").attr({min: own ? 0 : 1, max: count});
  field(el, "Player").val("");
  field(el, "Password").val("");
  field(el, "Password2").val("");
  field(el, "Email").val(isNew ? "" : p.email || "");
  field(el, "RealName").val(isNew ? "" : p.realName || "");
  field(el, "Location").val(isNew ? "" : p.location || "");
  field(el, "Gender").val(isNew ? "Unspecified" : (p.gender === "Male" || p.gender === "Female" ? p.gender : "Unspecified"));
  for (var i = 1; i <= 5; i++) field(el, "Custom" + i).val(isNew ? "" : (p.custom || [])[i - 1] || "");
  avatarShow(el, isNew ? 1 : Math.max(own ? 0 : 1, +p.avatar || 1));
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent(), titleKey: isNew ? "AccountNew" : "AccountChange",
                         title: tr(isNew ? "AccountNew" : "AccountChange")});
  captionsApply(el);
  var minAv = own ? 0 : 1;
  el.find(".av-prev").off("click").on("click", function () {
    var n = el.data("avatar") - 1;
    avatarShow(el, n < minAv ? count : n);
  });
  el.find(".av-next").off("click").on("click", function () {
    var n = el.data("avatar") + 1;
    avatarShow(el, n > count ? minAv : n);
  });
  el.find(".av-slider").off("input").on("input", function () { avatarShow(el, +$(this).val()); });
  footButtons(el, win, function () {
    var pw = String(field(el, "Password").val() || "");
    if (pw !== String(field(el, "Password2").val() || "")) { messageBox(tr("AccountPWError"), null, win); return; }
    var a = {Player: String(field(el, "Player").val() || "").trim(), RealName: field(el, "RealName").val(),
             Gender: field(el, "Gender").val(), Avatar: el.data("avatar"), Location: field(el, "Location").val(),
             Password: pw, Email: String(field(el, "Email").val() || "").trim()};
    for (var k = 1; k <= 5; k++) a["Custom" + k] = field(el, "Custom" + k).val();
    if (isNew) {
      if (a.Player === "") { messageBox(tr("LoginNoName"), null, win); return; }
      accountPending = {isNew: true, name: a.Player, password: pw};
      req.NewAccount(a);
    } else {
      accountPending = {isNew: false};
      req.ChangeAccount(a);
    }
  });
  return win;
}

// ValidateAccount closes the account dialog; after a new account the login
// dialog opens filled with its name and password.
function accountValidated() {
  var w = winById("AccountInfo");
  if (w) winClose(w, true);
  var p = accountPending;
  accountPending = null;
  if (p && p.isNew) dialogLogin(p.name, p.password);
}

// ---- balance and transactions ---------------------------------------------

function dialogBalance() {
  if (!client.loggedIn) { messageBox(tr("MessageChatLogin")); return; }
  req.Balance();
}

function balanceShow(m) {
  var dual = truthy((client.site || {}).Secondary);
  var el = dlg(dual ? "Balance2" : "Balance");
  el.find(".bal-available").text(currencyMask(fullNumber(m.Available), "Yes"));
  el.find(".bal-inplay").text(currencyMask(fullNumber(m.InPlay), "Yes"));
  el.find(".bal-total").text(currencyMask(fullNumber(m.Total), "Yes"));
  el.find(".bal-available2").text(currencyMask(fullNumber(m.Available2), "No"));
  el.find(".bal-inplay2").text(currencyMask(fullNumber(m.InPlay2), "No"));
  el.find(".bal-total2").text(currencyMask(fullNumber(m.Total2), "No"));
  var win = winOpen(el, {parent: lobbyParent(), modal: false});
  footButtons(el, win, null);
  el.find(".btn-trans").off("click").on("click", function () { winClose(win); dialogTransactions(); });
}

var transCols = [{key: "TransactionsDate", w: 0.22}, {key: "TransactionsCurrency", w: 0.15},
                 {key: "TransactionsChange", w: 0.18}, {key: "TransactionsBalance", w: 0.18},
                 {key: "TransactionsSource", w: 0.27}];

function dialogTransactions() {
  var el = dlg("Transactions");
  var win = winOpen(el, {resize: true});
  if (!grids.trans) grids.trans = new Grid($("#TransactionsGrid"), transCols, {});
  var ask = function () {
    var days = Math.max(1, parseInt(field(el, "Days").val(), 10) || 30);
    el.find(".trans-status").text(tr("TransactionsLoading"));
    req.Transactions(days);
  };
  el.find(".btn-refresh").off("click").on("click", ask);
  ask();
  return win;
}

function transactionsShow(m) {
  if (!grids.trans) return;
  var g = grids.trans;
  g.clear();
  var n = Array.isArray(m.Date) ? m.Date.length : 0;
  for (var i = 0; i < n; i++) {
    var prim = String(m.Currency[i] || "");
    var primary = prim === "Primary" || prim === "Yes" || prim === "P" || prim === "p";
    var cur = primary ? tr("TransactionsPrimary") : prim === "Ticket" ? tr("TransactionsTicket") :
              prim === "" ? "" : tr("TransactionsSecondary");
    g.set(String(i), [localTime(m.Date[i]), cur, fullNumber(m.Change[i]), fullNumber(m.Balance[i]), String(m.Source[i] || "")],
          [timeSortKey(m.Date[i]) + pad(i, 8), cur, sortNum(m.Change[i]), sortNum(m.Balance[i]), String(m.Source[i] || "")]);
  }
  g.refresh();
  dlg("Transactions").find(".trans-status").text(tr("TransactionsRecords") + ": " + n);
}

// ---- chip transfer --------------------------------------------------------------

function dialogTransfer(primary) {
  var el = dlg("ChipTransfer");
  var dual = truthy((client.site || {}).Secondary);
  var title = dual ? tr(primary ? "TransferTitle1" : "TransferTitle2") : tr("TransferTitle");
  field(el, "Amount").val("");
  field(el, "Recipient").val("");
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent(), title: title || tr("TransferTitle")});
  footButtons(el, win, function () {
    var amount = parseNumber(field(el, "Amount").val());
    var to = String(field(el, "Recipient").val() || "").trim();
    if (!(amount > 0) || to === "") { messageBox(tr("TransferInvalid"), null, win); return; }
    winClose(win);
    req.Transfer("Confirm", amount, to, primary);
  });
  return win;
}

// The server's confirmation step: the text it sends, then Finish with the
// values it confirmed.
function transferConfirm(m) {
  var text = String(m.Message || "");
  if (m.Amount === undefined || m.Recipient === undefined || String(m.Recipient) === "") {
    messageBox(text);
    return;
  }
  confirmBox(text, tr("TransferTitle"), null, function () {
    req.Transfer("Finish", m.Amount, String(m.Recipient), m.Primary === "Yes");
  });
}

// ---- self-suspension ------------------------------------------------------------

function dialogSuspend() {
  var el = dlg("AccountSuspend");
  field(el, "Days").val(0);
  field(el, "Hours").val(0);
  field(el, "Minutes").val(0);
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var d = Math.max(0, parseInt(field(el, "Days").val(), 10) || 0);
    var h = Math.max(0, parseInt(field(el, "Hours").val(), 10) || 0);
    var mi = Math.max(0, parseInt(field(el, "Minutes").val(), 10) || 0);
    winClose(win);
    if (d + h + mi > 0) req.Suspend(d, h, mi);
  });
  return win;
}
