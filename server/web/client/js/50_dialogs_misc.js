// The other dialogs outside the tables: notes, display and table settings,
// sounds, language, About, contact, text windows, player search, start code,
// table select, registration, passwords, filters, player lists, arranging
// windows and the debug log.

// ---- notes ----------------------------------------------------------------------

var notesCols = [{key: "NotePlayer", w: 0.44}, {key: "NoteColor", w: 0.2, html: true}, {key: "NoteNote", w: 0.18},
                 {key: "NoteBlock", w: 0.18}];

function notesGridFill() {
  if (!grids.notes) return;
  var g = grids.notes;
  g.clear();
  for (var k in notes) {
    var n = notes[k];
    var label = n.color > 0 ? noteLabels[n.color] : "";
    g.set(n.player, [n.player, noteSwatch(n.color) + (label ? " " + esc(label) : ""), n.note ? "\u2713" : "",
                     n.chat === "No" ? "\u2713" : ""],
          [k, pad(n.color, 2), n.note ? "1" : "0", n.chat === "No" ? "1" : "0"], false, n);
  }
  g.refresh();
}

function dialogNotes() {
  if (!client.loggedIn) { messageBox(tr("MessageChatLogin")); return; }
  var el = dlg("NoteList");
  var win = winOpen(el, {resize: true});
  if (!grids.notes) {
    grids.notes = new Grid($("#NotesGrid"), notesCols, {onOpen: function (r) { dialogNoteEdit(r.id); }});
    el.on("winresize", function () { grids.notes.refresh(); });
  }
  notesGridFill();
  footButtons(el, win, null);
  el.find(".btn-edit").off("click").on("click", function () {
    if (grids.notes.selected !== null) dialogNoteEdit(grids.notes.selected);
    else if (shell.selectedPlayer) dialogNoteEdit(shell.selectedPlayer);
  });
  el.find(".btn-delete").off("click").on("click", function () {
    var who = grids.notes.selected;
    if (who === null) return;
    req.PlayerNote(who, 0, "Yes", "");
    delete notes[String(who).toLowerCase()];
    notesGridFill();
    loginsRedrawAll();
  });
  el.find(".btn-labels").off("click").on("click", function () { dialogColorLabels(win); });
  return win;
}

function colorOptions(select) {
  select.empty();
  select.append($("<option>").val(0).text(tr("NoteNone")));
  for (var i = 1; i <= 10; i++) {
    var label = noteLabels[i] || (tr("NoteColor") + " " + i);
    select.append($("<option>").val(i).text(label).css("background-color", noteColors[i - 1]));
  }
}

// The note editor; a chat block of the player himself is refused.
function dialogNoteEdit(player, parent) {
  var el = $("#templates .playernote").first().clone().data("clone", true);
  var n = noteOf(player) || {color: 0, chat: "Yes", note: ""};
  el.find(".pn-player").text(player);
  colorOptions(el.find(".pn-color"));
  field(el, "Color").val(n.color);
  field(el, "Note").val(n.note);
  field(el, "Chat").prop("checked", n.chat === "No");
  var host = parent || winById("NoteList") || lobbyParent();
  var win = winOpen(el, {title: tr("NoteTitle"), parent: host, modal: !!host, w: 380, h: 330});
  footButtons(el, win, function () {
    var block = field(el, "Chat").prop("checked");
    if (block && String(player).toLowerCase() === playerName().toLowerCase()) {
      messageBox(tr("MessageChatBlock"), null, win);
      return;
    }
    var note = String(field(el, "Note").val() || "").substring(0, 250);
    var color = +field(el, "Color").val() || 0;
    req.PlayerNote(player, color, block ? "No" : "Yes", note);
    notes[String(player).toLowerCase()] = {player: player, color: color, chat: block ? "No" : "Yes", note: note};
    winClose(win);
    notesGridFill();
    loginsRedrawAll();
  });
  return win;
}

