// The table window: the felt with its seats, cards, bets, pots and dealer
// button, drawn at the fixed 700x510 geometry of 60_table_calc.js and scaled
// as a whole to the window (6 pixels added across and 63 down for the
// header and the icon bar). Everything on the felt is placed in felt
// coordinates, so a window of any size shows the same picture.
//
// Each table's view state lives in t.view: {el, win, felt, rotation, ...}.
// The protocol layer has already stored every message's data in t when a
// hook runs; the hooks here mark what to draw at the next frame
// (61_table_paint.js), or start an animation. Animations bracket themselves
// with animStart(t)/animEnd(t), so the table's later messages wait for them.

var tableAnimMs = { deal: 250, dealGap: 100, board: 250, collect: 300, collectRedraw: 25, award: 300, dealer: 500,
                    rotate: 500, mixedBanner: 3000, glowStep: 750, glowFade: 700 };

function tv(t) { return t && t.view ? t.view : null; }

function cardCss(code) {
  var deck = toInt(typeof pget === "function" ? pget("Deck") : 1) || 1;
  var cell = code === 53 ? 52 : code - 1;
  return { "background-image": "url(\"" + imageUrl("Cards" + deck) + "\")",
           "background-position": (-cell * 46) + "px 0", "background-size": "2438px 64px" };
}

function cardEl(code, x, y, cls) {
  var el = $('<div class="tcard"></div>');
  if (cls) el.addClass(cls);
  el.css(cardCss(code)).css({ left: (x - 23) + "px", top: (y - 32) + "px" });
  el.attr("data-code", code);
  return el;
}

function chipCss(cell) {
  return { "background-image": "url(\"" + imageUrl("Chips") + "\")", "background-position": (-cell * 23) + "px 0",
           "background-size": "460px 19px" };
}

// A stack of chips for an amount at a point (the bottom chip drawn 11 left
// and 9 up of it), with the amount as a label below.
function stackEl(amount, x, y, cls) {
  var el = $('<div class="tstack"></div>').addClass(cls || "");
  el.css({ left: (x - 11) + "px", top: (y - 9) + "px" }).attr("data-amount", amount);
  var chips = chipStack(amount);
  for (var i = 0; i < chips.length; i++) {
    $('<div class="tchip"></div>').css(chipCss(chips[i].cell)).css({ left: "0px", top: (-3 * i) + "px" }).appendTo(el);
  }
  $('<div class="tstack-label"></div>').text(money(amount)).appendTo(el);
  return el;
}

function money(v) { return typeof fullNumber === "function" ? fullNumber(v) : String(v); }

function isMe(t, s) { return client.loggedIn && s >= 1 && t.seat[s].player !== "" && t.seat[s].player === client.player.name; }
function mySeat(t) { for (var s = 1; s <= t.seats; s++) if (isMe(t, s)) return s; return 0; }
function sevenCard(t) { return holeCardCount(t.game) === 7; }

function placeOf(t, s) { return seatPlace(s, tv(t).rotation, t.seats); }
function seatPt(t, s) { return platePoint(t.seats, placeOf(t, s)); }
function betPt(t, s) { return betPoint(t.seats, placeOf(t, s)); }

// The top-left corner of hole card i (0-based) of seat s; the offsets are
// taken from the seat's point. Overlapping cards (more than two) are spread
// about their middle by holeStep.
function holePt(t, s, i, count) {
  var off = geoHole[count] || geoHole[2];
  var p = seatPt(t, s);
  var o = off[Math.min(i, off.length - 1)], x = o[0];
  if (off.length > 2) x = 23 + Math.round((x - 23) * holeStep(t) / 14);
  return [p[0] - x + 23, p[1] - o[1] + 32];
}

// The step between overlapping hole cards, in felt pixels: 14, the width of
// a card's corner index, while the felt is drawn at a page pixel or more per
// felt pixel (and always on a desktop, whose windows keep the felt near its
// own size). Smaller on a phone (held sideways it scales the felt to its
// height) the step grows so that the next card stays a page pixel or so
// clear of the index, which is otherwise cut at its edge.
function holeStep(t) {
  var v = tv(t), f = v && v.sx && shell.mobile ? v.sx : 1;
  return f >= 1 ? 14 : Math.max(14, Math.ceil(13 + 1.25 / f));
}

// ---- window ---------------------------------------------------------------

function tableTitle(t) {
  var title = t.id;
  if (!shell.mobile) {
    var row = ringRowOf(t);
    if (row && row.Game) title += " - " + row.Game + " - " + currencyMask(shortNumber(row.BuyinMin) + " - " + shortNumber(row.BuyinMax), row.Primary);
    if (client.loggedIn) title += " - " + langFormat("TableCaptionLoggedIn", client.player.name);
  }
  return title;
}

// The lobby's row of a ring table, when the lobby lists it.
function ringRowOf(t) {
  if (t.type !== "R" || typeof lobbyRows === "undefined" || !lobbyRows.ring) return null;
  return lobbyRows.ring[t.id] || null;
}

var tableIconNames = ["chat", "chips", "refresh", "rotate", "replay", "size", "settings", "leave"];
var tableIconHints = ["TableMenuChatInfo", "TableMenuAddChips", "TableMenuRefresh", "TableMenuRotate",
                      "TableMenuReplay", "TableMenuWindowSize", "TableMenuSettings", "TableMenuLeave"];

function tableMarkup() {
  var h = [];
  h.push('<div class="tbar">');
  if (shell.mobile) h.push('<span class="ticon" data-icon="lobby" title="' + esc(tr("LobbyMenuLobby")) + '"></span>');
  for (var i = 0; i < tableIconNames.length; i++) {
    h.push('<span class="ticon" data-icon="' + tableIconNames[i] + '" title="' + esc(tr(tableIconHints[i])) + '"></span>');
  }
  h.push('<span class="thand"></span></div>');
  h.push('<div class="felt"><img class="felt-img" alt="">',
    '<div class="tbanner tbanner-l"></div><div class="tbanner tbanner-m"></div><div class="tbanner tbanner-r"></div>',
    '<div class="tmsg"></div><div class="tlevel"></div><div class="ttotal"></div>',
    '<div class="tlayer tl-seats"></div><div class="tlayer tl-cards"></div><div class="tlayer tl-board"></div>',
    '<div class="tlayer tl-bets"></div><div class="tlayer tl-pots"></div><div class="tlayer tl-anim"></div>',
    '<div class="tdealer"></div><div class="thelper"></div>',
    '<div class="tchat"><div class="tchat-lines"></div><div class="tstats"></div>',
    '<input class="tchat-entry" type="text" maxlength="250"><button type="button" class="tchat-send">' + esc(tr("TableButtonChat")) + '</button>',
    '<span class="tchat-toggle" title="' + esc(tr("TableCaptionShowStats")) + '"></span></div>',
    '<div class="tchecks">',
    '<label class="tcb cb-foldany"><input type="checkbox"><span>' + esc(tr("TableCaptionFoldAnyBet")) + '</span></label>',
    '<label class="tcb cb-sithand"><input type="checkbox"><span>' + esc(tr("TableCaptionAwayHand")) + '</span></label>',
    '<label class="tcb cb-sitblind"><input type="checkbox"><span>' + esc(tr("TableCaptionAwayBlind")) + '</span></label>',
    '<label class="tcb cb-straddle"><input type="checkbox"><span>' + esc(tr("TableCaptionStraddle")) + '</span></label>',
    '<label class="tcb cb-chop"><input type="checkbox"><span class="cb-chop-t"></span></label>',
    '<label class="tcb cb-twice"><input type="checkbox"><span>' + esc(tr("TableCaptionRunTwice")) + '</span></label>',
    '<label class="tcb cb-endbreak"><input type="checkbox"><span class="cb-endbreak-t"></span></label></div>',
    '<div class="tpre"></div>',
    '<div class="traise"><input class="traise-num" type="text"><input class="traise-slider" type="range"></div>',
    '<div class="tquick"></div>',
    '<button type="button" class="ttime"></button>',
    '<div class="tbuttons">',
    '<button type="button" class="tbtn" data-b="1"></button><button type="button" class="tbtn" data-b="2"></button>',
    '<button type="button" class="tbtn" data-b="3"></button><button type="button" class="tbtn" data-b="4"></button></div>',
    '</div>');
  return h.join("");
}

