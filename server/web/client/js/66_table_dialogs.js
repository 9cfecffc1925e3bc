// The table window's own dialogs: the information window with the hand
// history (a slider picks the hand; at its end it follows the latest), the
// replay viewer with the rake and the rabbit-hunt box, the rotate dialog,
// and the tournament dialogs (chop proposal, dealer's choice, add-on) with
// the buy-in invitation, whose countdown declines by itself at 0.

// A modal one is a question the player must answer first: it shades the
// table, so no tap on the felt, the chat box or a button beside it can put
// anything over it (a reserved seat would lapse unseen behind it).
function tableDialog(t, cls, title, w, h, modal) {
  var el = $("#templates ." + cls).first().clone().data("clone", true).attr("data-table", t.key);
  var win = winOpen(el, { title: title, parent: tableParent(t), w: w, h: h, resize: false, modal: !!modal });
  // Enter in an amount field answers as OK does (the window core calls it)
  var ok = el.find(".dlg-foot .btn-ok").first();
  if (ok.length) win.onEnter = function () { ok.trigger("click"); };
  return { el: el, win: win, body: el.find(".dlg-body") };
}

// ---- information window: history --------------------------------------------

function historyHtml(t, at) {
  var hand = t.historyHands[at];
  if (hand === undefined) return "";
  return "<pre class=\"thist\">" + esc("#" + hand + "\n" + t.history[hand].join("\n")) + "</pre>";
}

function historyPaint(t, body) {
  var v = tv(t), n = t.historyHands.length;
  var slider = body.find(".thist-slider");
  var follow = v.historyAt < 0 || v.historyAt >= n - 2;
  if (follow) v.historyAt = n - 1;
  slider.attr({ min: 0, max: Math.max(0, n - 1) }).val(v.historyAt);
  body.find(".thist-host").html(historyHtml(t, v.historyAt));
}

function historyMarkup() {
  return '<div class="thist-nav"><button type="button" data-go="first">|&lt;</button><button type="button" data-go="prev">&lt;</button>' +
    '<input type="range" class="thist-slider" min="0" max="0" value="0"><button type="button" data-go="next">&gt;</button>' +
    '<button type="button" data-go="last">&gt;|</button></div><div class="thist-host"></div>';
}

function historyBind(t, body) {
  var v = tv(t);
  body.find("[data-go]").on("click", function () {
    var n = t.historyHands.length, go = $(this).attr("data-go");
    v.historyAt = go === "first" ? 0 : go === "prev" ? Math.max(0, v.historyAt - 1)
                : go === "next" ? Math.min(n - 1, v.historyAt + 1) : n - 1;
    body.find(".thist-slider").val(v.historyAt);
    body.find(".thist-host").html(historyHtml(t, v.historyAt));
  });
  body.on("input", ".thist-slider", function () {
    v.historyAt = +$(this).val();
    body.find(".thist-host").html(historyHtml(t, v.historyAt));
  });
}

// The information window: tabs for the table's information, its chat (with
// time stamps while TableChatTime is on), the statistics and the history.
var infoTabs = [["general", "InfoGeneral"], ["chat", "InfoChat"], ["stats", "InfoStats"], ["history", "InfoHistory"]];

function tableInfoOpen(t) {
  var v = tv(t);
  if (v.info && v.info.win && wins.indexOf(v.info.win) >= 0) { winFocus(v.info.win); return; }
  var d = tableDialog(t, "tableinfo", t.id + " - " + tr("InfoTitle"), 520, 420);
  var body = d.el.find(".dlg-body").addClass("tinfo");
  body.html('<div class="tinfo-tabs">' + infoTabs.map(function (x) {
    return '<span data-info="' + x[0] + '">' + esc(tr(x[1])) + "</span>";
  }).join("") + "</div>" +
    '<div class="tinfo-page" data-page="general"><div class="tinfo-text"></div></div>' +
    '<div class="tinfo-page" data-page="chat"><div class="tinfo-chat"></div></div>' +
    '<div class="tinfo-page" data-page="stats"><div class="tinfo-stats"></div></div>' +
    '<div class="tinfo-page" data-page="history">' + historyMarkup() + "</div>");
  historyBind(t, body.find('[data-page="history"]'));
  body.find(".tinfo-tabs [data-info]").on("click", function () { infoTab(t, $(this).attr("data-info")); });
  v.info = d;
  v.historyAt = -1;
  infoPaint(t);
  chatRebuild(t);
  infoTab(t, v.infoTab || "chat");
}