// Eleven colour labels of at most 20 characters, kept by the server as the
// note "*labels*".
function dialogColorLabels(parent) {
  var el = $("#templates .colorlabel").first().clone().data("clone", true);
  var form = el.find("form");
  for (var i = 0; i < 11; i++) {
    var p = $("<p>");
    var sw = $('<span class="swatch">').css({display: "inline-block", width: "14px", height: "14px",
      "margin-right": "8px", "vertical-align": "middle", "background-color": i === 0 ? "transparent" : noteColors[i - 1]});
    p.append(sw).append($('<input type="text" maxlength="20">').attr("name", "L" + i).val(noteLabels[i] || ""));
    form.append(p);
  }
  var win = winOpen(el, {title: tr("NoteEditLabel"), parent: parent, modal: true, w: 320, h: 470});
  footButtons(el, win, function () {
    var labels = [];
    for (var k = 0; k < 11; k++) labels.push(String(field(el, "L" + k).val() || "").substring(0, 20));
    noteLabels = labels;
    savePlayerLabels(labels);
    winClose(win);
    notesGridFill();
  });
  return win;
}

// ---- player search and the player info pop-up ---------------------------------

function dialogPlayerSearch() {
  var el = dlg("PlayerSearch");
  field(el, "Player").val(shell.selectedPlayer || "");
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var n = String(field(el, "Player").val() || "").trim();
    if (n === "") return;
    winClose(win);
    playerSearchSend(n);
  });
  return win;
}

function playerSearchSend(name) { req.PlayerSearch(name); }

// A player's info pop-up (the answer of a search comes as a message, or as
// player data the table view passes here).
function playerInfoShow(info, parent) {
  var el = $("#templates .playerinfo").first().clone().data("clone", true);
  el.find(".pi-name").text(info.player || "");
  el.find(".pi-real").text(info.realName || "").toggle(!!info.realName);
  el.find(".pi-location").text(info.location || "").toggle(!!info.location);
  el.find(".pi-status").text(info.status || "").toggle(!!info.status);
  var av = +info.avatar || 0;
  if (av > 0) el.find(".pi-avatar").css("background-position", (-(av - 1) * 32) + "px 0");
  var n = noteOf(info.player);
  el.find(".pi-color").css("background-color", n && n.color ? noteColors[n.color - 1] : "transparent");
  el.find(".pi-label").text(n && n.color && noteLabels[n.color] ? "[" + noteLabels[n.color] + "]" : "");
  el.find(".pi-notetext").text(n ? n.note : "");
  var win = winOpen(el, {title: tr("PlayerProfile"), parent: parent || lobbyParent(), modal: false, w: 320, h: 260});
  footButtons(el, win, null);
  el.find(".btn-note").off("click").on("click", function () { dialogNoteEdit(info.player, win); });
  return win;
}

// ---- display settings -------------------------------------------------------------

function radioSet(el, name, value) { el.find("input[name=" + name + "][value='" + value + "']").prop("checked", true); }
function radioGet(el, name) { return el.find("input[name=" + name + "]:checked").val(); }

function dialogDisplay() {
  var el = dlg("DisplaySettings");
  radioSet(el, "gui", shell.gui);
  radioSet(el, "fontSize", shell.fontSize);
  radioSet(el, "DecimalUSA", pon("DecimalUSA") ? "Yes" : "No");
  radioSet(el, "ChatBlockAsterisk", pon("ChatBlockAsterisk") ? "Yes" : "No");
  radioSet(el, "TimeFormat12", pon("TimeFormat12") ? "Yes" : "No");
  field(el, "LobbyChatTime").prop("checked", pon("LobbyChatTime"));
  field(el, "TableChatTime").prop("checked", pon("TableChatTime"));
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var gui = radioGet(el, "gui") || "auto";
    var font = radioGet(el, "fontSize") || "normal";
    var time12Before = pon("TimeFormat12");
    var changed = pset_change({DecimalUSA: radioGet(el, "DecimalUSA"),
                               ChatBlockAsterisk: radioGet(el, "ChatBlockAsterisk"),
                               TimeFormat12: radioGet(el, "TimeFormat12"),
                               LobbyChatTime: field(el, "LobbyChatTime").prop("checked") ? "Yes" : "No",
                               TableChatTime: field(el, "TableChatTime").prop("checked") ? "Yes" : "No"});
    winClose(win);
    if (font !== shell.fontSize) { shell.fontSize = font; localSet("fontSize", font); applyFont(); }
    if (gui !== shell.gui) { shell.gui = gui; localSet("gui", gui); layoutRebuild(); }
    if (changed) {
      lobbyRowsRebuild();
      loginsRedrawAll();
      // a changed time format asks the server for fresh lists
      if (pon("TimeFormat12") !== time12Before && client.loggedIn) req.RefreshLists();
    }
  });
  return win;
}