// Scales the felt to the window: the window adds 6 across and 63 down (6 and
// 6 in mobile mode). One factor for both axes keeps the felt's proportion
// (cards, plates and buttons are never squashed); a window of another shape
// centres the felt across. A phone held sideways gives the felt the page's
// height rather than its width; when the player's controls would then come
// out too small on the felt, they sit beside it at a scale of their own.
function tableFit(t) {
  var v = tv(t);
  if (!v) return;
  var w = v.el[0].offsetWidth, h = v.el[0].offsetHeight;
  if (!w || !h) return;
  var top = shell.mobile ? 3 : 60;
  var fW = (w - 6) / feltW, fH = (h - top - 3) / feltH;
  var f = Math.max(0.01, Math.min(fW, (h - top - 3 - buttonsStrip(w)) / feltH));
  var side = shell.mobile && fH < fW ? controlsBeside(w, fH) : 0;
  if (side) f = fH;
  v.sx = f; v.sy = f;
  if (v.cardKeys) for (var s = 1; s <= t.seats; s++) drawSeatCards(t, s);
  var used = feltW * f + (side ? 6 + controlsBand.w * side : 0);
  var left = Math.max(3, Math.floor((w - used) / 2));
  v.felt.css({ left: left + "px", top: top + "px", transform: "scale(" + f + ")" });
  controlsFit(v, side, Math.round(left + feltW * f + 6), Math.round(top + feltH * f - controlsBand.h * side));
  if (!side) buttonsFit(v, w, h, top, f);
}

// The felt's band that holds the player's controls (the check boxes, the
// pre-actions, the raise box, quick bets, the time button and the action
// buttons), in felt pixels.
var controlsBand = { x: 310, y: 392, w: 386, h: 114 };

// The scale of the controls beside a felt scaled by f in a table area w
// wide: 0 when the buttons are large enough on the felt, or when there is no
// room beside it for them at a size that can be hit.
function controlsBeside(w, f) {
  var z = screenZoom();
  if (buttonsH * f * z >= buttonsMinH) return 0;
  var need = Math.ceil(buttonsMinH / z) / buttonsH;
  var g = Math.min((w - 9 - feltW * f) / controlsBand.w, feltH * f / controlsBand.h, 2);
  return g >= need ? g : 0;
}

// Moves the controls into a box beside the felt at (x, y), scaled by g, with
// their felt positions kept (the box is the felt's band moved), or back onto
// the felt when g is 0.
function controlsFit(v, g, x, y) {
  var box = v.el.children(".tcontrols");
  var parts = ".tchecks, .tpre, .traise, .tquick, .ttime, .tbuttons";
  if (g) {
    // the box covers the band's area only; its inner corner (of no size)
    // stands where the felt's corner would, so the parts keep their places
    if (!box.length) box = $('<div class="tcontrols"><div class="tcontrols-in"></div></div>').appendTo(v.el);
    var inner = box.children(".tcontrols-in").css({ left: -controlsBand.x + "px", top: -controlsBand.y + "px" });
    v.felt.children(parts).add(v.el.children(".tbuttons")).appendTo(inner);
    inner.children(".tbuttons").removeClass("tbuttons-below").css({ left: "", top: "", transform: "" });
    box.css({ left: x + "px", top: y + "px", transform: "scale(" + g + ")" });
  } else if (box.length) {
    box.children(".tcontrols-in").children().appendTo(v.felt);
    box.remove();
  }
}

// A phone held upright shows the page's 960 pixels in its narrow width, and
// the action buttons on the felt come out too small to hit (under 32 pixels
// high on the screen). They move into a strip below the felt instead, scaled
// on their own to that height, and go back onto the felt when the phone
// turns. The screen's width in the current orientation over the page's gives
// the zoom (some browsers keep the upright sizes in screen.width).
var buttonsW = 386, buttonsH = 40, buttonsMinH = 32;
function screenZoom() {
  var a = window.screen ? screen.width : 0, b = window.screen ? screen.height : 0;
  var across = window.innerWidth > window.innerHeight ? Math.max(a, b) : Math.min(a, b);
  return across > 0 && window.innerWidth > 0 ? across / window.innerWidth : 1;
}

// The buttons' own scale for a felt scaled by f in a table area w wide; 0
// when they are large enough on the felt.
function buttonsScale(w, f) {
  if (!shell.mobile) return 0;
  var z = screenZoom();
  if (buttonsH * f * z >= buttonsMinH) return 0;
  return Math.min((w - 6) / buttonsW, Math.max(f, Math.ceil(buttonsMinH / z) / buttonsH));
}

// The height of that strip for a mobile table area w pixels wide (0 when the
// buttons fit on the felt).
function buttonsStrip(w) {
  var g = buttonsScale(w, (w - 6) / feltW);
  return g ? Math.ceil(buttonsH * g) + 6 : 0;
}

function buttonsFit(v, w, h, top, f) {
  var bt = v.el.find(".tbuttons");
  var g = buttonsScale(w, f);
  var below = top + Math.ceil(feltH * f) + 3;
  if (g && below + buttonsH * g <= h) {
    if (bt.parent()[0] !== v.el[0]) bt.appendTo(v.el);
    bt.addClass("tbuttons-below").css({ left: Math.floor((w - buttonsW * g) / 2) + "px", top: below + "px",
                                         transform: "scale(" + g + ")" });
  } else if (bt.parent()[0] !== v.felt[0]) {
    bt.removeClass("tbuttons-below").css({ left: "", top: "", transform: "" }).appendTo(v.felt);
  }
}