function infoTab(t, name) {
  var v = tv(t);
  if (!v || !v.info) return;
  v.infoTab = name;
  v.info.el.find(".tinfo-tabs [data-info]").removeClass("active").filter('[data-info="' + name + '"]').addClass("active");
  v.info.el.find(".tinfo-page").removeClass("active").filter('[data-page="' + name + '"]').addClass("active");
}

function infoPaint(t) {
  var v = tv(t);
  if (!v || !v.info) return;
  var info = t.data.TableInfo;
  v.info.el.find(".tinfo-text").html(info ? arr(info.Line).map(function (l) { return '<div class="tinfo-line">' + esc(l) + "</div>"; }).join("") : "");
  v.info.el.find(".tinfo-stats").html(v.felt.find(".tstats").html());
  historyPaint(t, v.info.el.find('[data-page="history"]'));
}

draw.History = function (m, t) {
  var v = tv(t);
  if (v && v.info) historyPaint(t, v.info.el.find('[data-page="history"]'));
  if (v && v.infoHost && v.infoName === "history") historyPaint(t, v.infoHost);
};
draw.TableInfo = (function (lobbyHook) {
  return function (m, t) {
    if (!t) { lobbyHook(m, t); return; }
    infoPaint(t);
    var v = tv(t);
    if (v && v.infoHost && v.infoName === "general") tableInfoShow(t, "general", v.infoHost);
  };
})(draw.TableInfo);

// Mobile mode's info tabs below the table (chat, information, statistics,
// history); host is the tab page, shared by the open tables.
function tableInfoShow(t, name, host) {
  var v = tv(t);
  if (!v) return;
  for (var k in client.tables) { var o = tv(client.tables[k]); if (o) o.infoHost = null; }
  host = $(host);
  host.off("click input").empty();
  v.infoHost = host;
  v.infoName = name;
  if (name === "history") {
    host.html(historyMarkup());
    historyBind(t, host);
    v.historyAt = -1;
    historyPaint(t, host);
  } else if (name === "chat") chatRebuild(t);
  else if (name === "stats") host.html(v.felt.find(".tstats").html());
  else { var info = t.data.TableInfo; host.html(info ? arr(info.Line).map(function (l) { return '<div class="tinfo-line">' + esc(l) + "</div>"; }).join("") : ""); }
}

// ---- replay viewer ------------------------------------------------------------

function replayRecord(r) {
  if (typeof r === "string") { try { return JSON.parse(r); } catch (e) { return null; } }
  return r && typeof r === "object" ? r : null;
}

