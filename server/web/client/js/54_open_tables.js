// The open-tables tab of mobile mode: tables are shown inside it one at a
// time, with previous and next buttons, the icon bar (lobby, add chips,
// refresh, rotate, replay, settings, leave) and the info tabs (chat,
// information, statistics, history) below the table. The table view puts its
// window element here with openTablesAdd and takes it back with
// openTablesRemove; the icons and info tabs call tableIconAction(t, name) and
// tableInfoShow(t, name, host) when the table view defines them.

var openTables = [];     // {t, el}
var openTableAt = -1;

function openTablesAdd(t, el) {
  var at = openTables.findIndex(function (o) { return o.t === t; });
  if (at < 0) { openTables.push({t: t, el: el}); at = openTables.length - 1; }
  $(el).appendTo("#OpenTableArea");
  openTablesShow(at);
  lobbyTabSelect(4);
}

function openTablesRemove(t) {
  var at = openTables.findIndex(function (o) { return o.t === t; });
  if (at < 0) return;
  openTables.splice(at, 1);
  if (openTableAt >= openTables.length) openTableAt = openTables.length - 1;
  openTablesShow(openTableAt);
}

function openTablesCurrent() { return openTableAt >= 0 && openTables[openTableAt] ? openTables[openTableAt].t : null; }

function openTablesShow(at) {
  openTableAt = openTables.length ? (at + openTables.length) % openTables.length : -1;
  openTables.forEach(function (o, i) { $(o.el).css("display", i === openTableAt ? "block" : "none"); });
  // the background shows while no table is open; a table covers it whole (a
  // part of it beside a sideways felt would lie under the table's controls)
  $("#Lobby .lobby-page[data-page=4]").toggleClass("with-table", openTables.length > 0);
  $("#Lobby .open-prev, #Lobby .open-next").prop("disabled", openTables.length < 2);
  var cur = openTablesCurrent();
  $("#Lobby .lobby-tabs .tab[data-tab=4]").text(tr("LobbyCaptionOpen") + (openTables.length ? ": " + openTables.length : ""));
  openTablesLayout();
  if (cur) openInfoShow(shell.openInfo || "chat");
  else $("#OpenInfoPage").off("click input").empty();
  if (typeof tablesShownCheck === "function") tablesShownCheck();
}

// The table area takes the felt's proportion at the page's full width (the
// lobby already scales everything by the window's width / 960), but never
// more than the page's height below the icon bar: a phone held sideways
// shows the whole table and its controls without scrolling. The info tabs
// follow below it and the page scrolls to them; where the page is higher
// than the table (a phone held upright) they take all of the height left.
function openTablesLayout() {
  var page = $("#Lobby .lobby-page[data-page=4]");
  var W = page.length ? page[0].clientWidth : 0;
  if (!W) return;
  var top = 30, h = Math.round((W - 6) * 510 / 700 + 6) + buttonsStrip(W);
  var room = page[0].clientHeight - top;
  if (room > 0) h = Math.min(h, Math.max(room, openTableMinH));
  page.find(".open-table, .open-bg").css({top: top + "px", height: h + "px", bottom: "auto"});
  page.find(".open-info").css({top: (top + h) + "px", bottom: "auto",
                               height: Math.max(openInfoMinH, room - h) + "px"});
  // triggerHandler: the lobby around the table hears no resize of its own
  openTables.forEach(function (o) { $(o.el).triggerHandler("winresize"); });
}

// Below this height (page pixels) the table area scrolls instead of shrinking;
// the info tabs below it are never lower than their own minimum.
var openTableMinH = 200;
var openInfoMinH = 160;

// Whether an upright screen shows the table whole at the page's width: then
// turning the device is not needed.
function openTableFitsUpright() {
  var W = 960, H = W * Math.max(window.innerHeight, window.innerWidth) / Math.max(1, Math.min(window.innerHeight, window.innerWidth));
  return Math.round((W - 6) * 510 / 700 + 6) + 115 <= H;
}

function openInfoShow(name) {
  shell.openInfo = name;
  $("#Lobby .open-info .tab").removeClass("active").filter("[data-info=" + name + "]").addClass("active");
  var cur = openTablesCurrent();
  var host = $("#OpenInfoPage");
  if (cur && typeof tableInfoShow === "function") tableInfoShow(cur, name, host);
}

// Each tab, icon and button listens itself: a touch screen's tap goes to the
// element nearby that answers clicks, which was the table's action buttons or
// the info page below the tabs while only the whole lobby listened for them.
function openTablesInstall() {
  var L = $("#Lobby");
  L.find(".open-prev").on("click", function () { openTablesShow(openTableAt - 1); });
  L.find(".open-next").on("click", function () { openTablesShow(openTableAt + 1); });
  L.find(".open-icons .icon").on("click", function () {
    var name = $(this).attr("data-icon");
    if (name === "lobby") { lobbyTabSelect(0); return; }
    var cur = openTablesCurrent();
    if (cur && typeof tableIconAction === "function") tableIconAction(cur, name);
  });
  L.find(".open-info .tab").on("click", function () { openInfoShow($(this).attr("data-info")); });
}

// The icon sheet holds nine icons (lobby, chat and info, chips, refresh,
// rotate, replay, window size, settings, leave), the dark set first and the
// light one after it; the dark set shows on a light bar (iconSetFor).
var openIconCells = {lobby: 0, chips: 2, refresh: 3, rotate: 4, replay: 5, settings: 7, leave: 8};

function openIconsPaint() {
  var bar = $("#Lobby .open-icons")[0];
  var colour = bar && typeof drawnBackground === "function" ? drawnBackground(bar) : (client.site || {}).ButtonColor;
  var base = iconSetFor(colour) === "dark" ? 0 : 9;
  $("#Lobby .open-icons").attr("data-icons", base === 0 ? "dark" : "light");
  $("#Lobby .open-icons .icon").each(function () {
    var cell = openIconCells[$(this).attr("data-icon")] || 0;
    $(this).css({"background-image": "url(\"" + imageUrl("TableIcons") + "\")", "background-position": (-(base + cell) * 24) + "px 0"});
  });
}

// Mobile mode: table chat is typed in a one-line chat dialog over the table
// area; onSend gets the trimmed text when it is not empty.
function mobileChatDialog(parent, onSend) {
  var el = $("#templates .mobilechat").first().clone().data("clone", true);
  var win = winOpen(el, {title: tr("InfoChat"), parent: parent || null, modal: !!parent, w: 420, h: 140});
  var input = el.find(".chat-entry");
  var send = function () {
    var text = String(input.val() || "").trim();
    winClose(win);
    if (text !== "") onSend(text);
  };
  footButtons(el, win, send);
  setTimeout(function () { input.trigger("focus"); }, 0);
  return win;
}