// The colour an element is drawn on: its own background, or the nearest
// ancestor's that is not transparent.
function drawnBackground(el) {
  for (var e = el; e && e.nodeType === 1; e = e.parentElement) {
    var c = window.getComputedStyle(e).backgroundColor;
    var m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(c || "");
    if (m && (m[4] === undefined || +m[4] > 0.5)) {
      var hex = function (x) { var h = Math.round(+x).toString(16); return h.length < 2 ? "0" + h : h; };
      return "#" + hex(m[1]) + hex(m[2]) + hex(m[3]);
    }
  }
  return (client.site || {}).ButtonColor;
}

function tableIconsPaint(t) {
  var v = tv(t);
  // the bar is drawn in the button colour; the set follows what it is drawn on
  var bar = v.el.find(".tbar")[0];
  var base = iconSetFor(bar ? drawnBackground(bar) : (client.site || {}).ButtonColor) === "dark" ? 0 : 9;
  var cells = { lobby: 0, chat: 1, chips: 2, refresh: 3, rotate: 4, replay: 5, size: 6, settings: 7, leave: 8 };
  v.el.find(".ticon").each(function () {
    var c = cells[$(this).attr("data-icon")] || 0;
    $(this).css({ "background-image": "url(\"" + imageUrl("TableIcons") + "\")",
                  "background-position": (-(base + c) * 24) + "px 0", "background-size": "432px 24px" });
  });
  v.el.attr("data-icons", base === 0 ? "dark" : "light");
}

draw.tableCreate = function (t, m) {
  // without a page (the protocol layer's node tests) there is nothing to draw
  if (typeof $ === "undefined" || typeof document === "undefined") return;
  var el = $("#templates .table").first().clone().data("clone", true);
  el.attr("data-table", t.key).addClass("twin");
  el.find(".table-area").remove();
  el.append(tableMarkup());
  t.view = { el: el, win: null, felt: el.find(".felt"), rotation: 0, sx: 1, sy: 1, glow: null, glowOn: false,
             captionTimers: {}, selected: [], pre: "", nextCall: null, level: null, bannerTimer: null,
             historyAt: -1, inviteTimer: null, rotatedFor: "" };
  if (shell.mobile) {
    // the table's dialogs scale into the table's area
    t.view.area = { el: el, area: true, scale: 1, min: { w: 0, h: 0 } };
    el.addClass("tmobile").css({ display: "block", left: "0px", top: "0px", right: "0px", bottom: "0px" });
    openTablesAdd(t, el[0]);
  } else {
    var area = deskSize();
    var w = 706, h = 573;
    if (area.w - 2 * winMargin < w || area.h - 2 * winMargin < h) {
      var f = Math.min((area.w - 2 * winMargin - 6) / 700, (area.h - 2 * winMargin - 63) / 510);
      w = Math.max(356, Math.floor(700 * f + 6)); h = Math.max(313, Math.floor(510 * f + 63));
    }
    t.view.win = winOpen(el, { title: tableTitle(t), w: w, h: h, minW: 356, minH: 313, resize: true, minimise: true,
      maximise: true, onClose: function () { closeTable(t); } });
    // The window stays while the player is asked, so his answer's dialog sits
    // over it and goes with it; a closed window never asks.
    el.on("winclosing", function () {
      if (!tableLeaveAsks(t)) return;
      tableLeave(t);
      return false;
    });
  }
  el.on("winresize", function () { tableFit(t); });
  tableBind(t);
  tableIconsPaint(t);
  tableFelt(t);
  tableFit(t);
};

draw.tableFront = function (t) {
  var v = tv(t);
  if (!v) return;
  if (v.win) { if (v.win.minimised) winRestore(v.win); winFocus(v.win); }
  else if (shell.mobile) openTablesShow(openTables.findIndex(function (o) { return o.t === t; }));
};

draw.tableClose = function (t) {
  var v = tv(t);
  if (!v) return;
  if (v.glow) clearInterval(v.glow);
  if (v.levelTimer) clearInterval(v.levelTimer);
  if (v.inviteTimer) clearInterval(v.inviteTimer);
  if (v.win) winClose(v.win, true);
  if (v.area) wins.filter(function (w) { return w.parent === v.area; }).forEach(function (w) { winClose(w, true); });
  if (shell.mobile) { openTablesRemove(t); v.el.remove(); }
  t.view = null;
};

draw.tableRetitle = function (t) { var v = tv(t); if (v && v.win) winTitle(v.win, tableTitle(t)); };

// The parent of a table's dialogs: its window, or in mobile mode its area.
function tableParent(t) { var v = tv(t); return v ? v.win || v.area || null : null; }

// Leaving a ring table where the player sits asks first.
function tableLeaveAsks(t) { return t.type === "R" && !!mySeat(t); }
function tableLeaveAsk(t, go) {
  if (tableLeaveAsks(t)) confirmBox(tr("MessageConfirmLeave"), tr("DialogConfirm"), tableParent(t), go);
  else go();
}

// Leaving closes the table (CloseTable takes the player off his seat too).
function tableLeave(t) { tableLeaveAsk(t, function () { closeTable(t); }); }

function tableFelt(t) {
  var v = tv(t);
  if (!t.info.graphic) return;
  v.felt.find(".felt-img").attr("src", "Image?Name=" + encodeURIComponent(t.info.graphic));
}

draw.tableBuild = function (t) {
  var v = tv(t);
  if (!v) return true;
  v.built = true;
  tableMark(t, "all");
  return true;
};

// ---- drawing the whole table ----------------------------------------------

function seatHint(t, s) {
  var q = t.seat[s];
  if (!q.player) return tr("MouseOverSeat") + " #" + s;
  var site = client.site || {};
  var h = tr("MouseOverSeat") + " " + s + ": " + q.player;
  if (q.realName || q.location) h += "  (" + q.realName + (q.location ? " " + tr("MouseOverFrom") + " " + q.location : "") + ")";
  if (q.gender === "Male") h += " - " + tr("AccountMale"); else if (q.gender === "Female") h += " - " + tr("AccountFemale");
  h += "\n" + tr("MouseOverChips") + " " + money(q.chips) + ",  " + tr("MouseOverTimeBank") + " " + q.time;
  if (q.away) h += "\n" + tr("MouseOverAway");
  if (q.title) h += "\n" + tr("MouseOverTitle") + " " + q.title;
  if (q.level) h += "\n" + tr("MouseOverLevel") + " " + q.level;
  if (isYes(site.CustomMouseOver) && q.custom) h += "\n" + String(tr("AccountCustom1")).split(":")[0] + ": " + q.custom;
  if (q.bounty) h += "\n" + tr("MouseOverBounty") + " " + money(q.bounty);
  var n = typeof noteOf === "function" ? noteOf(q.player) : null;
  if (n && (n.note || n.color)) h += "\n" + tr("NoteNote") + " [" + (noteLabels[n.color] || "") + "] " + n.note;
  return h;
}

