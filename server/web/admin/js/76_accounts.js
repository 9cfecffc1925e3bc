// The Accounts tab: Add, Clone, Edit and Delete through the property
// editor; the Import and Export menus through the file browser; the Chips,
// Tokens and Lists menus; the house balances and the transactions list.
// Account names, sources and addresses are text.

var acctTool = tool.Acct;

function acctSelected() { return selectedNames("accounts", "Player"); }

// The selected rows themselves (their hidden fields included).
function acctSelectedRows() { return views.accounts ? views.accounts.model.selected() : []; }

function acctWho(names) { return names.length === 1 ? names[0] : names.length + " selected accounts"; }

acctTool.Add = function () { cmd.AccountsEditRequest({ Action: "Add" }); };
acctTool.Clone = function () {
  var n = selectionCheck(acctSelected(), "account", true);
  if (n) cmd.AccountsEditRequest({ Action: "Clone", Account: n[0] });
};
acctTool.Edit = function () {
  var n = selectionCheck(acctSelected(), "account", false);
  if (n) cmd.AccountsEditRequest({ Action: "Edit", Accounts: n });
};
acctTool.Delete = function () {
  var n = selectionCheck(acctSelected(), "account", false);
  if (!n) return;
  var q = n.length === 1 ? "Delete " + n[0] + "?" : "Delete " + n.length + " selected accounts?";
  messageConfirm(esc(q), n, function (yes) { if (yes) cmd.AccountsDelete({ Accounts: n }); });
};

acctTool.Import = function () {
  menuBox("AccountImport", "Import Menu", [
    { caption: "Account settings", run: function () { fileBrowse("Import", "AccountsImport", {}); } },
    { caption: "Player notes (append)", run: function () { fileBrowse("Import", "AccountsImportNotes", { replace: false }); } },
    { caption: "Player notes (replace)", run: function () { fileBrowse("Import", "AccountsImportNotes", { replace: true }); } }]);
};

acctTool.Export = function () {
  var n = selectionCheck(acctSelected(), "account", false);
  if (!n) return;
  menuBox("AccountExport", "Export Menu", [
    { caption: "Account settings", run: function () { fileBrowse("Export", "AccountsExport", { accounts: n }); } },
    { caption: "Player notes", run: function () { fileBrowse("Export", "AccountsExportNotes", { accounts: n }); } },
    { caption: "Emails", run: function () { fileBrowse("Export", "AccountsExportEmails", { accounts: n, names: false }); } },
    { caption: "Emails with names", run: function () { fileBrowse("Export", "AccountsExportEmails", { accounts: n, names: true }); } }]);
};

// ---- Chips --------------------------------------------------------------------------

var chipsActions = [["Set", "Set", "Set balance to:"], ["Increment", "Inc", "Amount to add:"],
  ["Decrement (allow neg)", "DecAllow", "Amount to subtract (negative balance allowed):"],
  ["Decrement (zero if neg)", "DecZero", "Amount to subtract (zero balance if it goes negative):"],
  ["Decrement (skip if neg)", "DecSkip", "Amount to subtract (skip if balance goes negative):"]];

acctTool.Chips = function () {
  var items = [];
  [["Primary balance", "Yes"], ["Secondary balance", "No"]].forEach(function (cur) {
    items.push({ header: cur[0] });
    chipsActions.forEach(function (a) {
      items.push({ caption: a[0], run: function () {
        var n = selectionCheck(acctSelected(), "account", false);
        if (n) askText("ChipsAmount", a[0], a[2], "", false, function (amount) {
          cmd.AccountsBalance({ Primary: cur[1], Action: a[1], Amount: amount.trim(), Accounts: n });
        });
      } });
    });
  });
  items.push({ header: "" });
  items.push({ caption: "Calculate total", run: function () {
    var n = acctSelected();
    if (n.length < 2) { messageShow(esc("You must select at least 2 accounts to calculate a chip total")); return; }
    cmd.AccountsCalcTotal({ Accounts: n });
  } });
  items.push({ caption: "Log balance", run: function () {
    var n = selectionCheck(acctSelected(), "account", false);
    if (n) cmd.AccountsLogBalance({ Accounts: n });
  } });
  items.push({ caption: "Register for tournament", run: function () {
    var n = selectionCheck(acctSelected(), "account", false);
    if (!n) return;
    if (!state.serverStatus.running) { messageShow(esc("Game server is offline")); return; }
    tourneyPick.accounts = n;
    cmd.TournamentsPick();
  } });
  menuBox("AccountChips", "Chips Menu", items);
};

// The tournament picker: the server's list, then the confirmation.
var tourneyPick = { accounts: [] };

show.TournamentsPick = function () {
  var names = state.data.tourneyPick || [], n = tourneyPick.accounts;
  var id = messageBox({ id: "TourneyPick", title: "Select Tournament", html: '<p><select class="pick-list" size="10"></select></p>',
    buttons: [{ caption: "OK", click: function (b) {
      var t = $("#" + b + " .pick-list").val();
      if (t === null || t === undefined) return;
      dialogClose(b);
      messageConfirm(esc("Register " + acctWho(n) + " for " + t + "?"), null, function (yes) {
        if (!yes) return;
        if (!state.serverStatus.running) { messageShow(esc("Game server is offline")); return; }
        cmd.TournamentsRegister({ Tournament: String(t), Accounts: n });
      });
    } }, { caption: "Cancel" }] });
  var sel = $("#" + id + " .pick-list");
  names.forEach(function (t) { $("<option></option>").text(t).val(t).appendTo(sel); });
};