// The viewer: previous and next hand; the slider steps through the chosen
// hand action by action (63_replay_steps.js) and rests at its end.
function replayPaint(t, d) {
  var v = tv(t), rec = replayRecord(t.replays[d.at]);
  var host = d.el.find(".trep-felt").empty();
  d.el.find(".trep-prev").prop("disabled", d.at <= 0);
  d.el.find(".trep-next").prop("disabled", d.at >= t.replays.length - 1);
  if (!rec) { d.el.find(".trep-head, .trep-step").text(""); return; }
  var rabbit = d.el.find(".trep-rabbit input").prop("checked") && isYes(params.rabbitHunt);
  var seen = v.seen && v.seen.steps[str(rec.Hand)];
  var steps = replaySteps(rec, seen, rabbit, (t.replayEnds || [])[d.at]);
  if (d.step < 0 || d.step >= steps.length) d.step = steps.length - 1;
  d.el.find(".trep-slider").attr({ min: 0, max: steps.length - 1 }).val(d.step);
  var step = steps[d.step];
  d.el.find(".trep-head").text("#" + str(rec.Hand) + "  " + str(rec.Game) + "   " + tr("ReplayRake") + " " + money(num(rec.Rake)) +
    "   " + tr("ReplayTotal") + " " + money(num(rec.Total)));
  d.el.find(".trep-step").text((d.step + 1) + "/" + steps.length + (step.label ? "   " + step.label : ""));
  [step.board, step.board2].forEach(function (b, k) {
    for (var i = 0; i < 5; i++) {
      if (!(b[i] > 0)) continue;
      var c = cardEl(b[i], geoBoardX[i], geoBoardY[k]).attr({ "data-board": k + 1, "data-i": i }).appendTo(host);
      if (k === 0 && step.end && Array.isArray(rec.Rabbit) && rec.Rabbit[i] === true) {
        c.addClass("rabbit").append($('<div class="trabbit"></div>').css("background-image", "url(\"" + imageUrl("Rabbit") + "\")"));
      }
    }
  });
  for (var p = 0; p < 9; p++) {
    if (step.pots[p] > 0) stackEl(step.pots[p], geoPots[p][0], geoPots[p][1], "tpot").attr("data-pot", p + 1).appendTo(host);
  }
  var n = t.seats || 10, names = arr(rec.Name);
  for (var s = 1; s <= n; s++) {
    var q = step.seats[s];
    if (!q || !str(names[s - 1])) continue;
    var place = seatPlace(s, v.rotation, n), pt = platePoint(n, place), bt = betPoint(n, place);
    $('<div class="trep-seat"></div>').attr("data-seat", s).toggleClass("acting", step.seat === s)
      .css({ left: (pt[0] - 65) + "px", top: (pt[1] - 19) + "px" })
      .append($("<div></div>").text(str(names[s - 1]) + "  " + money(q.chips)))
      .append($("<div></div>").text(q.caption)).appendTo(host);
    if (q.bet > 0) stackEl(q.bet, bt[0], bt[1], "tbet").attr("data-seat", s).appendTo(host);
    var count = Math.min(7, q.cards.length), off = geoHole[count] || geoHole[2];
    for (var i2 = 0; i2 < count; i2++) {
      if (!(q.cards[i2] > 0)) continue;
      var o = off[Math.min(i2, off.length - 1)];
      cardEl(q.cards[i2], pt[0] - o[0] + 23, pt[1] - o[1] + 32).attr({ "data-seat": s, "data-i": i2 }).appendTo(host);
    }
  }
}

function tableReplayOpen(t) {
  var v = tv(t);
  if (v.replay && wins.indexOf(v.replay.win) >= 0) { winFocus(v.replay.win); return; }
  var d = tableDialog(t, "tablereplay", t.id + " - " + tr("ReplayTitle"), 706, 600);
  d.at = Math.max(0, t.replays.length - 1);
  d.step = -1;
  var body = d.el.find(".dlg-body").addClass("trep");
  body.html('<div class="trep-head"></div><div class="trep-felt"></div><div class="trep-nav">' +
    '<button type="button" class="trep-prev">' + esc(tr("TableButtonPrev")) + "</button>" +
    '<input type="range" class="trep-slider" min="0" max="0" value="0">' +
    '<button type="button" class="trep-next">' + esc(tr("TableButtonNext")) + "</button>" +
    '<span class="trep-step"></span>' +
    (isYes(params.rabbitHunt) ? '<label class="tcb trep-rabbit"><input type="checkbox"><span>' + esc(tr("ReplayRabbit")) + "</span></label>" : "") +
    "</div>");
  body.find(".trep-felt").css("background-image", t.info.graphic ? "url(\"Image?Name=" + encodeURIComponent(t.info.graphic) + "\")" : "none");
  body.on("input", ".trep-slider", function () { d.step = +$(this).val(); replayPaint(t, d); });
  body.on("click", ".trep-prev", function () { if (d.at > 0) { d.at--; d.step = -1; replayPaint(t, d); } });
  body.on("click", ".trep-next", function () { if (d.at < t.replays.length - 1) { d.at++; d.step = -1; replayPaint(t, d); } });
  body.on("change", ".trep-rabbit input", function () { replayPaint(t, d); });
  v.replay = d;
  replayPaint(t, d);
}