function seatStatus(t, s) {
  var q = t.seat[s];
  if (q.reserved) return tr("PlayerActionReserved");
  if (q.caption) return q.caption;
  if (q.action > 0 && q.action < playerActionKeys.length) return tr(playerActionKeys[q.action]);
  return money(q.chips);
}
var playerActionKeys = ["", "PlayerActionAddOn", "PlayerActionAllIn", "PlayerActionAnte", "PlayerActionBB",
  "PlayerActionBet", "PlayerActionBlind", "PlayerActionBringIn", "PlayerActionCall", "PlayerActionCheck",
  "PlayerActionFold", "PlayerActionRaise", "PlayerActionRebuy", "PlayerActionReserved", "PlayerActionSB",
  "PlayerActionSBBB", "PlayerActionSit", "PlayerActionStraddle", "PlayerActionWait"];

function drawSeat(t, s) {
  var v = tv(t), q = t.seat[s], n = t.seats, place = placeOf(t, s), p = platePoint(n, place);
  var hot = t.turn === s && q.deadline > Date.now();
  // a redraw that changes nothing on the plate touches nothing
  var key = [n, place, t.special === s, hot, q.reserved, q.player, q.avatar, q.avatarCrc, q.away, q.chop, q.twice, q.chips, q.action,
    q.caption, q.time, q.title, q.level, q.realName, q.location, q.gender, q.custom, q.bounty,
    JSON.stringify(typeof noteOf === "function" ? noteOf(q.player) : null)].join("\u0001");
  v.seatKeys = v.seatKeys || {};
  var el = v.felt.find('.tplate[data-seat="' + s + '"]');
  if (el.length && v.seatKeys[s] === key) return;
  v.seatKeys[s] = key;
  if (!el.length) el = $('<div class="tplate"><div class="tbg"></div><div class="tav"></div><div class="tname"></div><div class="tline"></div>' +
    '<div class="tmark tchop"></div><div class="tmark ttwice"></div><div class="tmark tblock"></div><div class="tmark tnote"></div></div>').attr("data-seat", s)
    .on("click", function () { plateClick(t, $(this)); }).appendTo(v.felt.find(".tl-seats"));
  el.css({ left: (p[0] - 65) + "px", top: (p[1] - 19) + "px" }).attr({ "data-place": place, title: seatHint(t, s) });
  var site = client.site || {};
  if (!q.player) {
    el.addClass("empty").removeClass("right special");
    el.find(".tbg").css({ opacity: num(site.SeatEmptyOpacity) || 0.5,
      "background-image": "url(\"" + imageUrl("SeatEmpty") + "\")", "background-position": "0 0", "background-size": "130px 38px" });
    el.find(".tname, .tline").text("");
    el.find(".tav").css("display", "none");
    el.find(".tmark").css("display", "none");
    return;
  }
  var right = placeOnRight(n, place), special = t.special === s;
  var cell = (special ? 2 : 0) + (right ? 1 : 0);
  el.removeClass("empty").toggleClass("right", right).toggleClass("special", special).toggleClass("away", q.away);
  el.find(".tbg").css({ opacity: num(site.SeatOpacity) || 1, "background-image": "url(\"" + imageUrl("Seat") + "\")",
           "background-position": (-cell * 130) + "px 0", "background-size": "520px 38px" });
  var av = el.find(".tav").css("display", "block");
  if (q.avatar >= 1 && q.avatar <= 64) {
    av.css({ "background-image": "url(\"" + imageUrl("Avatars") + "\")", "background-position": (-(q.avatar - 1) * 32) + "px 0",
             "background-size": "2048px 32px" });
  } else if (q.avatar === 0 && q.avatarCrc !== "") {
    av.css({ "background-image": "url(\"Avatar?Player=" + encodeURIComponent(q.player) + "&Crc=" + encodeURIComponent(q.avatarCrc) + "\")",
             "background-position": "0 0", "background-size": "32px 32px" });
  } else {
    av.css("background-image", "none");
  }
  el.find(".tname").text(q.player);
  if (!(t.turn === s && q.deadline > Date.now())) el.find(".tline").text(seatStatus(t, s));
  el.find(".tchop").css("display", q.chop ? "block" : "none").css("background-image", "url(\"" + imageUrl("Chop") + "\")");
  el.find(".ttwice").css("display", q.twice ? "block" : "none").css("background-image", "url(\"" + imageUrl("RunTwice") + "\")");
  var note = typeof noteOf === "function" ? noteOf(q.player) : null;
  el.find(".tblock").css("display", note && note.chat === "No" ? "block" : "none").css("background-image", "url(\"" + imageUrl("Block") + "\")");
  el.find(".tnote").css({ display: note && note.color ? "block" : "none", "background-color": note && note.color ? noteColors[note.color - 1] : "" });
}

// The cards a seat shows: the player's own unmasked cards unless they are
// face down, else what the table sent.
function seatCards(t, s) {
  var q = t.seat[s];
  if (isMe(t, s) && t.hole && t.hole.length) {
    var out = q.cards.slice();
    for (var i = 0; i < t.hole.length && i < 7; i++) if (t.hole[i] > 0) out[i] = t.hole[i];
    return out;
  }
  return q.cards;
}

function holeCount(t, s) {
  if (sevenCard(t)) return 7;
  var n = holeCardCount(t.game), cards = seatCards(t, s), used = 0;
  for (var i = 0; i < 7; i++) if (cards[i] > 0) used = i + 1;
  return Math.max(n, used === 3 ? 4 : used);
}

function drawSeatCards(t, s) {
  var v = tv(t), layer = v.felt.find(".tl-cards");
  v.felt.toggleClass("seven", sevenCard(t));
  var cards = seatCards(t, s), count = holeCount(t, s);
  var key = t.seat[s].player ? [t.seats, placeOf(t, s), count, holeStep(t), cards.join(","), isMe(t, s), t.holeGhost, v.selected.join(",")].join("|") : "";
  v.cardKeys = v.cardKeys || {};
  if (v.cardKeys[s] === key && !layer.find('.tcard[data-seat="' + s + '"] .tshade').length) return;
  v.cardKeys[s] = key;
  layer.find('.tcard[data-seat="' + s + '"]').remove();
  v.felt.find('.tplate[data-seat="' + s + '"]').toggleClass("carded", !!t.seat[s].player && cards.some(function (c) { return c > 0; }));
  if (!t.seat[s].player) return;
  for (var i = 0; i < count && i < 7; i++) {
    var c = cards[i];
    if (!(c > 0 && c <= 53)) continue;
    var pt = holePt(t, s, i, count);
    var el = cardEl(c, pt[0], pt[1]).attr({ "data-seat": s, "data-i": i }).appendTo(layer);
    if (isMe(t, s)) {
      el.addClass("mine").on("click", function () { cardClick(t, $(this)); });
      if (v.selected[i]) el.addClass("selected");
      if (t.holeGhost) el.addClass("ghost");
    }
  }
}

