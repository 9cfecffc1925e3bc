// When the felt is drawn. A hook does not draw: it marks the pieces its
// message changed (a seat's plate, its cards, its bet, the board, the pots,
// the total, the button, the boxes, the chat), and once per frame every
// marked table draws what is marked. A burst of messages between two frames
// (a table full of bots, a reconnect, several tables at once) costs one
// drawing per piece, not one per message.
//
// A table that is not shown (its window minimised; in mobile mode, any table
// but the current one of the open-tables tab, or every table while another
// lobby tab is up) keeps only its model: nothing is marked or animated, and
// the whole table is drawn once when it is shown again (tablesShownCheck,
// called by the window system and the open-tables tab).
//
// Animations draw at once: a hook that starts one first draws what is
// marked (tablePaintNow), so the pieces it moves are on the felt.

var paintQueue = [];   // tables with marks, in the order they were marked
var paintFrame = 0;    // a frame is asked for

function nextFrame(fn) {
  if (typeof requestAnimationFrame === "function") return requestAnimationFrame(fn);
  return setTimeout(fn, 16);
}

// Whether the table's felt can be seen.
function tableShown(t) {
  var v = tv(t);
  if (!v) return false;
  if (shell.mobile) return openTablesCurrent() === t && (typeof lobbyTab === "undefined" || lobbyTab === 4);
  return !(v.win && v.win.minimised);
}

function paintMarks() {
  return { all: false, seat: {}, cards: {}, bet: {}, board: false, pots: false, total: false, dealer: false,
           checks: false, hot: false, chat: false };
}

// Marks a piece to draw at the next frame: part "all" (the whole table), a
// per-seat part ("seat", "cards", "bet") with a seat number (0: every seat),
// or a table part ("board", "pots", "total", "dealer", "checks", "hot", "chat").
function tableMark(t, part, s) {
  var v = tv(t);
  if (!v) return;
  if (!tableShown(t)) { v.stale = true; v.chatNew = []; return; }
  var d = v.marks || (v.marks = paintMarks());
  if (s === undefined) d[part] = true;
  else d[part][s] = true;
  if (!v.queued) { v.queued = true; paintQueue.push(t); }
  if (!paintFrame) paintFrame = nextFrame(paintRun);
}

function paintRun() {
  paintFrame = 0;
  var list = paintQueue;
  paintQueue = [];
  for (var i = 0; i < list.length; i++) {
    var v = tv(list[i]);
    if (!v) continue;
    v.queued = false;
    tablePaintNow(list[i]);
  }
}

function eachMarked(map, seats, fn) {
  if (map[0]) { for (var s = 1; s <= seats; s++) fn(s); return; }
  for (var k in map) { var n = +k; if (n >= 1 && n <= seats) fn(n); }
}

// Draws what is marked on one table, now.
function tablePaintNow(t) {
  var v = tv(t);
  if (!v) return;
  var d = v.marks;
  if (!d && !v.stale) return;
  v.marks = null;
  if (!tableShown(t)) { v.stale = true; v.chatNew = []; return; }
  if (v.stale) {
    // shown again: its size may have changed while hidden, and every piece,
    // the glow and the chat are drawn anew
    v.stale = false;
    tableFit(t);
    tableRedraw(t);
    hotPaint(t);
    chatRebuild(t);
    return;
  }
  if (d.all) {
    tableRedraw(t);
    if (d.hot) hotPaint(t);
    if (d.chat) chatFlush(t);
    return;
  }
  eachMarked(d.seat, t.seats, function (s) { drawSeat(t, s); });
  eachMarked(d.cards, t.seats, function (s) { drawSeatCards(t, s); });
  eachMarked(d.bet, t.seats, function (s) { drawBet(t, s); });
  if (d.board) drawBoard(t);
  if (d.pots) drawPots(t); else if (d.total) drawTotal(t);
  if (d.dealer) drawDealer(t);
  if (d.checks) drawChecks(t);
  if (d.hot) hotPaint(t);
  if (d.chat) chatFlush(t);
}

// Every table that was hidden and is shown now is drawn whole.
function tablesShownCheck() {
  for (var k in client.tables) {
    var t = client.tables[k], v = tv(t);
    if (v && v.stale && tableShown(t)) tablePaintNow(t);
  }
}