draw.Replay = function (m, t) { var v = tv(t); if (v && v.replay && wins.indexOf(v.replay.win) >= 0) replayPaint(t, v.replay); };

// ---- rotate dialog ------------------------------------------------------------

// Moves the player's seat (or seat 1 when not seated) to a chosen place and
// stores the place for this table size when the player sits.
function tableRotateDialog(t) {
  var d = tableDialog(t, "rotateseats", tr("TableMenuRotate"), 300, 200);
  var v = tv(t), s = mySeat(t) || 1, sel = $('<select class="trot"></select>');
  for (var p = 1; p <= t.seats; p++) $("<option></option>").val(p).text(tr("MouseOverSeat") + " " + p).appendTo(sel);
  sel.val(seatPlace(s, v.rotation, t.seats));
  d.body.empty().append(sel);
  d.el.find(".btn-ok").on("click", function () {
    var place = +sel.val();
    winClose(d.win);
    tableRotate(t, ((place - s) % t.seats + t.seats) % t.seats, true);
    if (mySeat(t) && typeof pset_change === "function") {
      var list = String(pget("SeatPosition") || "").split(",");
      while (list.length < 9) list.push("0");
      list[t.seats - 2] = String(place);
      pset_change({ SeatPosition: list.join(",") });   // sent to the server while logged in
    }
  });
}

// ---- tournament dialogs -------------------------------------------------------

// The buy-in invitation: a countdown refreshed each second that declines by
// itself (RSVP with BuyIn 0) at 0.
draw.Invite = function (m, t) {
  var v = tv(t); if (!v) return;
  if (v.invite && wins.indexOf(v.invite.win) >= 0) winClose(v.invite.win, true);
  if (v.inviteTimer) { clearInterval(v.inviteTimer); v.inviteTimer = null; }
  var d = tableDialog(t, "buyinringchips", tr("BuyInTitle"), 420, 330, true);
  v.invite = d;
  var left = toInt(m.Timer), done = false;
  var primary = isYes(m.Primary);
  var fmt = function (x) { return typeof currencyMask === "function" ? currencyMask(money(x), primary) : money(x); };
  d.body.html('<p class="inv-msg"></p><p class="inv-count"></p><p class="inv-bal"></p>' +
    (isYes(m.Rathole) ? '<p class="inv-rathole"></p>' : "") +
    '<p><label class="tcb"><input type="radio" name="inv" value="min"><span class="inv-min"></span></label></p>' +
    '<p><label class="tcb"><input type="radio" name="inv" value="max"><span class="inv-max"></span></label></p>' +
    '<p><label class="tcb"><input type="radio" name="inv" value="other" checked><span class="inv-other"></span></label> <input class="inv-amount" type="text"></p>' +
    '<p><label class="tcb"><input type="checkbox" class="inv-auto"><span class="inv-autot"></span></label></p>');
  d.body.find(".inv-msg").text(langFormat("BuyInMessage", left, t.id));
  d.body.find(".inv-bal").text(langFormat("BuyInBalance", fmt(num(m.Balance))));
  d.body.find(".inv-rathole").text(tr("BuyInRathole"));
  d.body.find(".inv-min").text(tr("BuyInMin") + " " + fmt(num(m.MinBuyIn)));
  d.body.find(".inv-max").text(tr("BuyInMax") + " " + fmt(num(m.MaxBuyIn)));
  d.body.find(".inv-other").text(tr("BuyInOther"));
  d.body.find(".inv-amount").val(money(num(m.DefBuyIn)));
  d.body.find(".inv-autot").text(tr("BuyInAuto"));
  var answer = function (buyIn) {
    if (done) return;
    done = true;
    if (v.inviteTimer) { clearInterval(v.inviteTimer); v.inviteTimer = null; }
    req.RSVP(t.id, buyIn, d.body.find(".inv-auto").prop("checked"));
    if (wins.indexOf(d.win) >= 0) winClose(d.win, true);
  };
  var tick = function () {
    d.body.find(".inv-count").text(tr("BuyInSeconds") + " " + left);
    if (left <= 0) { answer(0); return; }
    left--;
  };
  tick();
  v.inviteTimer = setInterval(tick, 1000);
  d.win.onClose = function () { answer(0); };
  d.el.find(".btn-cancel").on("click", function () { answer(0); });
  d.el.find(".btn-ok").on("click", function () {
    var kind = d.body.find("input[name=inv]:checked").val();
    var amount = kind === "min" ? num(m.MinBuyIn) : kind === "max" ? num(m.MaxBuyIn)
               : (typeof parseNumber === "function" ? parseNumber(d.body.find(".inv-amount").val()) : num(d.body.find(".inv-amount").val()));
    if (!isFinite(amount) || amount <= 0) amount = num(m.DefBuyIn);
    // An amount outside the table's range is not cut silently: the field
    // shows the amount that would be taken, and a second OK takes it.
    var lo = num(m.MinBuyIn), hi = num(m.MaxBuyIn);
    var kept = hi > 0 ? Math.min(Math.max(amount, lo), hi) : amount;
    if (kind === "other" && kept !== amount) { d.body.find(".inv-amount").val(money(kept)).trigger("focus"); return; }
    answer(amount);
  });
};

