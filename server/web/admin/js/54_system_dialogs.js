// System tab dialogs: the lobby message, Show Threads, Vacuum Databases and
// the file download link.

var vacuumFiles = ["Accounts.db", "AdminData.db", "Blacklist.db", "EMailLists.db", "Language.db", "PlayerData.db",
  "RingGames.db", "System.db", "Tournaments.db"];

tool.System.Message = function () {
  messageBox({ id: "SystemMessage", title: "Lobby Message",
    html: '<p>Message to post in the lobby chat:</p><textarea id="LobbyMessageText" rows="4" cols="50"></textarea>',
    buttons: [{ caption: "OK", click: function (id) {
      var text = String($("#LobbyMessageText").val());
      if (text.trim() === "") return;
      dialogClose(id);
      cmd.LobbyMessage({ Message: text });
    } }, { caption: "Cancel" }] });
};

// The server's threads, sorted by name (names are text).
function threadRows(m) {
  var ids = arr(m.ID), names = arr(m.Name), n = Math.min(ids.length, names.length, toInt(m.Count));
  var rows = [];
  for (var i = 0; i < n; i++) rows.push({ id: String(ids[i]), name: String(names[i]) });
  rows.sort(function (a, b) { var x = a.name.toLowerCase(), y = b.name.toLowerCase(); return x < y ? -1 : x > y ? 1 : 0; });
  return rows;
}

show.SystemThreads = function (m) {
  var rows = threadRows(m);
  var html = '<p class="threads-count">' + esc("Server Threads: " + rows.length) + '</p><section class="threads">' +
    rows.map(function (r) { return '<p><span class="tid">' + esc(r.id) + "</span>" + esc(r.name) + "</p>"; }).join("") + "</section>";
  messageBox({ id: "SystemThreads", title: "Server Threads", html: html,
    buttons: [{ caption: "OK" }, { caption: "Refresh", click: function () { cmd.SystemThreads(); } }] });
};

show.vacuumOpen = function () {
  var html = vacuumFiles.map(function (f) {
    return '<p class="check"><label><input type="checkbox" data-db="' + esc(f) + '"> ' + esc(f) + "</label></p>";
  }).join("");
  messageBox({ id: "VacuumDatabases", title: "Vacuum Databases", html: html,
    buttons: [{ caption: "OK", click: function (id) {
      var chosen = $("#" + id + " [data-db]:checked").map(function () { return $(this).attr("data-db"); }).get();
      if (!chosen.length) { messageShow("No databases selected"); return; }
      dialogClose(id);
      cmd.VacuumDatabases({ Databases: chosen });
    } }, { caption: "Cancel" }] });
};

// The download link: the file's name is text, the link's markup the console's.
show.SystemBrowseDownload = function (m) {
  var id = messageBox({ id: "SystemDownload", title: "File Download", html: '<p><a class="download-link"></a></p>' });
  var a = $("#" + id + " .download-link");
  a.attr({ href: String(m.HRef || ""), download: String(m.Name || "") });
  a.html("<u>Click here</u> to download " + esc(m.Name));
};
