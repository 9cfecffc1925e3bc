// The lobby window: menus, the site panel, five tabs (logins, ring games,
// tournaments, sit-and-go when the page asks for it, open tables in mobile
// mode) and their grids. Created once per session after Session; in mobile
// mode it fills the client area without a frame.

var lobbyWin = null;
var lobbyEl = null;
var lobbyTab = 0;
var grids = {};
var lobbyRows = {ring: {}, tourney: {}};   // ID -> row data, as received
var lobbySelected = {R: null, T: null, S: null};
var sngTabOn = false;

var loginsCols = [{key: "LobbyColumnLoginsPlayer", w: 0.28}, {key: "LobbyColumnLoginsColor", w: 0.12, html: true},
                  {key: "LobbyColumnLoginsNote", w: 0.12}, {key: "LobbyColumnLoginsBlock", w: 0.12},
                  {key: "LobbyColumnLoginsTime", w: 0.36}];
var ringCols = [{key: "LobbyColumnRingID", w: 0.26}, {key: "LobbyColumnRingGame", w: 0.18},
                {key: "LobbyColumnRingStakes", w: 0.15}, {key: "LobbyColumnRingBuyIn", w: 0.17},
                {key: "LobbyColumnRingSeats", w: 0.08}, {key: "LobbyColumnRingPlay", w: 0.08},
                {key: "LobbyColumnRingWait", w: 0.08}];
function tourneyCols(idKey) {
  return [{key: idKey, w: 0.26}, {key: "LobbyColumnTrnyGame", w: 0.18}, {key: "LobbyColumnTrnyBuyIn", w: 0.16},
          {key: "LobbyColumnTrnyTS", w: 0.06}, {key: "LobbyColumnTrnyReg", w: 0.11},
          {key: "LobbyColumnTrnyStarts", w: 0.23}];
}

// ---- Session colours and background ----------------------------------------

function applySessionColours(s) {
  var map = {BackgroundColor: "--bg", WindowColor: "--win", WindowTextColor: "--wintext", ButtonColor: "--btn",
             ButtonTextColor: "--btntext", ButtonDisabledColor: "--btndis", ButtonBorderColor: "--btnborder",
             ListColor: "--list", ListTextColor: "--listtext", ListDisabledColor: "--listdis"};
  var shellEl = document.getElementById("client_shell");
  for (var k in map) {
    var v = String(s[k] || "").trim();
    // only colour values: a hex form, a name or rgb(); anything else is ignored
    if (/^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{3,20}|rgba?\([0-9., %]+\))$/.test(v)) shellEl.style.setProperty(map[k], v);
  }
  if (s.BackgroundColor && /^#?[0-9a-zA-Z]+$/.test(String(s.BackgroundColor))) {
    $("#client_div").css("background-color", String(s.BackgroundColor));
  }
  $("#client_div").css("background-image", "none");
  var radius = cssLength(params.buttonRadius);
  if (radius) shellEl.style.setProperty("--radius", radius);
}

function imageUrl(name) {
  var crc = client.site && client.site.ImageCrc !== undefined ? "&Crc=" + encodeURIComponent(client.site.ImageCrc) : "";
  return "Image?Name=" + encodeURIComponent(name) + crc;
}