function drawBoard(t) {
  var v = tv(t), layer = v.felt.find(".tl-board");
  var key = t.board.join(",") + "|" + t.board2.join(",");
  if (v.boardKey === key && !layer.find(".tshade").length) return;
  v.boardKey = key;
  layer.empty();
  [t.board, t.board2].forEach(function (b, k) {
    for (var i = 0; i < 5; i++) {
      if (b[i] > 0 && b[i] <= 53) cardEl(b[i], geoBoardX[i], geoBoardY[k]).attr({ "data-board": k + 1, "data-i": i }).appendTo(layer);
    }
  });
}

function drawBet(t, s) {
  var v = tv(t), layer = v.felt.find(".tl-bets");
  var b = t.seat[s].bet, old = layer.find('.tstack[data-seat="' + s + '"]');
  var key = b > 0 ? t.seats + "|" + placeOf(t, s) + "|" + b : "";
  if (old.length ? old.attr("data-key") === key : key === "") return;
  old.remove();
  if (!(b > 0) || !t.seat[s].player && !b) return;
  var p = betPt(t, s);
  stackEl(b, p[0], p[1], "tbet").attr({ "data-seat": s, "data-key": key }).appendTo(layer);
}

function drawPots(t) {
  var v = tv(t), layer = v.felt.find(".tl-pots");
  var key = t.pot.join(",");
  if (v.potKey === key && layer.children().length === t.pot.filter(function (x, i) { return i > 0 && x > 0; }).length) { drawTotal(t); return; }
  v.potKey = key;
  layer.empty();
  for (var p = 1; p <= 9; p++) {
    if (t.pot[p] > 0) stackEl(t.pot[p], geoPots[p - 1][0], geoPots[p - 1][1], "tpot").attr("data-pot", p).appendTo(layer);
  }
  drawTotal(t);
}

function drawTotal(t) {
  var v = tv(t);
  v.felt.find(".ttotal").css({ display: t.total > 0 ? "block" : "none", "background-image": "url(\"" + imageUrl("TotalPlate") + "\")" })
    .text(t.total > 0 ? money(t.total) : "");
}

// In the seven-card games the button shows at 0.35 only when the mix holds
// flop games; otherwise fully.
function dealerOpacity(t) {
  if (!sevenCard(t)) return 1;
  return /hold|omaha|courchevel/i.test(t.info.mix || "") ? 0.35 : 0;
}

function drawDealer(t) {
  var v = tv(t), el = v.felt.find(".tdealer");
  var op = dealerOpacity(t);
  if (!(t.dealer >= 1 && t.dealer <= t.seats) || op === 0) { el.css("display", "none"); return; }
  var p = dealerPoint(t.seats, placeOf(t, t.dealer));
  el.stop(true, true).css(chipCss(0)).css({ display: "block", opacity: op, left: (p[0] - 11) + "px", top: (p[1] - 9) + "px" })
    .attr("data-seat", t.dealer);
}

function tableRedraw(t) {
  var v = tv(t);
  if (!v) return;
  v.felt.find(".tl-seats .tplate").filter(function () { return +$(this).attr("data-seat") > t.seats; }).remove();
  v.felt.find(".tl-anim").empty();
  for (var s = 1; s <= t.seats; s++) { drawSeat(t, s); drawSeatCards(t, s); drawBet(t, s); }
  v.felt.find(".tl-cards .tcard, .tl-bets .tstack").filter(function () { return +$(this).attr("data-seat") > t.seats; }).remove();
  drawBoard(t);
  drawPots(t);
  drawDealer(t);
  drawChecks(t);
}

function drawChecks(t) {
  var v = tv(t), me = mySeat(t) > 0;
  var ring = t.type === "R";
  v.el.find(".cb-foldany").css("display", me ? "block" : "none");
  v.el.find(".cb-sithand").css("display", me ? "block" : "none");
  v.el.find(".cb-sitblind").css("display", me && ring && !sevenCard(t) ? "block" : "none");
  v.el.find(".cb-straddle").css("display", me && t.info.straddle ? "block" : "none");
  v.el.find(".cb-twice").css("display", me && ring && /pot|no/i.test(t.limit || "") ? "block" : "none");
}

// ---- preferred seat ---------------------------------------------------------

// When the player sits and PreferredSeat is on, turn the table so his seat is
// at the place stored for this table size.
function preferredRotation(t) {
  var v = tv(t), s = mySeat(t);
  var key = s ? t.seats + ":" + s : "";
  if (key === v.rotatedFor) return;
  v.rotatedFor = key;
  if (!s || typeof pon !== "function" || !pon("PreferredSeat")) return;
  var pos = String(pget("SeatPosition") || "").split(",")[t.seats - 2];
  var want = toInt(pos);
  if (want < 1 || want > t.seats) return;
  tableRotate(t, ((want - s) % t.seats + t.seats) % t.seats, false);
}

// Turns the table; plates, cards, bets and the button move in 500 ms.
function tableRotate(t, rotation, animate) {
  var v = tv(t);
  v.rotation = rotation;
  if (!animate || !tableShown(t)) { tableMark(t, "all"); return; }
  tablePaintNow(t);
  animStart(t);
  var moves = [];
  for (var s = 1; s <= t.seats; s++) {
    var p = seatPt(t, s);
    moves.push([v.felt.find('.tplate[data-seat="' + s + '"]'), { left: p[0] - 65, top: p[1] - 19 }]);
    var b = betPt(t, s);
    moves.push([v.felt.find('.tl-bets .tstack[data-seat="' + s + '"]'), { left: b[0] - 11, top: b[1] - 9 }]);
  }
  moves.forEach(function (m) { m[0].animate(m[1], tableAnimMs.rotate); });
  v.felt.find(".tl-cards").animate({ opacity: 0.3 }, tableAnimMs.rotate);
  setTimeout(function () { v.felt.find(".tl-cards").css("opacity", 1); if (tv(t)) tableRedraw(t); animEnd(t); }, tableAnimMs.rotate);
}

// ---- hooks: state -------------------------------------------------------------