// ---- table settings, card deck, quick-bet buttons -------------------------------

var tableSettingsDraft = null;

function dialogTableSettings() {
  var el = dlg("TableSettings");
  tableSettingsDraft = {};
  ["BringToFront", "PreferredSeat", "HandHelper", "AutoMuck", "DealFaceDown", "MuteDealer", "Rules6Holdem"]
    .forEach(function (k) { field(el, k).prop("checked", pon(k)); });
  el.find(".six-plus").toggle(truthy(params.sixPlus));
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  el.find(".btn-deck").off("click").on("click", function () { dialogCardDeck(win); });
  el.find(".btn-preflop").off("click").on("click", function () { dialogQuickBets(win, true); });
  el.find(".btn-postflop").off("click").on("click", function () { dialogQuickBets(win, false); });
  el.find(".btn-resetbtns").off("click").on("click", function () {
    for (var i = 1; i <= 4; i++) {
      tableSettingsDraft["PreFlopButton" + i] = playerSettingsDefault["PreFlopButton" + i];
      tableSettingsDraft["PostFlopButton" + i] = playerSettingsDefault["PostFlopButton" + i];
    }
  });
  footButtons(el, win, function () {
    var ch = {};
    ["BringToFront", "PreferredSeat", "HandHelper", "AutoMuck", "DealFaceDown", "MuteDealer"].forEach(function (k) {
      ch[k] = field(el, k).prop("checked") ? "Yes" : "No";
    });
    if (truthy(params.sixPlus)) ch.Rules6Holdem = field(el, "Rules6Holdem").prop("checked") ? "Yes" : "No";
    for (var k in tableSettingsDraft) ch[k] = tableSettingsDraft[k];
    winClose(win);
    pset_change(ch);   // only the changed keys go to the server
  });
  return win;
}

function deckCardCss(deck, code) {
  return {"background-image": "url(\"" + imageUrl("Cards" + deck) + "\")", "background-position": (-(code - 1) * 46) + "px 0"};
}

function dialogCardDeck(parent) {
  var el = dlg("CardDeck");
  var samples = [13, 25, 38, 50, 53];   // five sample cards (the last the back)
  el.find(".deck-sample").each(function () {
    var d = +$(this).attr("data-deck");
    var box = $(this).empty();
    samples.forEach(function (c) { box.append($("<i>").css(deckCardCss(d, c))); });
  });
  radioSet(el, "Deck", tableSettingsDraft && tableSettingsDraft.Deck ? tableSettingsDraft.Deck : pget("Deck"));
  var win = winOpen(el, {parent: parent, modal: true});
  footButtons(el, win, function () {
    var d = radioGet(el, "Deck");
    if (tableSettingsDraft && d) tableSettingsDraft.Deck = d;
    winClose(win);
  });
  return win;
}

function dialogQuickBets(parent, pre) {
  var el = dlg(pre ? "PreFlopButtons" : "PostFlopButtons");
  var list = pre ? psetPreFlop : psetPostFlop;
  var prefix = pre ? "PreFlopButton" : "PostFlopButton";
  el.find("select").each(function () {
    var s = $(this).empty();
    list.forEach(function (t, i) { s.append($("<option>").val(i).text(t)); });
    var k = s.attr("name");
    s.val(tableSettingsDraft && tableSettingsDraft[k] !== undefined ? tableSettingsDraft[k] : pget(k));
  });
  var win = winOpen(el, {parent: parent, modal: true});
  footButtons(el, win, function () {
    for (var i = 1; i <= 4; i++) tableSettingsDraft[prefix + i] = String(field(el, prefix + i).val());
    winClose(win);
  });
  return win;
}