// The chop proposal: place, payout, player, stack, chop; the player's row bold.
draw.ICMChopCalc = function (m, t) {
  var v = tv(t); if (!v) return;
  if (!isYes(m.Show)) { if (v.chop && wins.indexOf(v.chop.win) >= 0) winClose(v.chop.win, true); return; }
  var d = tableDialog(t, "tourneychop", tr("ChopCaption"), 480, 360);
  v.chop = d;
  var pay = arr(m.Payouts), pl = arr(m.Players), st = arr(m.Stacks), ch = arr(m.Chops);
  var rows = ["<table class=\"tchoptable\"><tr><th>" + esc(tr("ChopPlace")) + "</th><th>" + esc(tr("ChopPayout")) + "</th><th>" + esc(tr("ChopPlayer")) +
    "</th><th>" + esc(tr("ChopStack")) + "</th><th>" + esc(tr("ChopChop")) + "</th></tr>"];
  for (var i = 0; i < pl.length; i++) {
    rows.push("<tr" + (str(pl[i]) === client.player.name ? " class=\"bold\"" : "") + "><td>" + (i + 1) + "</td><td>" +
      esc(money(num(pay[i]))) + "</td><td>" + esc(pl[i]) + "</td><td>" + esc(money(num(st[i]))) + "</td><td>" + esc(money(num(ch[i]))) + "</td></tr>");
  }
  d.body.html(rows.join("") + "</table>");
  d.el.find(".btn-ok").on("click", function () { req.ICMChopSelect(t.id, "Yes"); winClose(d.win, true); });
  d.el.find(".btn-cancel").on("click", function () { req.ICMChopSelect(t.id, "No"); winClose(d.win, true); });
};

// Dealer's choice: one of the games.
draw.MixedChoice = function (m, t) {
  var v = tv(t); if (!v) return;
  var d = tableDialog(t, "mixedchoice", tr("GameMixedChoice"), 320, 200);
  var sel = $('<select class="tmix"></select>');
  arr(m.Games).forEach(function (g, i) { $("<option></option>").val(i).text(str(g)).appendTo(sel); });
  sel.val(String(toInt(m.Select)));
  d.body.empty().append(sel);
  d.el.find(".btn-ok").on("click", function () { req.MixedChoice(t.id, t.type, sel.val()); winClose(d.win, true); });
};