draw.Table = function (m, t) {
  var v = tv(t);
  if (!v) return;
  if (t.info.onBreak) v.el.find(".cb-endbreak input").prop("checked", false);
  // the hint to take a seat is the watcher's; seated players get no new one
  var seated = mySeat(t) > 0;
  if (seated && !v.seated) v.felt.find(".tmsg").text("");
  // a player who left his seat has no hand to describe
  if (!seated && v.seated) { t.handHelper = null; v.felt.find(".thelper").text(""); }
  v.seated = seated;
  preferredRotation(t);
  tableMark(t, "all");
};
draw.OpenTable = function (m, t) { var v = tv(t); if (v) { tableFelt(t); tableIconsPaint(t); } };
draw.TableImage = function (m, t) { if (tv(t)) tableFelt(t); };
draw.TableHeader = function (m, t) {
  var v = tv(t); if (!v) return;
  v.el.find(".thand").text(tr("TableMenuHeaderHand") + " #" + t.hand);
  replayBegin(t);
};
draw.TableMessage = function (m, t) { var v = tv(t); if (v) v.felt.find(".tmsg").text(str(m.Text)); };
draw.TableBanners = function (m, t) {
  var v = tv(t); if (!v) return;
  v.felt.find(".tbanner-l").text(str(m.Left));
  if (!v.bannerTimer) v.felt.find(".tbanner-m").text(str(m.Middle));
  v.middle = str(m.Middle);
  v.felt.find(".tbanner-r").text(str(m.Right));
};
draw.TableGame = function (m, t) {
  var v = tv(t); if (!v) return;
  v.felt.find(".tbanner-m").text(tr("TableMessageMixed"));
  if (v.bannerTimer) clearTimeout(v.bannerTimer);
  v.bannerTimer = setTimeout(function () { v.bannerTimer = null; v.felt.find(".tbanner-m").text(v.middle || ""); },
    tableAnimMs.mixedBanner);
  v.el.find(".cb-twice input").prop("disabled", !/pot|no/i.test(str(m.Limit)));
  drawChecks(t);
};
draw.LevelTimer = function (m, t) {
  var v = tv(t); if (!v) return;
  if (v.levelTimer) { clearInterval(v.levelTimer); v.levelTimer = null; }
  var lt = t.levelTimer, el = v.felt.find(".tlevel");
  if (!lt || lt.level === 0) { el.text(""); return; }
  var show = function () {
    var left = lt.pause ? lt.timer : lt.timer - (Date.now() - lt.at) / 1000;
    el.text(langFormat("GameLevelTimer", lt.level, levelClockText(Math.max(0, Math.round(left)))));
  };
  show();
  if (!lt.pause) v.levelTimer = setInterval(show, 1000);
};
draw.SpecialSeat = function (m, t) { tableMark(t, "seat", 0); };
draw.Reserve = function (m, t) { tableMark(t, "seat", toInt(m.Seat)); };
draw.RunItTwice = function (m, t) {
  if (!tv(t)) return;
  var list = str(m.Seats);
  for (var s = 1; s <= t.seats; s++) t.seat[s].twice = list.indexOf(String(s % 10)) >= 0;
  tableMark(t, "seat", 0);
};
draw.Straddle = function (m, t) { var v = tv(t); if (v) v.el.find(".cb-straddle input").prop("checked", isYes(m.Check)); };
draw.SitOut = function (m, t) { var v = tv(t); if (v) v.el.find(".cb-sithand, .cb-sitblind").toggleClass("hidden", !isYes(m.Show)); };
draw.EndBreak = function (m, t) { var v = tv(t); if (v) { v.el.find(".cb-endbreak").css("display", str(m.Caption) ? "block" : "none"); v.el.find(".cb-endbreak-t").text(str(m.Caption)); } };
draw.ICMChop = function (m, t) { var v = tv(t); if (v) { v.el.find(".cb-chop").css("display", str(m.Caption) ? "block" : "none"); v.el.find(".cb-chop-t").text(str(m.Caption)); } };

draw.Dealer = function (m, t) {
  var v = tv(t); if (!v) return;
  if (!tableShown(t)) { tableMark(t, "dealer"); return; }
  tablePaintNow(t);
  var el = v.felt.find(".tdealer");
  var op = dealerOpacity(t);
  if (op === 0 || el.css("display") === "none") { drawDealer(t); return; }
  var p = dealerPoint(t.seats, placeOf(t, t.dealer));
  animStart(t);
  el.attr("data-seat", t.dealer).animate({ left: p[0] - 11, top: p[1] - 9 }, tableAnimMs.dealer, function () { animEnd(t); });
};

// The seat to act glows (fading in and out every 750 ms) and shows the
// seconds left until its deadline.
draw.HotSeat = function (m, t) { tableMark(t, "seat", 0); tableMark(t, "hot"); };

function hotPaint(t) {
  var v = tv(t);
  if (v.glow) { clearInterval(v.glow); v.glow = null; }
  v.felt.find(".tplate.hot").removeClass("hot glow");
  var turn = t.turn;
  if (!(turn >= 1 && turn <= t.seats)) return;
  var step = function () {
    if (!tv(t) || !tableShown(t)) return;
    var el = v.felt.find('.tplate[data-seat="' + turn + '"]').addClass("hot");
    v.glowOn = !v.glowOn;
    el.toggleClass("glow", v.glowOn);
    var q = t.seat[turn];
    var left = q.deadline - Date.now();
    el.find(".tline").text(q.deadline && left > 0 ? tr("TableCaptionTime") + " " + Math.round(left / 1000) : seatStatus(t, turn));
  };
  step();
  v.glow = setInterval(step, tableAnimMs.glowStep);
}
draw.TimeLeft = function (m, t) {
  if (!tv(t)) return;
  var s = toInt(m.Seat);
  if (isMe(t, s) && isYes(m.Beep)) draw.beep();
  tableMark(t, "seat", s);
};
// Action1 for Time ms, then Action2, or the chips when Action2 is empty.
draw.ActionChips = function (m, t) {
  var v = tv(t); if (!v) return;
  var s = toInt(m.Seat);
  if (str(m.Action1)) replayNote(t, t.seat[s].player + ": " + str(m.Action1), s);
  if (v.captionTimers[s]) clearTimeout(v.captionTimers[s]);
  // without Action1 the chips show at once
  if (!t.seat[s].caption) t.seat[s].action = 0;
  tableMark(t, "seat", s);
  var after = str(m.Action2);
  v.captionTimers[s] = setTimeout(function () {
    delete v.captionTimers[s];
    if (!tv(t)) return;
    t.seat[s].caption = after;
    if (!after) t.seat[s].action = 0;
    tableMark(t, "seat", s);
  }, Math.max(0, toInt(m.Time)));
  if (str(m.Sound) && document.hasFocus()) soundPlay(str(m.Sound).toLowerCase());
};
draw.Bet = function (m, t) { var s = toInt(m.Seat); tableMark(t, "bet", s); tableMark(t, "seat", s); };
draw.Total = function (m, t) { tableMark(t, "total"); };
draw.PotRake = function (m, t) { tableMark(t, "pots"); };