// ---- sounds ---------------------------------------------------------------------

function dialogSound() {
  var el = dlg("SoundEffects");
  soundNames.forEach(function (n) { field(el, n + "Sound").prop("checked", pon(n + "Sound")); });
  field(el, "SoundVolume").val(soundVolume());
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var ch = {};
    soundNames.forEach(function (n) { ch[n + "Sound"] = field(el, n + "Sound").prop("checked") ? "Yes" : "No"; });
    ch.SoundVolume = String(Math.max(0, Math.min(1, parseFloat(field(el, "SoundVolume").val()) || 0)));
    winClose(win);
    pset_change(ch);
  });
  return win;
}

// ---- language, About, contact, text windows ---------------------------------------

function dialogLanguage() {
  var el = dlg("Language");
  var n = client.languages || 0;
  el.find(".lang-row").each(function () { $(this).toggle(+$(this).attr("data-slot") <= n); });
  radioSet(el, "language", String(languageSlot(localGet("language") || client.language)));
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var slot = languageSlot(radioGet(el, "language"));
    localSet("language", slot);
    localSet("Language", slot);   // the protocol layer asks for this slot at the next session
    winClose(win);
  });
  return win;
}

function dialogAbout() {
  var el = dlg("About");
  el.find(".about-name").text("Dorvik 7");
  el.find(".about-version").text("Version " + clientVersion);
  el.find(".about-year").text("\u00A9 2024");
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, null);
  return win;
}

function dialogContact() {
  var el = dlg("ContactAdmin");
  var s = client.site || {};
  var email = String(s.Email || "");
  var web = String(s.Web || "");
  el.find(".contact-email").toggle(email !== "");
  el.find(".contact-web").toggle(web !== "");
  el.find(".contact-none").toggle(email === "" && web === "");
  el.find(".contact-email-link").text(email).attr("href", /^[^\s"<>]+@[^\s"<>]+$/.test(email) ? "mailto:" + email : null);
  var webHref = /^https?:\/\//i.test(web) ? web : /^[\w.-]+(\/\S*)?$/.test(web) ? "http://" + web : null;
  el.find(".contact-web-link").text(web).attr("href", webHref);
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, null);
  return win;
}

// News and FAQ texts are markup the site wrote; they are shown as such.
function textWindow(id, html, emptyKey, title) {
  var el = dlg(id);
  var t = String(html || "");
  var box = el.find(".text-html");
  if (t.trim() === "" && emptyKey) box.text(tr(emptyKey)); else box.html(t);
  return winOpen(el, {resize: true, title: title});
}

// ---- start code, table select, registration, passwords ----------------------------

function dialogStartCode(table, type) {
  var el = dlg("StartGame");
  var kind = lobbyTab === 1 ? "R" : lobbyTab === 3 ? "S" : "T";
  var row = table ? null : selectedGame(kind);
  var id = table || (row ? row.id : "");
  var tp = type || (kind === "R" ? "R" : "T");
  el.find(".start-game").text(id);
  field(el, "Code").val("");
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var code = String(field(el, "Code").val() || "").trim();
    winClose(win);
    if (id !== "" && code !== "") req.StartCode(id, tp, code);
  });
  return win;
}

var tableSelectCols = [{key: "TableCaptionTable", w: 0.6}, {key: "LobbyCaptionPlayers", w: 0.4}];

// TableSelect: Name (the tournament), Password, Players (per table).
function tableSelectShow(m) {
  var el = dlg("TableSelect");
  var name = String(m.Name || "");
  var win = winOpen(el, {resize: true, title: tr("LobbyCaptionSelect") + " - " + name});
  if (!grids.tsel) grids.tsel = new Grid($("#TableSelectGrid"), tableSelectCols, {});
  var g = grids.tsel;
  g.clear();
  var players = Array.isArray(m.Players) ? m.Players : [];
  for (var i = 0; i < players.length; i++) {
    g.set(String(i + 1), [tr("TableCaptionTable") + " " + (i + 1), String(players[i])], [pad(i + 1, 4), pad(players[i], 4)]);
  }
  g.refresh();
  var open = function (n) {
    var table = name + " - Table " + n;
    winClose(win);
    withTablePassword("T", name, name, String(m.Password || "No") === "Yes+", function () { req.OpenTable(table, "T"); });
  };
  g.opts.onOpen = function (r) { open(r.id); };
  footButtons(el, win, function () { if (g.selected !== null) open(g.selected); });
  if (players.length === 1) g.select("1");
}

