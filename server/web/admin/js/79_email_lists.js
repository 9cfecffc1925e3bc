// The e-mail lists (lists on the left, the chosen list's addresses on the
// right) and the composer. Every change of a list sends one EMailListsAction
// "Ref" with the whole list; the server's EMailListsUpdate redraws, keeping
// the chosen list. Names and addresses are text.

var emailUi = { list: "" };

function emailListNames() {
  return Array.from(state.data.emailLists.lists.values()).map(function (e) { return e.name; })
    .sort(function (a, b) { var x = a.toLowerCase(), y = b.toLowerCase(); return x < y ? -1 : x > y ? 1 : 0; });
}

function emailCurrent() { return state.data.emailLists.lists.get(keyOf(emailUi.list)) || null; }

function emailDraw() {
  var d = $("#EMailLists"), names = d.find(".el-names").empty(), addr = d.find(".el-addresses").empty();
  emailListNames().forEach(function (n) { $("<option></option>").text(n).val(n).appendTo(names); });
  var cur = emailCurrent();
  if (!cur) return;
  names.val(cur.name);
  cur.list.forEach(function (a, i) { $("<option></option>").text(a).val(String(i)).appendTo(addr); });
}

function emailRef(name, list) { cmd.EMailListsAction({ Action: "Ref", Name: name, List: list }); }

function emailSelectedIndexes() {
  return ($("#EMailLists .el-addresses").val() || []).map(toInt);
}

var emailButtons = {
  New: function () {
    askText("EMailListName", "New list", "List name:", "", false, function (name) {
      emailUi.list = name.trim();
      cmd.EMailListsAction({ Action: "Add", Name: name.trim(), List: [] });
    });
  },
  Delete: function (cur) {
    messageConfirm(esc("Delete " + cur.name + "?"), null, function (yes) { if (yes) cmd.EMailListsAction({ Action: "Del", Name: cur.name }); });
  },
  Add: function (cur) {
    askText("EMailAddress", "Add address", "E-mail address:", "", false, function (a) { emailRef(cur.name, emailMerge(cur.list, [a.trim()])); });
  },
  Edit: function (cur, at) {
    if (at.length !== 1) return;
    askText("EMailAddress", "Edit address", "E-mail address:", cur.list[at[0]], false, function (a) {
      var list = cur.list.slice();
      list[at[0]] = a.trim();
      emailRef(cur.name, list);
    });
  },
  Remove: function (cur, at) {
    if (at.length) emailRef(cur.name, cur.list.filter(function (a, i) { return at.indexOf(i) < 0; }));
  },
  Copy: function (cur, at) {
    if (!at.length) return;
    var chosen = at.map(function (i) { return cur.list[i]; });
    var id = messageBox({ id: "EMailCopy", title: "Copy to another list", html: '<p><select class="el-target" size="8"></select></p>',
      buttons: [{ caption: "OK", click: function (b) {
        var t = state.data.emailLists.lists.get(keyOf($("#" + b + " .el-target").val() || ""));
        if (!t) return;
        dialogClose(b);
        emailRef(t.name, emailMerge(t.list, chosen));
      } }, { caption: "Cancel" }] });
    var sel = $("#" + id + " .el-target");
    emailListNames().filter(function (n) { return keyOf(n) !== keyOf(cur.name); })
      .forEach(function (n) { $("<option></option>").text(n).val(n).appendTo(sel); });
  },
  Compose: function (cur) { composeOpen(cur); },
  Exit: function () { dialogClose("EMailLists"); }
};

var emailWired = false;

function emailListsOpen() {
  var d = $("#EMailLists");
  if (!emailWired) {
    emailWired = true;
    d.find(".el-names").on("change", function () { emailUi.list = String($(this).val() || ""); emailDraw(); });
    d.find("[data-el]").on("click", function () {
      var what = $(this).attr("data-el"), cur = emailCurrent();
      if (what !== "New" && what !== "Exit" && !cur) { messageShow(esc("No list selected")); return; }
      emailButtons[what](cur, emailSelectedIndexes());
    });
    state.data.emailLists.onChange = function () { if (dialogIsOpen("EMailLists")) emailDraw(); };
  }
  dialogOpen("EMailLists", { title: "E-mail Lists" });
  emailDraw();
}

// ---- the composer --------------------------------------------------------------------

// The sender of a copy to self: the SMTPFrom setting as the settings grid holds it.
function composeSender() {
  var r = state.data.settings.byKey.get(keyOf("SMTPFrom"));
  var v = r ? (r.Rights === "No" ? "(not authorized)" : String(r.Value)) : "";
  return v === "(not authorized)" ? "" : v.trim();
}

// To, CC and BCC of the three modes: separate messages go to each address
// (the sender first for a copy to self); a single message takes the list in
// BCC or To, and the sender in CC.
function composeAddresses(mode, list, sender, self) {
  var me = self && sender ? [sender] : [];
  if (mode === "Separate") return { Separate: "Yes", To: me.concat(list).join(", "), CC: "", BCC: "" };
  if (mode === "BCC") return { Separate: "No", To: "", CC: me.join(", "), BCC: list.join(", ") };
  return { Separate: "No", To: list.join(", "), CC: me.join(", "), BCC: "" };
}

var composeWarning = 'WARNING: the "Single message (To)" option exposes email addresses to all recipients. Do you want to continue anyway?';

function composeOpen(cur) {
  var d = $("#EMailCompose"), sender = composeSender();
  dialogOpen("EMailCompose", { title: "E-mail List - Compose" });
  d.find(".ec-self").prop("checked", false).prop("disabled", sender === "");
  d.find(".ec-send").off().on("click", function () {
    var body = String(d.find(".ec-body").val());
    if (body.trim() === "") { messageShow(esc("Message body is blank")); return; }
    var mode = String(d.find('input[name="ECMode"]:checked').val());
    // the list as it is now (an update may have come while composing)
    var now = state.data.emailLists.lists.get(keyOf(cur.name)) || cur;
    var keys = composeAddresses(mode, now.list, sender, d.find(".ec-self").prop("checked"));
    keys.Subject = String(d.find(".ec-subject").val());
    keys.Body = body;
    function go() { dialogClose("EMailCompose"); cmd.EMailListsSend(keys); }
    if (mode === "To") messageConfirm(esc(composeWarning), null, function (yes) { if (yes) go(); });
    else go();
  });
  d.find(".ec-cancel").off().on("click", function () { dialogClose("EMailCompose"); });
}