// Every seat's bet moves to the pot in 300 ms; 25 ms later the pot is redrawn.
draw.BetCollection = function (m, t) {
  var v = tv(t); if (!v) return;
  replayNote(t, "", 0);
  if (!tableShown(t)) { tableMark(t, "bet", 0); tableMark(t, "pots"); tableMark(t, "seat", 0); return; }
  tablePaintNow(t);
  var p = toInt(m.Pot), pt = geoPots[p - 1];
  var bets = v.felt.find(".tl-bets .tstack");
  if (!bets.length) { drawPots(t); return; }
  animStart(t);
  soundPlay("pot");
  bets.animate({ left: pt[0] - 11, top: pt[1] - 9 }, tableAnimMs.collect);
  setTimeout(function () {
    setTimeout(function () {
      if (tv(t)) { v.felt.find(".tl-bets").empty(); drawPots(t); for (var s = 1; s <= t.seats; s++) drawSeat(t, s); }
      animEnd(t);
    }, tableAnimMs.collectRedraw);
  }, tableAnimMs.collect);
};

// The pot's chips split into the winners' amounts move to their bet places in
// 300 ms; the part left stays as the pot. Cards outside each Mask are shaded.
draw.PotAward = function (m, t) {
  var v = tv(t); if (!v) return;
  // (the winners' stacks grow by the award a moment later, in ActionChips
  // without a caption: the step shows them grown already)
  replayNote(t, "", 0, t.lastAward.seats);
  if (!tableShown(t)) { tableMark(t, "pots"); return; }
  tablePaintNow(t);
  var a = t.lastAward, from = geoPots[a.pot - 1], layer = v.felt.find(".tl-anim");
  animStart(t);
  soundPlay("pot");
  var moving = [];
  Object.keys(a.seats).forEach(function (k) {
    var s = +k;
    if (!(a.seats[k] > 0)) return;
    var to = betPt(t, s);
    var el = stackEl(a.seats[k], from[0], from[1], "taward").attr("data-seat", s).appendTo(layer);
    el.animate({ left: to[0] - 11, top: to[1] - 9 }, tableAnimMs.award);
    moving.push(el);
  });
  drawPots(t);
  shadeMasks(t, a);
  setTimeout(function () { if (tv(t)) drawPots(t); animEnd(t); }, tableAnimMs.award);
};

// A seat's hole cards outside its mask are shaded; a board card is shaded
// when no seat's mask uses it.
function shadeMasks(t, a) {
  var v = tv(t), used = [false, false, false, false, false], any = false;
  var shade = function (c) { if (c.length && !c.children(".tshade").length) c.append('<div class="tshade"></div>'); };
  Object.keys(a.masks).forEach(function (k) {
    var s = +k, mask = a.masks[k];
    any = true;
    for (var i = 0; i < mask.length; i++) {
      if (i < 5) { if (mask.charAt(i) === "1") used[i] = true; continue; }
      if (mask.charAt(i) === "0") shade(v.felt.find('.tl-cards .tcard[data-seat="' + s + '"][data-i="' + (i - 5) + '"]'));
    }
  });
  if (!any) return;
  for (var b = 0; b < 5; b++) {
    if (!used[b]) shade(v.felt.find('.tl-board .tcard[data-board="' + (a.board === 2 ? 2 : 1) + '"][data-i="' + b + '"]'));
  }
}

// ---- hooks: cards -------------------------------------------------------------

// Every dealt card starts face down at (327, 5); one round (a card to each
// dealt seat) moves in 250 ms, the next starts 100 ms later.
draw.Deal = function (m, t) {
  var v = tv(t); if (!v) return;
  v.selected = [];
  replayNote(t, "", 0);
  if (!tableShown(t)) { tableMark(t, "cards", 0); return; }
  tablePaintNow(t);
  v.felt.find(".tl-anim").empty();
  v.felt.find(".tl-cards").empty();
  v.cardKeys = {};
  v.felt.find(".tshade").remove();
  var seats = t.dealt || [];
  var fam = holeCardCount(t.game), rounds = fam >= 4 && fam <= 6 ? fam : 2;
  if (!seats.length) return;
  animStart(t);
  var layer = v.felt.find(".tl-anim");
  var round = function (r) {
    if (!tv(t)) { animEnd(t); return; }
    soundPlay("card");
    seats.forEach(function (s) {
      var count = sevenCard(t) ? 7 : Math.max(rounds, 2);
      var idx = sevenCard(t) && r === 1 ? 1 : r;
      var pt = holePt(t, s, idx, count);
      cardEl(53, geoDeckOrigin[0], geoDeckOrigin[1], "tdealt").appendTo(layer)
        .animate({ left: pt[0] - 23, top: pt[1] - 32 }, tableAnimMs.deal);
    });
    setTimeout(function () {
      if (r + 1 < rounds) setTimeout(function () { round(r + 1); }, tableAnimMs.dealGap);
      else { if (tv(t)) { layer.empty(); for (var s = 1; s <= t.seats; s++) drawSeatCards(t, s); } animEnd(t); }
    }, tableAnimMs.deal);
  };
  round(0);
};

function boardAnim(t, stage, indexes) {
  var v = tv(t); if (!v) return;
  if (!tableShown(t)) { replayNote(t, "", 0); tableMark(t, "board"); return; }
  tablePaintNow(t);
  var k = stage >= 2 ? 1 : 0, b = k ? t.board2 : t.board, layer = v.felt.find(".tl-anim");
  replayNote(t, "", 0);
  animStart(t);
  var i = 0;
  var next = function () {
    if (!tv(t) || i >= indexes.length) { if (tv(t)) { layer.empty(); drawBoard(t); } animEnd(t); return; }
    var at = indexes[i++];
    soundPlay("card");
    cardEl(b[at] || 53, geoDeckOrigin[0], geoDeckOrigin[1], "tdealt").appendTo(layer)
      .animate({ left: geoBoardX[at] - 23, top: geoBoardY[k] - 32 }, tableAnimMs.board, next);
  };
  next();
}
draw.PreFlop = function (m, t) { boardAnim(t, 1, [0]); };
draw.Flop = function (m, t) {
  var first = tv(t) && t.board[0] > 0 && isYes(m.Courchevel) && toInt(m.Stage) < 2;
  boardAnim(t, toInt(m.Stage), first ? [1, 2] : [0, 1, 2]);
};
draw.Turn = function (m, t) { boardAnim(t, toInt(m.Stage), [3]); };
draw.River = function (m, t) { boardAnim(t, toInt(m.Stage), [4]); };
draw.Street = function (m, t) { replayNote(t, "", 0); if (tableShown(t)) soundPlay("card"); tableMark(t, "cards", 0); };
draw.Cards = function (m, t) { tableMark(t, "cards", toInt(m.Seat)); };
draw.ECards = function (m, t) { var s = mySeat(t); if (s) tableMark(t, "cards", s); };
draw.FoldCards = function (m, t) {
  var v = tv(t), s = mySeat(t); if (!v) return;
  if (!t.handHelper) v.felt.find(".thelper").text("");
  if (s) tableMark(t, "cards", s);
};
draw.HandHelper = function (m, t) {
  var v = tv(t); if (!v) return;
  v.felt.find(".thelper").text(typeof pon === "function" && !pon("HandHelper") ? "" : handHelperText(t.handHelper));
};