// RegisterRequest: the confirmation with the buy-in, total, ticket and
// balance texts; a held ticket that is not required gives the choice of
// ticket or payment.
function registerConfirm(m) {
  var table = String(m.Table || "");
  var primary = m.Primary === undefined ? "Yes" : m.Primary;
  var money = function (v) { return currencyMask(fullNumber(v), primary); };
  var ticket = String(m.Ticket || "");
  var lines = [tr("BuyInTourney"), table];
  if (m.BuyIn !== undefined && !truthy(m.TicketRequired)) lines.push(textWith("BuyInTotal", money(m.BuyIn)));
  if (ticket !== "" && truthy(m.TicketRequired)) lines.push(textWith("BuyInTicket", ticket));
  if (m.Balance !== undefined && !truthy(m.TicketRequired)) lines.push(textWith("BuyInBalance", money(m.Balance)));
  var hasTicket = truthy(m.HasTicket);
  if (hasTicket) lines.push(textWith("BuyInHasTicket", ticket));
  var go = function (pay) {
    if (pay) req.RegisterPay(table); else req.Register(table, "T");
  };
  if (hasTicket && !truthy(m.TicketRequired)) {
    var el = dlg("TourneyRegOption");
    el.find(".reg-text").text(lines.join("\n"));
    el.find("input[value=ticket] + span").text(langFormat("BuyInUseTicket", ticket));
    el.find("input[value=pay] + span").text(langFormat("BuyInPay", money(m.BuyIn), money(m.Balance)));
    radioSet(el, "how", "ticket");
    var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
    footButtons(el, win, function () {
      var pay = radioGet(el, "how") === "pay";
      winClose(win);
      go(pay);
    });
    return;
  }
  confirmBox(lines.join("\n"), tr("BuyInTitle"), null, function () { go(false); });
}

// The password of a protected game, asked once per session.
function dialogPassword(type, table, name, done) {
  var el = dlg("Password");
  el.find(".pw-prompt").text(textWith("PasswordPrompt", name || table));
  field(el, "Password").val("");
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  footButtons(el, win, function () {
    var pw = String(field(el, "Password").val() || "");
    winClose(win);
    done(pw);
  });
  setTimeout(function () { field(el, "Password").trigger("focus"); }, 0);
  return win;
}

// ---- filters --------------------------------------------------------------------

function filterPrefix(kind) { return kind === "R" ? "filterRing" : kind === "T" ? "filterTourney" : "filterSitnGo"; }

function dialogFilter(kind) {
  var el = dlg(kind === "R" ? "RingFilter" : "TourneyFilter");
  var prefix = filterPrefix(kind);
  var keys = kind === "R" ? filterRingKeys : filterTourneyKeys;
  var load = function (values) {
    keys.forEach(function (k) {
      var f = field(el, k);
      if (!f.length) return;
      if (f.attr("type") === "checkbox") f.prop("checked", truthy(values(k))); else f.val(values(k));
    });
  };
  load(function (k) { return pget(prefix + k); });
  el.find(".need-secondary").toggle(truthy((client.site || {}).Secondary));
  var title = tr(kind === "R" ? "FilterTitleRing" : kind === "T" ? "FilterTitleTourney" : "FilterTitleSitnGo");
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent(), title: title});
  el.find(".btn-reset").off("click").on("click", function () {
    load(function (k) { return k === "Activate" ? "Yes" : filterDefault(k); });
  });
  footButtons(el, win, function () {
    var ch = {};
    keys.forEach(function (k) {
      var f = field(el, k);
      if (!f.length) return;
      ch[prefix + k] = f.attr("type") === "checkbox" ? (f.prop("checked") ? "Yes" : "No") : String(f.val() || "").trim();
    });
    winClose(win);
    pset_change(ch);
    lobbyFiltersChanged();
  });
  return win;
}

