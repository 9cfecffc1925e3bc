// The table window's betting controls: the four command buttons, the raise
// box with its slider and number field, the quick-bet buttons, the time-bank
// button, the pre-action boxes and the check boxes; and the events of the
// whole window (icons, seats, cards, chat).

var buttonCaptions = { Fold: "TableButtonFold", Check: "TableButtonCheck", Bring: "TableButtonBring",
  Call: "TableButtonCall", Bet: "TableButtonBet", Raise: "TableButtonRaise", Wait: "TableButtonWait",
  Ready: "TableButtonReady", Start: "TableButtonStart", Muck: "TableButtonMuck", Show: "TableButtonShow",
  Leave: "TableButtonLeave", Rebuy: "TableButtonRebuy", "Double Rebuy": "TableButtonDoubleRebuy",
  Sitout: "TableButtonSitout", "Add Chips": "TableButtonAddChips", Once: "TableButtonOnce", Twice: "TableButtonTwice" };

// The caption of button k (1..4) for a Buttons message, "" when hidden.
function buttonCaption(m, k, raiseTo) {
  var word = str(m["Button" + k]);
  if (word === "" || word === "Off" || !buttonCaptions[word]) return "";
  var amount = "";
  if (word === "Bring") amount = money(num(m.BringIn));
  else if (word === "Call") amount = money(num(m.Call));
  else if (word === "Bet" || word === "Raise") amount = money(k === 4 ? num(m.MaxRaise) : raiseTo);
  return langFormat(buttonCaptions[word], amount);
}

var tableFrontQueue = [];
// Tables that need the player come forward one at a time.
function tableFrontNext() {
  var t = tableFrontQueue[0];
  if (!t) return;
  if (!tv(t) || !t.buttons) { tableFrontQueue.shift(); tableFrontNext(); return; }
  draw.tableFront(t);
}

function buttonsHide(t) {
  var v = tv(t); if (!v) return;
  v.el.find(".tbtn, .ttime").css("display", "none");
  v.el.find(".traise, .tquick").css("display", "none");
  v.shown = null;
  var at = tableFrontQueue.indexOf(t);
  if (at >= 0) { tableFrontQueue.splice(at, 1); if (at === 0) tableFrontNext(); }
}

function quickChoices(m) {
  var pre = isYes(m.Preflop);
  var list = pre ? psetPreFlop : psetPostFlop, defs = pre ? psetPreFlopDefault : psetPostFlopDefault, out = [];
  for (var k = 1; k <= 4; k++) {
    var key = (pre ? "PreFlopButton" : "PostFlopButton") + k;
    var val = typeof pget === "function" ? String(pget(key) || "") : "";
    out.push(list.indexOf(val) >= 0 ? val : list[defs[k - 1]]);
  }
  return out;
}

function quickCaption(choice) {
  if (choice === "Min") return tr("TableButtonMin");
  if (choice === "Max") return tr("TableButtonMax");
  if (choice === "Pot") return tr("TableButtonPot");
  var bb = /^(.*)bb$/.exec(choice);
  if (bb) return langFormat("TableButtonBBx", bb[1]);
  return choice;
}

// A Buttons while the last one still shows (no Clear came between, nothing
// was pressed) with the same buttons and the same amount to call is the same
// turn offered again: the turn clock's warning resends it with the time bank,
// a reconnect resends it. Every turn starts with a Clear.
function sameTurn(shown, m) {
  if (!shown) return false;
  for (var k = 1; k <= 4; k++) if (str(shown["Button" + k]) !== str(m["Button" + k])) return false;
  return num(shown.Call) === num(m.Call);
}