// ---- what the window sees of a hand, for the replay viewer -------------------

// A hand seen from its start (TableHeader) gets one step per action, deal,
// street, collection and award; the last 50 hands are kept.
function replayBegin(t) {
  var v = tv(t); if (!v || !t.hand) return;
  var book = v.seen || (v.seen = { hands: [], steps: {} });
  if (!book.steps[t.hand]) {
    book.hands.push(t.hand);
    if (book.hands.length > 50) delete book.steps[book.hands.shift()];
  }
  book.steps[t.hand] = [];
  replayNote(t, "", 0);
}

function replayNote(t, label, seat, awarded) {
  var v = tv(t); if (!v || !v.seen || !v.seen.steps[t.hand]) return;
  var seats = [null];
  for (var s = 1; s <= 10; s++) {
    var q = t.seat[s], won = awarded && awarded[s] > 0 ? awarded[s] : 0;
    seats.push(s <= t.seats && q.player ? { chips: q.chips + won, bet: q.bet, caption: q.caption, cards: seatCards(t, s).slice() } : null);
  }
  v.seen.steps[t.hand].push(replayStep(label, seat, t.board.slice(), t.board2.slice(), t.pot.slice(1, 10), seats));
}

// ---- chat ---------------------------------------------------------------------

// The server names the dealer and the system by their language texts in this
// client's language; no account may carry those names, so a line under one
// of them is the server's own (its text may hold markup).
function chatByDealer(c) { return c.player === tr("ReservedDealer"); }
function chatByServer(c) { return chatByDealer(c) || c.player === tr("ReservedSystem"); }

// One chat line: the title in brackets, the player, ":  " and the text in the
// colour sent; with a time stamp (the line's arrival) when asked.
function chatLineHtml(t, c, stamp) {
  if (c.player === "") return '<div class="tchat-line">&nbsp;</div>';
  var markup = chatByServer(c);
  var who = c.player;
  var text = markup ? c.text : esc(c.text);
  if (c.chips && typeof decimalMark === "function" && decimalMark() !== ".") text = text.split(".").join(decimalMark());
  var color = /^#?[0-9A-Fa-f]{3,8}$/.test(c.color) ? c.color : "";
  var title = c.title ? "[" + esc(c.title) + "] " : "";
  var time = stamp && c.at ? '<span class="tchat-time">[' + esc(chatTimeStamp(new Date(c.at))) + "]</span> " : "";
  return '<div class="tchat-line">' + time + title + '<span class="tchat-who">' + esc(who) + '</span>:&nbsp; <span' +
    (color ? ' style="color: ' + color + '"' : "") + '>' + text + "</span></div>";
}

function chatDropped(c) {
  return typeof pon === "function" && pon("MuteDealer") && (c.player === "" || chatByDealer(c));
}

// The line as shown: null when dropped (muted dealer, or a blocked player
// without the asterisk echo), "*" for a blocked player's text.
function chatShown(c) {
  if (!c || chatDropped(c)) return null;
  if (c.player !== "" && typeof chatBlocked === "function" && chatBlocked(c.player)) {
    if (!pon("ChatBlockAsterisk")) return null;
    return { player: c.player, title: c.title, text: "*", color: c.color, chips: false, at: c.at };
  }
  return c;
}

// Time stamps show on the chat of the info window (desktop) or the info
// tab (mobile) while TableChatTime is on; the felt's chat has none.
function chatStamped() { return typeof pon === "function" && pon("TableChatTime"); }

draw.Chat = function (m, t) {
  var v = tv(t); if (!v) return;
  var c = t.chat[t.chat.length - 1];
  if (!chatShown(c)) return;
  var fresh = v.chatNew || (v.chatNew = []);
  fresh.push(c);
  // no frames come while the browser tab is in the background: keep the last 100
  if (fresh.length > 200) fresh.splice(0, fresh.length - 100);
  tableMark(t, "chat");
};

function chatBoxes(t) {
  var v = tv(t), boxes = [[v.felt.find(".tchat-lines"), false]];
  if (v.info && v.info.win && wins.indexOf(v.info.win) >= 0) boxes.push([v.info.el.find(".tinfo-chat"), chatStamped()]);
  if (v.infoHost && v.infoName === "chat") boxes.push([v.infoHost, chatStamped()]);
  return boxes;
}

function chatFill(box, html, replace) {
  if (!box.length) return;
  if (replace) box.html(html); else box.append(html);
  var rows = box.children();
  if (rows.length > 100) rows.slice(0, rows.length - 100).remove();
  box.scrollTop(box[0].scrollHeight);
}

// The lines that came since the last frame.
function chatFlush(t) {
  var v = tv(t), lines = v.chatNew || [];
  v.chatNew = [];
  if (lines.length > 100) lines = lines.slice(lines.length - 100);
  chatBoxes(t).forEach(function (b) {
    chatFill(b[0], lines.map(function (c) { return chatLineHtml(t, chatShown(c) || c, b[1]); }).join(""), false);
  });
}

// Every kept line, as when the table is shown again.
function chatRebuild(t) {
  var v = tv(t);
  v.chatNew = [];
  chatBoxes(t).forEach(function (b) {
    var html = [];
    t.chat.forEach(function (c) { var x = chatShown(c); if (x) html.push(chatLineHtml(t, x, b[1])); });
    chatFill(b[0], html.join(""), true);
  });
}

// The chat line's send button; in mobile mode it opens the one-line chat dialog.
function chatSend(t) {
  var v = tv(t), input = v.felt.find(".tchat-entry");
  if (shell.mobile) { mobileChatDialog(tableParent(t), function (text) { chatSendText(t, text); }); return; }
  if (chatSendText(t, String(input.val() || "").trim())) input.val("");
}

function chatSendText(t, text) {
  if (!text) return false;
  if (!client.loggedIn) { messageBox(tr("MessageChatLogin"), tr("DialogMessage"), tableParent(t)); return false; }
  if (t.chatSuspended) { messageBox(tr("InfoSuspendChat"), tr("DialogMessage"), tableParent(t)); return false; }
  req.Chat(t.id, t.type, text);
  return true;
}

draw.PlayerStats = function (m, t) { statsShow(t, m); };
draw.ObserverStats = function (m, t) { if (!mySeat(t)) statsShow(t, m); };
function statsShow(t, m) {
  var v = tv(t); if (!v) return;
  var html = arr(m.Line).map(function (l) { return '<div class="tinfo-line">' + esc(l) + "</div>"; }).join("");
  v.felt.find(".tstats").html(html);
  if (v.info) v.info.el.find(".tinfo-stats").html(html);
  if (v.infoHost && v.infoName === "stats") v.infoHost.html(html);
}