// ---- Tokens ------------------------------------------------------------------------

var tokenActions = [
  ["Find permission", "AccountsPermission", "Find", "Permission", "Permission to find:"],
  ["Add permissions", "AccountsPermission", "Add", "Permission", "Permissions to add:"],
  ["Remove a permission", "AccountsPermission", "Remove", "Permission", "Permission to remove:"],
  ["Set all permissions", "AccountsPermission", "Set", "Permission", "Set permissions to:"],
  ["Find ticket", "AccountsTicket", "Find", "Ticket", "Ticket to find:"],
  ["Add tickets", "AccountsTicket", "Add", "Ticket", "Tickets to add:"],
  ["Remove a ticket (one copy)", "AccountsTicket", "RemoveOne", "Ticket", "Ticket to remove (one copy):"],
  ["Remove a ticket (all copies)", "AccountsTicket", "RemoveAll", "Ticket", "Ticket to remove (all copies):"],
  ["Set all tickets", "AccountsTicket", "Set", "Ticket", "Set tickets to:"]];

acctTool.Tokens = function () {
  menuBox("AccountTokens", "Tokens Menu", tokenActions.map(function (a) {
    return { caption: a[0], run: function () {
      var find = a[2] === "Find", n = find ? [] : selectionCheck(acctSelected(), "account", false);
      if (!n) return;
      askText("TokenText", a[0], a[4], "", false, function (text) {
        var keys = { Action: a[2] };
        keys[a[3]] = text.trim();
        if (!find) keys.Accounts = n;
        cmd[a[1]](keys);
      }, a[2] === "Set");
    } };
  }));
};

// ---- Lists --------------------------------------------------------------------------

// The addresses of the selected rows' Email field (held even when the
// column is hidden); empty and "?" are skipped.
function acctEmails(rows) {
  return rows.map(function (r) { return String(r.Email === undefined ? "" : r.Email).trim(); })
    .filter(function (e) { return e !== "" && e !== "?"; });
}

// A list with the new addresses added, none twice (compared without case).
function emailMerge(list, add) {
  var seen = {}, out = [];
  list.concat(add).forEach(function (a) { var k = a.toLowerCase(); if (!seen[k]) { seen[k] = true; out.push(a); } });
  return out;
}

function emailListAdd(name, addresses) {
  var old = state.data.emailLists.lists.get(keyOf(name));
  if (old) cmd.EMailListsAction({ Action: "Ref", Name: old.name, List: emailMerge(old.list, addresses) });
  else cmd.EMailListsAction({ Action: "Add", Name: name, List: emailMerge([], addresses) });
}

acctTool.Lists = function () {
  menuBox("AccountLists", "Lists Menu", [
    { caption: "Add to email list", run: function () {
      var n = selectionCheck(acctSelected(), "account", false);
      if (!n) return;
      var addresses = acctEmails(acctSelectedRows());
      var id = messageBox({ id: "EmailListChoose", title: "Add to email list",
        html: '<p>Choose a list or enter a new name:</p><p><select class="el-pick"></select></p><p><input type="text" class="el-name" size="30"></p>',
        buttons: [{ caption: "OK", click: function (b) {
          var name = String($("#" + b + " .el-name").val()).trim() || String($("#" + b + " .el-pick").val() || "");
          if (name === "") return;
          dialogClose(b);
          emailListAdd(name, addresses);
        } }, { caption: "Cancel" }] });
      var sel = $("#" + id + " .el-pick");
      emailListNames().forEach(function (nm) { $("<option></option>").text(nm).val(nm).appendTo(sel); });
    } },
    { caption: "View email list", run: function () { emailListsOpen(); } },
    { caption: "Add to blacklist", run: function () {
      var n = selectionCheck(acctSelected(), "account", false);
      if (n) askText("BlacklistNote", "Add to blacklist", "Note:", "", false, function (note) {
        cmd.BlacklistAction({ Action: "AddAccounts", Accounts: n, Note: note });
      }, true);
    } },
    { caption: "View blacklist", run: function () { if (typeof blacklistShow === "function") blacklistShow(); } }]);
};

// ---- House --------------------------------------------------------------------------

var houseAccounts = ["Master", "Ring", "Rake", "Tourney", "Fee"];
var houseBalances = ["Master", "Ring", "Rake", "Tourney", "Fee", "House", "Players"];

// The 15 adjusting actions: Inc, Dec or Set + the account + "Balance".
function houseActionName(op, account) { return op + account + "Balance"; }

var house = { primary: "Yes" };

function houseSend(action, amount) {
  cmd.HouseAction({ Action: action, Amount: amount, Primary: house.primary });
}