draw.Buttons = function (m, t) {
  var v = tv(t); if (!v) return;
  // the amount the player chose in this turn stays while it is legal (taken
  // into the new bounds otherwise): a press in the turn's last seconds must
  // bet what the button names, not the minimum
  var kept = sameTurn(v.shown, m) && raiseBoxShown(v.shown) ? v.raiseTo : null;
  var typing = kept !== null && v.el.find(".traise-num").is(":focus");
  var foldAny = v.el.find(".cb-foldany input").prop("checked");
  var auto = autoAnswer(m, typeof pon === "function" && pon("AutoMuck"), foldAny, v.pre);
  buttonsHide(t);
  if (auto) {
    v.pre = "";
    v.el.find(".tpre input").prop("checked", false);
    req.Button(t.id, t.type, auto, auto === "Fold" ? showMask("fold", holeCount(t, mySeat(t)), v.selected, sevenCard(t)) : "");
    return;
  }
  v.shown = m;
  v.el.find(".tpre").css("display", "none");
  var box = raiseBoxShown(m);
  v.raiseTo = box && kept !== null ? raiseAmount(kept, m.MinRaise, m.MaxRaise, m.Multiple) : num(m.MinRaise);
  for (var k = 1; k <= 4; k++) {
    var cap = buttonCaption(m, k, v.raiseTo);
    v.el.find('.tbtn[data-b="' + k + '"]').text(cap).attr("data-word", str(m["Button" + k]))
      .css("display", cap ? "block" : "none");
  }
  if (box) {
    var step = num(m.IncRaise) > 0 ? num(m.IncRaise) : (num(m.Multiple) > 0 ? num(m.Multiple) : 1);
    v.el.find(".traise").css("display", "block");
    v.el.find(".traise-slider").attr({ min: num(m.MinRaise), max: num(m.MaxRaise), step: step }).val(v.raiseTo);
    if (!typing) v.el.find(".traise-num").val(String(v.raiseTo));
    if (num(m.BB) > 0) {
      var q = v.el.find(".tquick").empty().css("display", "block");
      var vals = { minRaise: num(m.MinRaise), maxRaise: num(m.MaxRaise), bb: num(m.BB), pot: num(m.Pot),
                   call: num(m.Call), bet: num(m.Bet), minChip: t.info.minChip };
      quickChoices(m).forEach(function (c) {
        var amount = quickBetValue(c, vals);
        $('<button type="button" class="tqb"></button>').text(quickCaption(c)).attr("data-amount", amount)
          .prop("disabled", amount < vals.minRaise).appendTo(q);
      });
    }
  }
  if (toInt(m.TimeBank) > 0) v.el.find(".ttime").text(langFormat("TableButtonTime", toInt(m.TimeBank))).css("display", "block");
  var any = str(m.Button1) || str(m.Button2) || str(m.Button3);
  var b2 = str(m.Button2);
  if (any && b2 !== "Ready" && b2 !== "Start") {
    draw.beep();
    if (typeof pon === "function" && pon("BringToFront") && tableFrontQueue.indexOf(t) < 0) {
      tableFrontQueue.push(t);
      if (tableFrontQueue.length === 1) tableFrontNext();
    }
  }
};

draw.Clear = function (m, t) { buttonsHide(t); };

// The raise box: a typed amount goes to the nearest multiple of Multiple
// within MinRaise..MaxRaise, and button 3 follows it. While the player types
// (typing), the box keeps his text but the button already names what a click
// bets, so a click never commits an amount the button did not show.
function raiseSet(t, value, typing) {
  var v = tv(t), m = v.shown;
  if (!m) return;
  var typed = typeof parseNumber === "function" ? parseNumber(value) : Number(value);
  if (!isFinite(typed)) typed = num(m.MinRaise);
  v.raiseTo = raiseAmount(typed, m.MinRaise, m.MaxRaise, m.Multiple);
  if (!typing) v.el.find(".traise-num").val(String(v.raiseTo));
  v.el.find(".traise-slider").val(v.raiseTo);
  v.el.find('.tbtn[data-b="3"]').text(buttonCaption(m, 3, v.raiseTo));
}

function buttonPress(t, k) {
  var v = tv(t), m = v.shown;
  if (!m) return;
  var word = str(m["Button" + k]);
  var send = function (amount) { buttonsHide(t); req.Button(t.id, t.type, word, amount); };
  var count = holeCount(t, mySeat(t));
  if (k === 1 && word === "Fold" && str(m.Button2) === "Check") {
    confirmBox(tr("MessageConfirmFold"), tr("DialogConfirm"), tableParent(t),
      function () { send(showMask("fold", count, v.selected, sevenCard(t))); });
    return;
  }
  if (word === "Fold") { send(showMask("fold", count, v.selected, sevenCard(t))); return; }
  if (word === "Show") { send(showMask("show", count, v.selected, sevenCard(t))); return; }
  if (k === 1 && word === "Leave" && t.type === "R") {
    confirmBox(tr("MessageConfirmLeave"), tr("DialogConfirm"), tableParent(t), function () { send(""); closeTable(t); });
    return;
  }
  if (k === 3 && word === "Add Chips") { buttonsHide(t); req.AddChips(t.id, t.type, "Last", false); return; }
  if (k === 3) { send(String(v.raiseTo)); return; }
  if (k === 4) { send(str(m.MaxRaise)); return; }
  var amt = word === "Call" ? str(m.Call) : word === "Bring" ? str(m.BringIn) : "";
  send(amt);
}

// ---- pre-action boxes ---------------------------------------------------------

