// The logins list, the player's notes as they show in it, and the lobby chat
// (beside the logins grid and in its pop-out window).

var noteColors = ["#97FF30", "#669966", "#80FFE1", "#309BFF", "#FFBBFF", "#8E7AFF", "#FFAA30", "#FF3E30", "#FFDB30",
                  "#B5946E"];
var notes = {};          // lower-case player -> {player, color, chat, note}
var noteLabels = ["", "", "", "", "", "", "", "", "", "", ""];
var loginTimes = {};     // player -> login time text from the server
var chatMaxLines = 100;

function noteOf(player) { return notes[String(player).toLowerCase()] || null; }

function chatBlocked(player) {
  var n = noteOf(player);
  return !!(n && n.chat === "No");
}

// The colour mark is built by the client from its own palette: safe markup.
function noteSwatch(color) {
  var c = +color;
  if (!(c >= 1 && c <= 10)) return "";
  return '<span class="swatch" style="background:' + noteColors[c - 1] + '"></span>';
}

function loginRow(player) {
  var n = noteOf(player);
  var me = client.loggedIn && String(player).toLowerCase() === playerName().toLowerCase();
  var t = loginTimes[player] || "";
  var cells = [player, noteSwatch(n ? n.color : 0), n && n.note ? "\u2713" : "", n && n.chat === "No" ? "\u2713" : "",
               listTime(t)];
  var keys = [String(player).toLowerCase(), pad(n ? n.color : 0, 2), n && n.note ? "1" : "0",
              n && n.chat === "No" ? "1" : "0", timeSortKey(t)];
  grids.logins.set(player, cells, keys, me);
}

function loginsRedrawAll() {
  if (!grids.logins) return;
  for (var p in loginTimes) loginRow(p);
  grids.logins.dirtySort = true;
  grids.logins.refresh();
}

// Logins with Clear "Yes" replaces the list; otherwise Remove goes first and
// the new names are added. New names play the login sound unless the list
// was cleared (the protocol layer reports the names that are new).
function loginsApply(m, newNames) {
  if (!grids.logins) return;
  var g = grids.logins;
  var cleared = truthy(m.Clear);
  if (cleared) { g.clear(); loginTimes = {}; }
  (Array.isArray(m.Remove) ? m.Remove : []).forEach(function (p) { g.remove(String(p)); delete loginTimes[p]; });
  var players = Array.isArray(m.Player) ? m.Player : [];
  for (var i = 0; i < players.length; i++) {
    var p = String(players[i]);
    loginTimes[p] = Array.isArray(m.Login) ? String(m.Login[i] || "") : "";
    loginRow(p);
    var row = g.get(p);
    row.real = Array.isArray(m.RealName) ? String(m.RealName[i] || "") : "";
    row.location = Array.isArray(m.Location) ? String(m.Location[i] || "") : "";
  }
  if (g.host.is(":visible")) g.refresh(); else g.shown();
  lobbyCaptions();
  if (newNames && !cleared) soundPlay("login");
}

function loginSelected(row) {
  $("#Lobby .lobby-page[data-page=0] .sel-player").text(row.id);
  shell.selectedPlayer = row.id;
}

// PlayerNotes: the notes list; the "*labels*" entry holds the colour labels.
function notesApply(m) {
  var subj = Array.isArray(m.Subject) ? m.Subject : [];
  notes = {};
  for (var i = 0; i < subj.length; i++) {
    var s = String(subj[i]);
    var color = Array.isArray(m.Color) ? +m.Color[i] || 0 : 0;
    var chat = Array.isArray(m.Chat) ? String(m.Chat[i]) : "Yes";
    var note = Array.isArray(m.Note) ? String(m.Note[i] || "") : "";
    if (s === "*labels*") {
      var labels = [];
      try { labels = JSON.parse(note); } catch (e) { labels = []; }
      for (var k = 0; k < 11; k++) noteLabels[k] = Array.isArray(labels) && labels[k] ? String(labels[k]).substring(0, 20) : "";
      continue;
    }
    notes[s.toLowerCase()] = {player: s, color: color >= 0 && color <= 10 ? color : 0, chat: chat, note: note};
  }
  loginsRedrawAll();
  notesGridFill();
}

// ---- lobby chat ---------------------------------------------------------------

function chatTimeStamp(at) {
  var d = at || new Date();
  var h = d.getHours();
  if (pon("TimeFormat12")) return (h % 12 === 0 ? 12 : h % 12) + ":" + two(d.getMinutes()) + (h < 12 ? "a" : "p");
  return two(h) + ":" + two(d.getMinutes());
}

// Builds one chat line as elements: the title in brackets, the player in the
// list text colour, ":  " and the text in the colour sent. Every part is text.
function chatLineNode(m, withTime) {
  var p = document.createElement("p");
  var player = String(m.Player === undefined ? "" : m.Player);
  if (player === "") { p.innerHTML = "&nbsp;"; return p; }
  if (withTime) p.appendChild(document.createTextNode("[" + chatTimeStamp() + "] "));
  var title = String(m.Title || "");
  if (title) p.appendChild(document.createTextNode("[" + title + "] "));
  var who = document.createElement("span");
  who.className = "cp";
  who.textContent = player + ":  ";
  p.appendChild(who);
  var text = document.createElement("span");
  text.textContent = String(m.Text === undefined ? "" : m.Text);
  var color = String(m.Color || "");
  if (/^#?[0-9a-fA-F]{3,8}$/.test(color)) text.style.color = color.charAt(0) === "#" ? color : "#" + color;
  else if (/^[a-zA-Z]{3,20}$/.test(color)) text.style.color = color;
  p.appendChild(text);
  return p;
}

function chatAppend(box, node) {
  if (!box) return;
  var atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.appendChild(node);
  while (box.childNodes.length > chatMaxLines) box.removeChild(box.firstChild);
  if (atEnd) box.scrollTop = box.scrollHeight;
}

// A blocked player's line becomes "*" (ChatBlockAsterisk) or is dropped.
function lobbyChatApply(m) {
  var msg = m;
  if (String(m.Player || "") !== "" && chatBlocked(m.Player)) {
    if (!pon("ChatBlockAsterisk")) return;
    msg = {Player: m.Player, Title: m.Title, Text: "*", Color: m.Color};
  }
  chatAppend(document.getElementById("LobbyChatLines"), chatLineNode(msg, false));
  var pop = winById("PopoutChat");
  chatAppend(document.getElementById("PopoutChatLines"), chatLineNode(msg, !!pop && pon("LobbyChatTime")));
}

function lobbyChatSend(input) {
  var text = String(input.val() || "").trim();
  if (text === "") return;
  if (!client.loggedIn) { messageBox(tr("MessageChatLogin")); return; }
  req.LobbyChat(text);
  input.val("");
}

function dialogPopoutChat() {
  var w = winOpen($("#PopoutChat"), {resize: true, minimise: true});
  var box = document.getElementById("PopoutChatLines");
  box.scrollTop = box.scrollHeight;
  $("#PopoutChatEntry").off("keydown").on("keydown", function (e) { if (e.key === "Enter") lobbyChatSend($(this)); });
  return w;
}
