// Connections tab buttons: Search, Message, Terminate, Blacklist and Debug on
// the Players grid; Message and Terminate on the Admins grid. Every connection
// value is text.

function connSelectedIDs(viewName) {
  return views[viewName].model.selected().map(function (r) { return String(r.SessionID); });
}

// The one-line question: a text field pre-filled, OK hands the text on.
function queryText(id, title, prompt, value, done) {
  messageBox({ id: id, title: title,
    html: '<p>' + esc(prompt) + '</p><input type="text" class="query-text" size="40">',
    buttons: [{ caption: "OK", enter: true, click: function (box) {
      var text = String($("#" + box + " .query-text").val());
      dialogClose(box);
      done(text);
    } }, { caption: "Cancel" }] });
  $("#" + id + " .query-text").val(value).trigger("focus");
}

function connMessage(viewName, send) {
  var ids = connSelectedIDs(viewName);
  if (!ids.length) return;
  if (ids.indexOf(state.sessionID) >= 0) { messageShow(esc("Cannot send a message to yourself")); return; }
  messageBox({ id: "ConnMessage", title: "Message",
    html: '<p>' + esc("Connections selected: " + ids.length) + '</p><textarea id="ConnMessageText" rows="4" cols="50"></textarea>',
    buttons: [{ caption: "OK", click: function (box) {
      var text = String($("#ConnMessageText").val());
      if (text.trim() === "") return;
      dialogClose(box);
      send({ Message: text, Connections: ids });
    } }, { caption: "Cancel" }] });
}

function connTerminate(viewName, send) {
  var ids = connSelectedIDs(viewName);
  if (!ids.length) return;
  if (ids.indexOf(state.sessionID) >= 0) { messageShow(esc("Cannot terminate your own connection")); return; }
  var question = "Terminate " + ids.length + " selected connection" + (ids.length > 1 ? "s" : "") + "?";
  messageConfirm(esc(question), ids, function (ok) { if (ok) send({ Connections: ids }); });
}

tool.ConnPlayers.Search = function () {
  var sel = views.connections.model.selected()[0];
  queryText("ConnSearch", "Search", "Player name:", sel ? String(sel.Player || "") : "", function (name) {
    if (name.trim() !== "") cmd.ConnectionsSearch({ Player: name });
  });
};
tool.ConnPlayers.Message = function () { connMessage("connections", cmd.ConnectionsMessage); };
tool.ConnPlayers.Terminate = function () { connTerminate("connections", cmd.ConnectionsTerminate); };
tool.ConnPlayers.Debug = function () {
  var ids = connSelectedIDs("connections");
  if (ids.length === 1) cmd.ConnectionsDebug({ Connection: ids[0] });
};
// "Add selected": which of the connections' values to blacklist, any or all;
// then the blacklist opens. "View blacklist" opens it alone.
tool.ConnPlayers.Blacklist = function () {
  var ids = connSelectedIDs("connections");
  if (!ids.length) return;
  var boxes = [["Player", "Player Name"], ["IP", "IP Address"], ["PC", "PC"]];
  var html = boxes.map(function (b) {
    return '<p class="check"><label><input type="checkbox" data-bl="' + b[0] + '"> ' + esc(b[1]) + "</label></p>";
  }).join("") +
    '<p class="check"><label><input type="radio" name="ConnBLMatch" value="Any" checked> Match on any checked</label></p>' +
    '<p class="check"><label><input type="radio" name="ConnBLMatch" value="All"> Match on all checked</label></p>' +
    '<p>Note:</p><input type="text" id="ConnBLNote" size="40">';
  messageBox({ id: "ConnectionBlacklist", title: "Blacklists", html: html,
    buttons: [{ caption: "Add selected", click: function (box) {
      var keys = { Action: "AddConnections", IDs: ids, Match: $('#' + box + ' input[name="ConnBLMatch"]:checked').val(),
        Note: String($("#ConnBLNote").val()) };
      boxes.forEach(function (b) { keys[b[0]] = $('#' + box + ' [data-bl="' + b[0] + '"]').prop("checked") ? "Yes" : "No"; });
      if (keys.Player === "No" && keys.IP === "No" && keys.PC === "No") {
        messageShow(esc("You must check at least one blacklist parameter"));
        return;
      }
      dialogClose(box);
      cmd.BlacklistAction(keys);
      blacklistShow();
    } }, { caption: "View blacklist", click: function (box) { dialogClose(box); blacklistShow(); } }, { caption: "Cancel" }] });
};
tool.ConnAdmins.Message = function () { connMessage("adminConnections", cmd.AdminConnectionsMessage); };
tool.ConnAdmins.Terminate = function () { connTerminate("adminConnections", cmd.AdminConnectionsTerminate); };

// The player's debugger lines, as text, with OK and Save.
show.ConnectionsDebug = function () {
  var d = state.data.debugInfo;
  var id = messageScrollShow(d.info.map(esc).join("<br>"), "Debug info for SessionID " + d.id);
  $("#" + id).addClass("player-debug");
};