function houseRefresh() {
  $("#AccountHouse .hb").text("?");
  houseSend("UpdateBalances", "0");
}

acctTool.House = function () {
  var rows = houseBalances.map(function (b) {
    var adjust = houseAccounts.indexOf(b) >= 0;
    return "<tr><td>" + b + '</td><td class="hb" data-b="' + b + '">?</td><td>' + (adjust
      ? '<input type="text" class="ha" size="10" data-a="' + b + '"> <button type="button" data-op="Inc">Inc</button>' +
        '<button type="button" data-op="Dec">Dec</button><button type="button" data-op="Set">Set</button>' : "") + "</td></tr>";
  }).join("");
  var html = '<p class="check"><label><input type="radio" name="HouseCur" value="Yes" checked> Primary</label> ' +
    '<label><input type="radio" name="HouseCur" value="No"> Secondary</label></p><table class="house">' + rows + "</table>";
  var id = messageBox({ id: "AccountHouse", title: "House Accounts", html: html,
    buttons: [{ caption: "Refresh", click: houseRefresh }, { caption: "Log", click: function () { houseSend("LogBalances", "0"); } },
      { caption: "OK" }] });
  var d = $("#" + id);
  house.primary = "Yes";
  d.find('input[name="HouseCur"]').on("change", function () { house.primary = String($(this).val()); houseRefresh(); });
  d.find("[data-op]").on("click", function () {
    var field = $(this).siblings(".ha"), amount = String(field.val()).trim();
    if (amount === "") return;
    field.val("");
    houseSend(houseActionName($(this).attr("data-op"), field.attr("data-a")), amount);
  });
  houseRefresh();
};

show.HouseAction = function (m) {
  houseBalances.forEach(function (b) {
    if (m[b] !== undefined) $('#AccountHouse .hb[data-b="' + b + '"]').text(String(m[b]));
  });
};

// ---- Transactions ---------------------------------------------------------------------

var transFields = ["Date", "Player", "Currency", "Change", "Balance", "Source"];

function transRows(m) {
  var n = parallelCount(m, transFields), rows = [];
  for (var i = 0; i < n; i++) {
    var r = {};
    transFields.forEach(function (f) { r[f] = String(m[f][i]); });
    rows.push(r);
  }
  return rows;
}

// Every field quoted (inner quotes doubled), a header line first, CR LF.
function transCsv(rows) {
  var q = function (v) { return '"' + String(v).replace(/"/g, '""') + '"'; };
  return [transFields.map(q).join(",")].concat(rows.map(function (r) {
    return transFields.map(function (f) { return q(r[f]); }).join(",");
  })).map(function (l) { return l + "\r\n"; }).join("");
}

function todayText() { var p = dateNow(); return p.y + "-" + pad2(p.mo) + "-" + pad2(p.d); }

var transView = null;

acctTool.Transactions = function () {
  var d = $("#AccountTransactions"), sel = acctSelected();
  dialogOpen("AccountTransactions", { title: "Account Balance Transactions" });
  if (!transView) {
    // the grid shares its width out in these proportions, so the date and
    // time stay whole at the dialog's own width; a phone scrolls the columns
    var widths = { Date: 175, Player: 90, Currency: 90, Change: 80, Balance: 90, Source: 189 };
    var cols = transFields.map(function (f) {
      var num = f === "Change" || f === "Balance";
      return { field: f, caption: f, num: num, right: num, width: widths[f] };
    });
    transView = makeGridView(d.find(".trans-grid")[0], makeGridModel({ columns: cols, sortField: "Date", sortTie: "Date" }),
      { scrollWidth: !!state.mobile });
    selectionBar(d.find(".trans-bar")[0], transView);
    d.find("[data-set]").on("click", function () {
      var f = d.find("." + $(this).attr("data-set"));
      dateEditor({ title: "Date", value: String(f.val()), seconds: true, onOK: function (v) { f.val(v); } });
    });
    d.find(".trans-refresh").on("click", transRefresh);
    d.find(".trans-save").on("click", function () {
      var rows = transView.model.selected();
      if (!rows.length) { messageShow(esc("No records selected")); return; }
      saveTextWindow("Transactions", transCsv(rows));
    });
    d.find(".trans-ok").on("click", function () { dialogClose("AccountTransactions"); });
  }
  d.find(".trans-start").val(todayText() + " 00:00:00");
  d.find(".trans-end").val(todayText() + " 23:59:59");
  d.find(".trans-player").val(sel.length ? sel[0] : "");
  d.find(".trans-count").text("");
  transView.model.setRows([]);
  transView.draw(true);
};

function transRefresh() {
  var d = $("#AccountTransactions");
  d.find(".trans-count").text("Loading...");
  cmd.AccountsTransactions({ DateStart: String(d.find(".trans-start").val()), DateEnd: String(d.find(".trans-end").val()),
    Player: String(d.find(".trans-player").val()).trim() });
}

show.AccountsTransactions = function (m) {
  if (!transView) return;
  var rows = transRows(m);
  transView.model.setRows(rows);
  transView.draw(true);
  $("#AccountTransactions .trans-count").text("Records: " + rows.length);
};