// The add-on offer.
draw.MessageAddon = function (m, t) {
  var v = tv(t); if (!v) return;
  var d = tableDialog(t, "addon", str(m.Title) || tr("DialogMessage"), 360, 180);
  d.body.html("<p></p>").find("p").text(str(m.Text));
  d.el.find(".btn-ok").on("click", function () { req.AddChips(t.id, t.type); winClose(d.win, true); });
  d.el.find(".btn-cancel").on("click", function () { winClose(d.win, true); });
};

// Adding chips at a ring table: the minimum or maximum buy-in, or an amount
// to add, with automatic rebuys. The server tops the stack up (Min, Max) or
// adds the amount, rounded to the table's smallest chip, between hands.
function tableAddChipsDialog(t) {
  var v = tv(t);
  if (v.addChips && wins.indexOf(v.addChips.win) >= 0) { winFocus(v.addChips.win); return; }
  var d = tableDialog(t, "addringchips", tr("ChipsTitle"), 360, 230, true);
  v.addChips = d;
  var row = ringRowOf(t), primary = row ? row.Primary : (t.info.primary ? "Yes" : "No");
  var amount = function (x) { return " " + currencyMask(money(x), primary); };
  d.body.html('<p><label class="tcb"><input type="radio" name="ac" value="Min" checked><span class="ac-min"></span></label></p>' +
    '<p><label class="tcb"><input type="radio" name="ac" value="Max"><span class="ac-max"></span></label></p>' +
    '<p><label class="tcb"><input type="radio" name="ac" value="Other"><span class="ac-other"></span></label> <input class="ac-amount" type="text"></p>' +
    '<p><label class="tcb"><input type="checkbox" class="ac-auto"><span class="ac-autot"></span></label></p>');
  d.body.find(".ac-min").text(tr("ChipsMin") + (row ? amount(row.BuyinMin) : ""));
  d.body.find(".ac-max").text(tr("ChipsMax") + (row ? amount(row.BuyinMax) : ""));
  d.body.find(".ac-other").text(tr("ChipsOther"));
  d.body.find(".ac-autot").text(tr("ChipsAuto"));
  d.body.on("focus input", ".ac-amount", function () { d.body.find('input[value="Other"]').prop("checked", true); });
  d.el.find(".btn-cancel").on("click", function () { winClose(d.win, true); });
  d.el.find(".btn-ok").on("click", function () {
    var kind = d.body.find("input[name=ac]:checked").val(), auto = d.body.find(".ac-auto").prop("checked");
    // A stack at or above the table's maximum takes nothing more, whichever
    // choice: the server would keep the request and add nothing, silently.
    var me = mySeat(t);
    if (row && me && t.seat[me].chips >= num(row.BuyinMax)) {
      messageBox(tr("ChipsInvalid") + "<br>" + tr("ChipsMax") + amount(row.BuyinMax), tr("ChipsTitle"), d.win);
      return;
    }
    if (kind === "Other") {
      var n = parseNumber(d.body.find(".ac-amount").val());
      if (!(n > 0)) { messageBox(tr("ChipsInvalid"), tr("ChipsTitle"), d.win); return; }
      req.AddChips(t.id, t.type, String(n), auto);
    } else req.AddChips(t.id, t.type, kind, auto);
    winClose(d.win, true);
  });
  return d;
}

// A rebuy at a tournament table: the fee is taken from the account; the
// tournament answers whether a rebuy or an add-on is possible now.
function tableRebuyDialog(t) {
  var fee = currencyMask(money(t.info.rebuyFee), t.info.primary ? "Yes" : "No");
  confirmBox(langFormat("ChipsRebuy", fee), tr("ChipsTitle"), tableParent(t), function () { req.AddChips(t.id, t.type); });
}

draw.Rules6Holdem = function (m, t) {
  if (!tv(t) || (typeof pon === "function" && !pon("Rules6Holdem"))) return;
  var d = tableDialog(t, "tablerules6holdem", tr("H6Caption"), 420, 300);
  d.body.html([1, 2, 3, 4, 5].map(function (i) { return "<p>" + trHtml("H6Rule" + i) + "</p>"; }).join(""));
  d.el.find(".btn-ok").on("click", function () { winClose(d.win, true); });
};