// BackgroundGraphic "Default": DVLogo centred; "Yes": Logo tiled or centred,
// linked to BackgroundLink; other values: no logo.
function applyBackground(s) {
  var g = String(s.BackgroundGraphic || "");
  $("#BGTile, #BGLogo").css("display", "none");
  $(".open-bg").css("background-image", "none");
  if (g === "Default" || g === "Yes") {
    var name = g === "Default" ? "DVLogo" : "Logo";
    var tile = g === "Yes" && truthy(s.BackgroundTile);
    if (tile) {
      $("#BGTile").css({display: "block", "background-image": "url(\"" + imageUrl(name) + "\")"});
      $(".open-bg").css({"background-image": "url(\"" + imageUrl(name) + "\")", "background-repeat": "repeat",
                         "background-position": "0 0"});
    } else {
      $("#BGLogo").css("display", "block").find(".bg-img").attr("src", imageUrl(name));
      $(".open-bg").css({"background-image": "url(\"" + imageUrl(name) + "\")", "background-size": "auto 150px"});
    }
    var link = String(s.BackgroundLink || "");
    var a = $("#BGLogo .bg-link");
    if (g === "Yes" && /^https?:\/\//i.test(link)) a.attr({href: link, target: "_blank", rel: "noopener"});
    else a.removeAttr("href");
  }
}

// ---- creation ----------------------------------------------------------------

function lobbyCreate() {
  var s = client.site || {};
  applySessionColours(s);
  applyBackground(s);
  $("#Connecting, .connect-btn, #ConnectRotate").css("display", "none");
  $("#connect_text").text("");
  lobbyEl = $("#Lobby");
  sngTabOn = truthy(params.sitAndGoTab);
  lobbyEl.toggleClass("sng", sngTabOn);
  $(".lobby-page[data-page=0]").toggleClass("with-chat", truthy(s.LobbyChat));
  lobbyMenusShow();
  openIconsPaint();
  if (!grids.logins) lobbyGridsCreate();
  lobbyOpenWindow();
  lobbyTabSelect(lobbyTab);
  lobbyRetitle();
  captionsApply(lobbyEl);
  lobbyCaptions();
}

function lobbyOpenWindow() {
  var area = deskSize();
  if (shell.mobile) {
    var sc = mobileScale();
    lobbyWin = winOpen(lobbyEl, {x: 0, y: 0, w: area.w / sc, h: area.h / sc, frameless: true, resize: false,
                                 close: false, onClose: null});
    lobbyWin.frameless = true;
    lobbyWin.scale = sc;
    lobbyWin.min = {w: 100, h: 100};
    lobbyEl.css({transform: "scale(" + sc + ")", "transform-origin": "0 0", left: 0, top: 0,
                 width: (area.w / sc) + "px", height: (area.h / sc) + "px"});
  } else {
    // a browser narrower than the lobby (a phone in desktop mode) gets a
    // lobby as wide as it is, with its foot buttons within reach
    var fit = Math.max(200, area.w - 2 * winMargin);
    lobbyWin = winOpen(lobbyEl, {x: 10, y: 10, w: Math.min(706, fit), h: 573, minimise: true, maximise: true, resize: true,
                                 minW: Math.min(+lobbyEl.attr("data-minw") || 560, fit)});
    winLastOffset = {x: 10, y: 10};
  }
  lobbyEl.off("winclosing").on("winclosing", function () { lobbyClose(); return false; });
}

function lobbyGridsCreate() {
  grids.logins = new Grid($("#LoginsGrid"), loginsCols, {sortName: "Login", onSelect: loginSelected,
                                                          onOpen: function (r) { playerSearchSend(r.id); }});
  grids.ring = new Grid($("#RingGrid"), ringCols, {sortName: "Ring", filter: function (r) {
    return ringFilterPass(r.data);
  }, onSelect: function (r, byUser) { gameSelected("R", r, byUser); }, onOpen: function (r) { lobbyObserve("R"); }});
  grids.tourney = new Grid($("#TourneyGrid"), tourneyCols("LobbyColumnTrnyID"), {sortName: "Tourney",
    filter: function (r) { return tourneyTabPass(r.data, sngTabOn); },
    onSelect: function (r, byUser) { gameSelected("T", r, byUser); }, onOpen: function () { lobbyObserve("T"); }});
  grids.sng = new Grid($("#SitnGoGrid"), tourneyCols("LobbyColumnSnGID"), {sortName: "SitnGo",
    filter: function (r) { return sngTabPass(r.data); },
    onSelect: function (r, byUser) { gameSelected("S", r, byUser); }, onOpen: function () { lobbyObserve("S"); }});
  lobbyEl.on("winresize", function () { lobbyRedraw(); });
}

function lobbyRedraw() {
  for (var k in grids) if (grids[k] && grids[k].host.is(":visible")) grids[k].refresh();
  if (shell.mobile && typeof openTablesLayout === "function") openTablesLayout();
}

// Menu items shown as the server allows them.
function lobbyMenusShow() {
  var s = client.site || {};
  lobbyEl.find(".menu-list li").each(function () {
    var li = $(this);
    var cls = (li.attr("class") || "").split(/\s+/);
    var show = true;
    cls.forEach(function (c) {
      if (c.indexOf("need-") !== 0) return;
      var what = c.substring(5);
      if (what === "fullscreen") show = show && fullScreenAvailable();
      else if (what === "languages") show = show && (client.languages || 0) > 1;
      else if (what === "about") show = show && !truthy(s.RemoveAbout);
      else show = show && truthy(s[what]);
    });
    li.toggleClass("hidden", !show);
  });
  var fs = lobbyEl.find("li[data-act=fullscreen]");
  fs.attr("data-t", fullScreenActive() ? "LobbyMenuOptionsNoFullScreen" : "LobbyMenuOptionsFullScreen");
  fs.text(tr(fs.attr("data-t")));
}

function lobbyRetitle() {
  if (!lobbyWin) return;
  var name = client.loggedIn ? playerName() : "";
  var title = name ? textWith("LobbyCaptionTitleLogged", name) : tr("LobbyCaptionTitle");
  winTitle(lobbyWin, title);
  lobbyEl.toggleClass("logged", !!client.loggedIn);
  lobbyEl.find(".btn-loginout").text(tr(client.loggedIn ? "LobbyButtonLogout" : "LobbyButtonLogin"));
  lobbyEl.find(".site-name").text(String((client.site || {}).Site || ""));
  lobbyEl.find(".site-player").text(name);
  $(".tray-tab").each(function () { if ($(this).data("win") === lobbyWin) $(this).text(title); });
}

function playerName() {
  var p = client.player || {};
  return String(p.name || p.Player || "");
}

// ---- tabs ------------------------------------------------------------------

function lobbyTabSelect(n) {
  if (n === 3 && !sngTabOn) n = 2;
  if (n === 4 && !shell.mobile) n = 0;
  lobbyTab = n;
  lobbyEl.find(".lobby-tabs .tab").removeClass("active").filter("[data-tab=" + n + "]").addClass("active");
  lobbyEl.find(".lobby-page").removeClass("active").filter("[data-page=" + n + "]").addClass("active");
  var g = [grids.logins, grids.ring, grids.tourney, grids.sng][n];
  if (g) g.refresh();
  if (n === 4 && typeof openTablesLayout === "function") openTablesLayout();
  if (typeof tablesShownCheck === "function") tablesShownCheck();
}

function lobbyCaptions() {
  if (!lobbyEl || !grids.logins) return;
  var tabs = lobbyEl.find(".lobby-tabs .tab");
  tabs.filter("[data-tab=0]").text(tabCaption(tr("LobbyCaptionLogins"), 0, grids.logins.count, false));
  tabs.filter("[data-tab=1]").text(tabCaption(tr("LobbyCaptionRingGames"), grids.ring.shown(), grids.ring.count,
                                              pon("filterRingActivate")));
  var tAll = 0;
  var sAll = 0;
  for (var id in grids.tourney.rows) {
    if (truthy(grids.tourney.rows[id].data.SnG)) sAll++;
    if (!truthy(grids.tourney.rows[id].data.SnG) || !sngTabOn) tAll++;
  }
  tabs.filter("[data-tab=2]").text(tabCaption(tr("LobbyCaptionTournaments"), grids.tourney.shown(), tAll,
                                              pon("filterTourneyActivate")));
  tabs.filter("[data-tab=3]").text(tabCaption(tr("LobbyCaptionSitnGos"), grids.sng.shown(), sAll,
                                              pon("filterSitnGoActivate")));
  lobbyEl.find(".lobby-page[data-page=1] .btn-filter").toggleClass("active", pon("filterRingActivate"));
  lobbyEl.find(".lobby-page[data-page=2] .btn-filter").toggleClass("active", pon("filterTourneyActivate"));
  lobbyEl.find(".lobby-page[data-page=3] .btn-filter").toggleClass("active", pon("filterSitnGoActivate"));
}

// ---- the game lists -----------------------------------------------------------

function boldGame(type, id) {
  return !!((client.sitting || {})[type + id] || (client.waiting || {})[type + id]);
}

function ringApply(m) {
  var g = grids.ring;
  if (truthy(m.Clear)) { g.clear(); lobbyRows.ring = {}; }
  var n = Array.isArray(m.ID) ? m.ID.length : 0;
  var perms = client.permissions || [];
  for (var i = 0; i < n; i++) {
    var r = ringRowData(m, i);
    if (!visible(r.VisPerm, perms)) { g.remove(r.ID); delete lobbyRows.ring[r.ID]; continue; }
    lobbyRows.ring[r.ID] = r;
    g.set(r.ID, ringCells(r), ringKeys(r), boldGame("R", r.ID), r);
  }
  if (g.host.is(":visible")) g.refresh(); else g.shown();
  lobbyCaptions();
  ringSelectionRefresh();
}

function tourneyApply(m) {
  var cleared = truthy(m.Clear);
  if (cleared) { grids.tourney.clear(); grids.sng.clear(); lobbyRows.tourney = {}; }
  var n = Array.isArray(m.ID) ? m.ID.length : 0;
  var perms = client.permissions || [];
  for (var i = 0; i < n; i++) {
    var r = tourneyRowData(m, i);
    if (!visible(r.VisPerm, perms)) {
      grids.tourney.remove(r.ID); grids.sng.remove(r.ID); delete lobbyRows.tourney[r.ID];
      continue;
    }
    lobbyRows.tourney[r.ID] = r;
    var cells = tourneyCells(r);
    var keys = tourneyKeys(r);
    var bold = boldGame("T", r.ID);
    grids.tourney.set(r.ID, cells, keys, bold, r);
    grids.sng.set(r.ID, cells, keys, bold, r);
  }
  [grids.tourney, grids.sng].forEach(function (g) { if (g.host.is(":visible")) g.refresh(); else g.shown(); });
  lobbyCaptions();
  tourneySelectionRefresh();
}

// Rows are re-made from the data kept (filters, number or time format changed).
function lobbyRowsRebuild() {
  var id;
  for (id in lobbyRows.ring) {
    var r = lobbyRows.ring[id];
    grids.ring.set(id, ringCells(r), ringKeys(r), boldGame("R", id), r);
  }
  for (id in lobbyRows.tourney) {
    var t = lobbyRows.tourney[id];
    var cells = tourneyCells(t);
    var keys = tourneyKeys(t);
    grids.tourney.set(id, cells, keys, boldGame("T", id), t);
    grids.sng.set(id, cells, keys, boldGame("T", id), t);
  }
  [grids.ring, grids.tourney, grids.sng].forEach(function (g) { g.dirtySort = true; });
  lobbyRedraw();
  lobbyCaptions();
}

function tablesMarked() {
  lobbyRowsRebuild();
  ringSelectionRefresh();
  tourneySelectionRefresh();
}

// ---- selection and the buttons ----------------------------------------------

function gameSelected(kind, row, byUser) {
  lobbySelected[kind] = row.id;
  var page = lobbyEl.find(".lobby-page[data-page=" + (kind === "R" ? 1 : kind === "T" ? 2 : 3) + "]");
  page.find(".sel-game").removeAttr("data-t").text(row.id + "  " + row.cells[1] + "  " + row.cells[2]);
  if (byUser) req.GameSelected(row.id, kind === "R" ? "R" : "T", kind === "S" || truthy(row.data.SnG));
  if (kind === "R") ringSelectionRefresh(); else tourneySelectionRefresh();
}

function ringSelectionRefresh() {
  var id = lobbySelected.R;
  var waiting = id !== null && !!(client.waiting || {})["R" + id];
  lobbyEl.find(".btn-join").text(tr(waiting ? "LobbyButtonRingUnjoin" : "LobbyButtonRingJoin"))
    .attr("data-t", waiting ? "LobbyButtonRingUnjoin" : "LobbyButtonRingJoin");
}

// The register button: Register, RegLate (late registration open) or
// Unregister (the player is listed).
function tourneySelectionRefresh() {
  ["T", "S"].forEach(function (kind) {
    var id = lobbySelected[kind];
    var key = "LobbyButtonTrnyRegister";
    if (id !== null) {
      var w = shell.waitInfo["T" + id];
      if ((client.waiting || {})["T" + id] || (w && w.listed)) key = "LobbyButtonTrnyUnregister";
      else if (w && w.lateReg) key = "LobbyButtonTrnyRegLate";
    }
    var page = lobbyEl.find(".lobby-page[data-page=" + (kind === "T" ? 2 : 3) + "]");
    page.find(".btn-register").text(tr(key)).attr("data-t", key);
    // the start-now box belongs to a tournament the player is registered in
    page.find(".start-now").css("display", key === "LobbyButtonTrnyUnregister" ? "inline-block" : "none");
  });
}
shell.waitInfo = {};

function selectedGame(kind) {
  var g = kind === "R" ? grids.ring : kind === "T" ? grids.tourney : grids.sng;
  var id = lobbySelected[kind];
  return id === null ? null : g.get(id);
}

function lobbyObserve(kind) {
  var row = selectedGame(kind);
  if (!row) return;
  var type = kind === "R" ? "R" : "T";
  var pw = String(row.data.Password || "No");
  if (type === "T") {
    req.TableSelect(row.id);
    return;
  }
  withTablePassword(type, row.id, row.id, pw === "Yes+", function () { req.OpenTable(row.id, type); });
}

function lobbyJoin() {
  var row = selectedGame("R");
  if (!row) return;
  if (!client.loggedIn) { messageBox(tr("MessageRingGameLogin")); return; }
  if ((client.waiting || {})["R" + row.id]) { req.Unregister(row.id, "R"); return; }
  var pw = String(row.data.Password || "No");
  withTablePassword("R", row.id, row.id, pw === "Yes" || pw === "Yes+", function () { req.Register(row.id, "R"); });
}

function lobbyRegister(kind) {
  var row = selectedGame(kind);
  if (!row) return;
  if (!client.loggedIn) { messageBox(tr("MessageTournamentLogin")); return; }
  var w = shell.waitInfo["T" + row.id];
  if ((client.waiting || {})["T" + row.id] || (w && w.listed)) { req.Unregister(row.id, "T"); return; }
  var pw = String(row.data.Password || "No");
  withTablePassword("T", row.id, row.id, pw === "Yes" || pw === "Yes+", function () { req.RegisterRequest(row.id); });
}

function lobbyPageAction(act, page) {
  var kind = page === 1 ? "R" : page === 2 ? "T" : "S";
  if (act === "filter") filterOpen(kind);
  else if (act === "observe") lobbyObserve(kind);
  else if (act === "info") { var r = selectedGame(kind); if (r) req.TableInfo(r.id, kind === "R" ? "R" : "T"); }
  else if (act === "players") playersOpen(kind);
  else if (act === "join") lobbyJoin();
  else if (act === "register") lobbyRegister(kind);
  else if (act === "search") dialogPlayerSearch();
  else if (act === "notes") dialogNotes();
  else if (act === "balance") dialogBalance();
  else if (act === "loginout") { if (client.loggedIn) lobbyClose(); else dialogLogin(); }
}

// ---- menus -----------------------------------------------------------------

function menusClose() { $("#client_shell .menu.open").removeClass("open"); }

function menuAction(act) {
  menusClose();
  var acts = {
    exit: function () { lobbyClose(); },
    login: function () { dialogLogin(); },
    logout: function () { lobbyClose(); },
    create: function () { dialogAccount(true); },
    change: function () { dialogAccount(false); },
    balance: function () { dialogBalance(); },
    tickets: function () { req.Tickets(); },
    perms: function () { req.Permissions(); shell.showPerms = true; },
    transfer1: function () { dialogTransfer(true); },
    transfer2: function () { dialogTransfer(false); },
    request1: function () { req.BalanceReset(true); },
    request2: function () { req.BalanceReset(false); },
    suspend: function () { dialogSuspend(); },
    fullscreen: function () { fullScreenToggle(); },
    language: function () { dialogLanguage(); },
    arrange: function () { dialogArrange(); },
    sound: function () { dialogSound(); },
    tablesettings: function () { dialogTableSettings(); },
    display: function () { dialogDisplay(); },
    startcode: function () { dialogStartCode(); },
    search: function () { dialogPlayerSearch(); },
    notes: function () { dialogNotes(); },
    contact: function () { dialogContact(); },
    news: function () { req.News(); },
    faq: function () { req.FAQ(); },
    about: function () { dialogAbout(); }
  };
  if (acts[act]) acts[act]();
}

var helpHoldTimer = null;

function lobbyInstall() {
  var L = $("#Lobby");
  // Each menu, tab and button listens itself: a touch screen's tap goes to
  // the nearest element that listens to clicks, which was the grid's header
  // below the tabs while only the whole lobby listened for them.
  L.find(".menu-cap").on("click", function (e) {
    var m = $(this).parent();
    var was = m.hasClass("open");
    menusClose();
    if (!was) m.addClass("open");
    e.stopPropagation();
  });
  L.find(".menu-list li").on("click", function (e) { e.stopPropagation(); menuAction($(this).attr("data-act")); });
  L.find(".menu-fold").on("click", function () { L.toggleClass("menus-folded"); });
  // The debug log opens when the Help menu is held for 2000 ms.
  L.find(".menu[data-menu=help] .menu-cap").on("pointerdown", function () {
    clearTimeout(helpHoldTimer);
    helpHoldTimer = setTimeout(function () { menusClose(); dialogDebugLog(); }, 2000);
  });
  L.find(".menu[data-menu=help] .menu-cap").on("pointerup pointerleave", function () { clearTimeout(helpHoldTimer); });
  L.find(".lobby-tabs .tab").on("click", function () { lobbyTabSelect(+$(this).attr("data-tab")); });
  L.find(".lobby-foot button").on("click", function () {
    lobbyPageAction($(this).attr("data-act"), +$(this).closest(".lobby-page").attr("data-page"));
  });
  L.find(".chat-ext").on("click", function () { dialogPopoutChat(); });
  L.on("change", ".start-now input", function () {
    var page = +$(this).closest(".lobby-page").attr("data-page");
    var row = selectedGame(page === 2 ? "T" : "S");
    if (row) req.StartNow(row.id, this.checked);
  });
  L.on("keydown", "#LobbyChatEntry", function (e) { if (e.key === "Enter") lobbyChatSend($(this)); });
}