function filterOpen(kind) { return dialogFilter(kind); }

function lobbyFiltersChanged() {
  [grids.ring, grids.tourney, grids.sng].forEach(function (g) { g.dirtySort = true; });
  lobbyRedraw();
  lobbyCaptions();
}

// ---- player lists of the selected game -----------------------------------------

function playersDialogId(kind) { return kind === "R" ? "RingPlayers" : kind === "T" ? "TourneyPlayers" : "SitnGoPlayers"; }

function playersOpen(kind) {
  var row = selectedGame(kind);
  if (!row) return null;
  var el = dlg(playersDialogId(kind));
  var win = winOpen(el, {resize: true, title: tr("LobbyCaptionPlayers") + " - " + row.id});
  playersGridsEnsure(kind);
  var data = client.data || {};
  if (data.PlayerInfo && String(data.PlayerInfo.Table) === row.id) playerInfoApply(data.PlayerInfo);
  if (data.Waiting && String(data.Waiting.Table) === row.id) waitingApply(data.Waiting);
  req.GameSelected(row.id, kind === "R" ? "R" : "T", kind === "S" || truthy(row.data.SnG));
  return win;
}

function playersGridsEnsure(kind) {
  var key = "players" + kind;
  if (grids[key]) return;
  var el = dlg(playersDialogId(kind));
  var withNet = true;
  var pcols = kind === "R"
    ? [{key: "LobbyColumnRingPlayer", w: 0.4}, {key: "LobbyColumnRingChips", w: 0.3}, {key: "LobbyColumnRingNet", w: 0.3}]
    : [{key: "LobbyColumnTrnyPlayer", w: 0.4}, {key: "LobbyColumnTrnyTable", w: 0.2}, {key: "LobbyColumnTrnyChips", w: 0.2},
       {key: "LobbyColumnTrnyRank", w: 0.2}];
  var sortName = kind === "R" ? "RingPlayer" : kind === "T" ? "TourneyPlayer" : "SitnGoPlayer";
  grids[key] = new Grid(el.find(".players-grid"), pcols, {sortName: sortName, onOpen: function (r) { playerSearchSend(r.id); }});
  grids[key].withNet = withNet;
  grids["wait" + kind] = new Grid(el.find(".waiting-grid"),
    [{text: "#", w: 0.23}, {key: kind === "R" ? "LobbyColumnRingWaiting" : "LobbyColumnTrnyWaiting", w: 0.77}], {});
  el.on("winresize", function () { grids[key].refresh(); grids["wait" + kind].refresh(); });
}

function kindOfMessage(m) {
  if (String(m.Type) === "R") return "R";
  return truthy(m.SnG) && sngTabOn ? "S" : "T";
}

// PlayerInfo: the player grid of the selected game.
function playerInfoApply(m) {
  var kind = kindOfMessage(m);
  playersGridsEnsure(kind);
  var g = grids["players" + kind];
  g.clear();
  var names = Array.isArray(m.Player) ? m.Player : [];
  if (kind === "R") {
    var hasNet = Array.isArray(m.Net) && m.Net.length > 0;
    // a two-column form without net when the server sends none
    var w = hasNet ? [0.4, 0.3, 0.3] : [0.5, 0.5, 0];
    if (g.withNet !== hasNet) {
      g.withNet = hasNet;
      g.cols.forEach(function (c, i) { c.w = w[i]; });
      g.head.children().each(function (i) { $(this).css({width: (w[i] * 100) + "%", display: w[i] ? "" : "none"}); });
      g.pool.forEach(function (p) { for (var i = 0; i < 3; i++) p.childNodes[i].style.width = (w[i] * 100) + "%"; });
    }
    for (var i = 0; i < names.length; i++) {
      var chips = m.Chips ? m.Chips[i] : 0;
      var net = hasNet ? m.Net[i] : "";
      g.set(String(names[i]), [String(names[i]), fullNumber(chips), hasNet ? fullNumber(net) : ""],
            [String(names[i]).toLowerCase(), sortNum(chips), sortNum(net)], String(names[i]) === playerName());
    }
  } else {
    for (var j = 0; j < names.length; j++) {
      var tn = m.TNum ? String(m.TNum[j]) : "";
      var c = m.Chips ? m.Chips[j] : 0;
      var rank = m.Rank ? String(m.Rank[j]) : "";
      g.set(String(names[j]), [String(names[j]), tn, fullNumber(c), rank],
            [String(names[j]).toLowerCase(), pad(tn, 4), sortNum(c), pad(rank, 6)], String(names[j]) === playerName());
    }
  }
  g.refresh();
}