draw.NextMove = function (m, t) {
  var v = tv(t); if (!v) return;
  var call = num(m.Call), box = v.el.find(".tpre");
  if (call < 0) { box.empty().css("display", "none"); v.pre = ""; v.nextCall = null; return; }
  var changed = v.nextCall !== null && v.nextCall !== call;
  var kind = call === 0 ? "check" : "call";
  var prev = v.pre;
  if (v.kind !== kind || changed || !box.children().length) {
    var opts = call === 0
      ? [["CheckFold", tr("TableCaptionNextCheckFold")], ["Check", tr("TableCaptionNextCheck")], ["CallAnyCheck", tr("TableCaptionNextCallAnyCheck")]]
      : [["Call", tr("TableCaptionNextCall") + " " + money(call)], ["Fold", tr("TableCaptionNextFold")], ["CallAny", tr("TableCaptionNextCallAny")]];
    box.empty();
    opts.forEach(function (o) {
      $('<label class="tcb"><input type="checkbox"><span></span></label>').attr("data-pre", o[0]).appendTo(box)
        .find("span").text(o[1]);
    });
    // a chosen check/fold becomes fold when there is a bet; a ticked call box
    // is unticked and disabled for 1500 ms when the amount changed
    if (prev === "CheckFold" && kind === "call") prev = "Fold";
    if (prev === "Call" && changed) {
      prev = "";
      var cb = box.find('[data-pre="Call"] input').prop("disabled", true);
      setTimeout(function () { cb.prop("disabled", false); }, 1500);
    }
    if (prev && !box.find('[data-pre="' + prev + '"]').length) prev = "";
    v.pre = prev;
    if (prev) box.find('[data-pre="' + prev + '"] input').prop("checked", true);
  }
  v.kind = kind;
  v.nextCall = call;
  box.css("display", "block");
};

// ---- events -------------------------------------------------------------------

// Each control listens itself: a touch screen's tap goes to the element
// nearby that answers clicks, and a listener on the whole window would leave
// its tabs and icons to whatever button or box lies under the finger too.
function tableBind(t) {
  var v = tv(t), el = v.el;
  el.find(".tbtn").on("click", function () { buttonPress(t, +$(this).attr("data-b")); });
  el.find(".tquick").on("click", ".tqb", function () { raiseSet(t, $(this).attr("data-amount")); });
  el.on("input", ".traise-num", function () { raiseSet(t, $(this).val(), true); });
  el.on("change", ".traise-num", function () { raiseSet(t, $(this).val()); });
  el.on("keydown", ".traise-num", function (e) { if (e.key === "Enter") raiseSet(t, $(this).val()); });
  el.on("input", ".traise-slider", function () { raiseSet(t, $(this).val()); });
  el.find(".ttime").on("click", function () { req.Button(t.id, t.type, "Time", ""); $(this).css("display", "none"); });
  el.on("change", ".tpre input", function () {
    var on = $(this).prop("checked");
    el.find(".tpre input").not(this).prop("checked", false);
    v.pre = on ? $(this).closest("[data-pre]").attr("data-pre") : "";
  });
  el.on("change", ".cb-sithand input", function () { req.SitOut(t.id, t.type, "SitHand", $(this).prop("checked")); });
  el.on("change", ".cb-sitblind input", function () { req.SitOut(t.id, t.type, "SitBlind", $(this).prop("checked")); });
  el.on("change", ".cb-straddle input", function () { req.Straddle(t.id, t.type, $(this).prop("checked")); });
  el.on("change", ".cb-twice input", function () { req.RunItTwice(t.id, t.type, $(this).prop("checked")); });
  el.on("change", ".cb-chop input", function () { req.ICMChopRequest(t.id, t.type, $(this).prop("checked")); });
  el.on("change", ".cb-endbreak input", function () { req.EndBreakRequest(t.id, t.type, $(this).prop("checked")); });
  el.find(".tchat-send").on("click", function () { chatSend(t); });
  el.on("keydown", ".tchat-entry", function (e) { if (e.key === "Enter") chatSend(t); });
  el.find(".tchat-toggle").on("click", function () { el.find(".felt").toggleClass("stats-on"); });
  el.find(".ticon").on("click", function () { tableIconAction(t, $(this).attr("data-icon")); });
}

// Own cards: selecting the ones to show (the up cards of the seven-card
// games cannot be chosen). Each card listens itself, as the controls do.
function cardClick(t, card) {
  var v = tv(t), i = +card.attr("data-i");
  if (sevenCard(t) && i >= 2 && i <= 5) return;
  v.selected[i] = !v.selected[i];
  card.toggleClass("selected", !!v.selected[i]);
}

// An empty plate asks for its seat at a ring table the player does not sit at.
function plateClick(t, plate) {
  var s = +plate.attr("data-seat");
  if (!t.seat[s].player && !mySeat(t) && t.type === "R") req.RequestSeat(t.id, s);
}

// The icon bar's actions (also called by the mobile open-tables tab).
function tableIconAction(t, name) {
  var v = tv(t);
  if (!v) return;
  if (name === "lobby") { if (typeof lobbyTabSelect === "function") lobbyTabSelect(0); return; }
  if (name === "chat" || name === "info") { tableInfoOpen(t); return; }
  if (name === "chips") { if (t.type === "R") tableAddChipsDialog(t); else tableRebuyDialog(t); return; }
  if (name === "refresh") { req.OpenTable(t.id, t.type); return; }
  if (name === "rotate") { tableRotateDialog(t); return; }
  if (name === "replay") { tableReplayOpen(t); return; }
  if (name === "size") { if (v.win) winPlace(v.win, v.el[0].offsetLeft, v.el[0].offsetTop, 706, 573); tableFit(t); return; }
  if (name === "settings") { if (typeof menuAction === "function") menuAction("tablesettings"); return; }
  if (name === "leave") tableLeave(t);
}