// Waiting: the waiting list or the registrations; sets the button captions.
function waitingApply(m) {
  var kind = kindOfMessage(m);
  playersGridsEnsure(kind);
  var g = grids["wait" + kind];
  g.clear();
  var list = Array.isArray(m.Wait) ? m.Wait : [];
  var me = playerName().toLowerCase();
  var listed = false;
  for (var i = 0; i < list.length; i++) {
    var name = String(list[i]);
    if (me && (name.toLowerCase() === me || name.toLowerCase() === me + " *")) listed = true;
    g.set(String(i), [String(i + 1), name], [pad(i + 1, 6), name.toLowerCase()], name.toLowerCase() === me);
  }
  g.refresh();
  shell.waitInfo[(String(m.Type) === "R" ? "R" : "T") + String(m.Table)] = {listed: listed, lateReg: truthy(m.LateReg)};
  if (String(m.Type) === "R") ringSelectionRefresh(); else tourneySelectionRefresh();
}

// ---- arranging windows ----------------------------------------------------------

function dialogArrange() {
  var el = dlg("ArrangeWindows");
  field(el, "arrangeLobby").prop("checked", localGet("arrangeLobby") === "true");
  var win = winOpen(el, {parent: lobbyParent(), modal: !!lobbyParent()});
  var run = function (how) {
    var withLobby = field(el, "arrangeLobby").prop("checked");
    localSet("arrangeLobby", withLobby ? "true" : "false");
    winClose(win);
    arrangeWindows(how, withLobby);
  };
  el.find(".btn-cascade").off("click").on("click", function () { run("cascade"); });
  el.find(".btn-tile").off("click").on("click", function () { run("tile"); });
  return win;
}

function arrangeWindows(how, withLobby) {
  var list = wins.filter(function (w) {
    if (w.minimised || w.frameless || w.parent) return false;
    if (w === lobbyWin) return withLobby;
    return w.el.hasClass("table") || w.el.hasClass("tablewin");
  });
  if (withLobby && lobbyWin && list.indexOf(lobbyWin) > 0) { list.splice(list.indexOf(lobbyWin), 1); list.unshift(lobbyWin); }
  var area = deskSize();
  var pos = how === "tile" ? tilePositions(list.length, area.w, area.h) : cascadePositions(list.length, area.w, area.h);
  list.forEach(function (w, i) {
    w.maximised = false;
    winPlace(w, pos[i].x, pos[i].y, pos[i].w, pos[i].h);
    winFocus(w);
  });
  if (list.length) winLastOffset = {x: pos[list.length - 1].x, y: pos[list.length - 1].y};
}

// ---- debug log ------------------------------------------------------------------

function dialogDebugLog() {
  var el = dlg("DebugLog");
  var box = document.getElementById("debug_log");
  // the protocol layer appends every line to the box as it is logged
  if (box) box.style.display = "block";
  var win = winOpen(el, {resize: true, title: "Debug Log"});
  footButtons(el, win, null);
  el.find(".btn-save").off("click").on("click", function () {
    var blob = new Blob([debugLines.join("\r\n") + "\r\n"], {type: "text/plain"});
    var a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = "debuglog.txt";
    document.body.appendChild(a);
    a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
  });
  var body = el.find(".dlg-body")[0];
  body.scrollTop = body.scrollHeight;
  return win;
}
