// Handlers of the table commands. A command for a table that is not open is
// dropped; the commands that need the table's picture (tableOf(m, true)) are
// also dropped until it is built. Seat numbers outside the table and card
// codes outside 0..53 are logged and ignored (cards read as no card).

function emptySeat() {
  return { player: "", title: "", level: "", custom: "", realName: "", avatar: -1, avatarCrc: "", gender: "",
    location: "", action: 0, chips: 0, time: "", away: false, bet: 0, chop: false, twice: false, bounty: 0,
    cards: [0, 0, 0, 0, 0, 0, 0], deadline: 0, caption: "", reserved: false };
}

// A table window's state. The views read it; the protocol layer writes it.
function newTable(m) {
  var t = {
    key: str(m.Type) + str(m.Table), id: str(m.Table), type: str(m.Type),
    anim: 0, queue: [], queueHead: 0, releasing: false, built: false, closed: false,
    info: {}, seats: 0, game: "", limit: "", dealer: 0, turn: 0, special: 0, total: 0, hand: "",
    seat: [], pot: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0], board: [0, 0, 0, 0, 0], board2: [0, 0, 0, 0, 0],
    hole: [], holeHand: "", holeShown: false, holeGhost: false, holeFresh: false, handHelper: null, replayCards: {},
    history: {}, historyHands: [], replays: [], replayEnds: [], chat: [], chatSuspended: false, buttons: null,
    data: {}
  };
  for (var i = 0; i <= 10; i++) t.seat.push(emptySeat());
  return t;
}

// Removes a table window, telling the server (CloseTable) unless told not to.
function closeTable(t, silent) {
  if (client.tables[t.key] !== t) return;
  delete client.tables[t.key];
  t.queue = []; t.queueHead = 0;
  if (!silent) req.CloseTable(t.id, t.type);
  draw.tableClose(t);
}

function addHistory(t, hand, lines) {
  if (!Object.prototype.hasOwnProperty.call(t.history, hand)) { t.history[hand] = []; t.historyHands.push(hand); }
  var h = t.history[hand];
  for (var i = 0; i < lines.length; i++) h.push(str(lines[i]));
}

handlers.OpenTable = function (m) {
  var key = str(m.Type) + str(m.Table);
  var t = client.tables[key];
  var isNew = t === undefined || t.closed;
  if (isNew) {
    if (t !== undefined) closeTable(t, true);  // a window marked closed is replaced, not closed on the server
    t = newTable(m);
    client.tables[key] = t;
    if (str(m.Type) === "T" && typeof tourneyMessagesClose === "function") tourneyMessagesClose(str(m.Table));
  }
  t.info = {
    sng: isYes(m.SnG), straddle: isYes(m.Straddle), game: str(m.Game), limit: str(m.Limit), mix: str(m.Mix),
    graphic: str(m.Graphic), onColor: str(m.OnColor), offColor: str(m.OffColor), primary: isYes(m.Primary),
    canResign: isYes(m.CanResign), onBreak: isYes(m.OnBreak), rebuyFee: num(m.RebuyFee), minChip: num(m.MinChip),
    beep: isYes(m.Beep)
  };
  if (!t.game) t.game = t.info.game;
  t.limit = t.info.limit;
  if (isNew) draw.tableCreate(t, m); else draw.tableFront(t, m);
  draw.OpenTable(m, t);
};

var seatArrays = [["Player", "player", str], ["Title", "title", str], ["Level", "level", str],
  ["Custom", "custom", str], ["RealName", "realName", str], ["Avatar", "avatar", toInt],
  ["AvatarCrc", "avatarCrc", str], ["Gender", "gender", str], ["Location", "location", str],
  ["Action", "action", toInt], ["Chips", "chips", num], ["Time", "time", str], ["Away", "away", isYes],
  ["Bet", "bet", num], ["Chop", "chop", isYes], ["Twice", "twice", isYes], ["Bounty", "bounty", num]];

handlers.Table = function (m) {
  var t = tableOf(m, false);
  if (!t) return;
  var seats = toInt(m.Seats), game = str(m.Game);
  if (seats < 2 || seats > 10) throw new Error("Seats " + str(m.Seats) + " outside 2..10");
  t.closed = m.Closed === "Yes";
  var rebuild = !t.built || seats !== t.seats || game !== t.game;
  t.seats = seats;
  t.game = game;
  t.password = str(m.Password);
  t.dealer = toInt(m.Dealer);
  t.special = toInt(m.Special);
  t.turn = toInt(m.Turn);
  t.total = num(m.Total);
  t.straddleLive = isYes(m.Straddle);
  t.runItTwice = isYes(m.RunItTwice);
  for (var s = 1; s <= 10; s++) {
    var seat = t.seat[s];
    for (var a = 0; a < seatArrays.length; a++) {
      var list = m[seatArrays[a][0]];
      seat[seatArrays[a][1]] = seatArrays[a][2](Array.isArray(list) ? list[s - 1] : undefined);
    }
    for (var c = 0; c < 7; c++) {
      var cl = m["Card" + (c + 1)];
      seat.cards[c] = Array.isArray(cl) ? cardOf(cl[s - 1], "Table") : 0;
    }
    seat.reserved = false;
  }
  var pots = arr(m.Pot), b1 = arr(m.Board), b2 = arr(m.Board2);
  for (var p = 1; p <= 9; p++) t.pot[p] = num(pots[p - 1]);
  for (var b = 0; b < 5; b++) { t.board[b] = cardOf(b1[b], "Table"); t.board2[b] = cardOf(b2[b], "Table"); }
  if (rebuild) {
    t.built = false;
    if (draw.tableBuild(t) !== false) t.built = true;
  }
  draw.Table(m, t);
};

// Commands that need only an open table (not its picture).
handlers.TableGame = function (m) {
  var t = tableOf(m, false); if (!t) return;
  t.game = str(m.Game); t.limit = str(m.Limit); t.info.straddle = isYes(m.Straddle);
  draw.TableGame(m, t);
};
handlers.TableImage = function (m) {
  var t = tableOf(m, false); if (!t) return;
  t.info.graphic = str(m.Graphic);
  draw.TableImage(m, t);
};
handlers.TableHeader = function (m) {
  var t = tableOf(m, false); if (!t) return;
  t.hand = str(m.Hand);
  draw.TableHeader(m, t);
};
// In the lobby when Target is "Lobby", else in the table's info window.
handlers.TableInfo = function (m) {
  if (m.Target === "Lobby") { keep(m); draw.TableInfo(m, undefined); return; }
  var t = tableOf(m, false); if (!t) return;
  t.data.TableInfo = m;
  draw.TableInfo(m, t);
};
handlers.LevelTimer = function (m) {
  var t = tableOf(m, false); if (!t) return;
  t.levelTimer = { level: toInt(m.Level), timer: toInt(m.Timer), pause: isYes(m.Pause), at: Date.now() };
  draw.LevelTimer(m, t);
};
// An invitation with Timer 0 is ignored.
handlers.Invite = function (m) {
  var t = tableOf(m, false); if (!t) return;
  if (toInt(m.Timer) === 0) return;
  t.data.Invite = m;
  draw.Invite(m, t);
};
handlers.SuspendChat = function (m) {
  var t = tableOf(m, false); if (!t) return;
  t.chatSuspended = isYes(m.Suspend);
  draw.SuspendChat(m, t);
};
handlers.MessageAddon = function (m) {
  var t = tableOf(m, false); if (!t) return;
  t.data.MessageAddon = m;
  draw.MessageAddon(m, t);
};

// Commands that need the picture and only keep their message for the view.
["TableMessage", "TableBanners", "TableCapBanner", "EndBreak", "ICMChop", "ICMChopCalc", "MixedChoice",
 "Rules6Holdem", "SitOut", "Straddle", "StraddleLive", "RunItTwice", "Buttons", "NextMove", "PlayerStats",
 "ObserverStats"].forEach(function (name) {
  handlers[name] = function (m) {
    var t = tableOf(m, true); if (!t) return;
    t.data[name] = m;
    if (name === "StraddleLive") t.straddleLive = isYes(m.Live);
    else if (name === "Buttons") t.buttons = m;
    draw[name](m, t);
  };
});

handlers.Clear = function (m) {
  var t = tableOf(m, true); if (!t) return;
  t.buttons = null;
  draw.Clear(m, t);
};

handlers.SpecialSeat = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m, "Seat", true); if (s === null) return;
  t.special = s;
  draw.SpecialSeat(m, t);
};
handlers.Reserve = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m); if (s === null) return;
  var q = t.seat[s];
  // the table's next picture names the newcomer's avatar; until then there is none to ask for
  if (q.player !== str(m.Player)) { q.avatar = -1; q.avatarCrc = ""; }
  q.player = str(m.Player);
  q.reserved = true;
  draw.Reserve(m, t);
};
handlers.Dealer = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m, "Dealer"); if (s === null) return;
  t.dealer = s;
  draw.Dealer(m, t);
};
handlers.HotSeat = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m, "Seat", true); if (s === null) return;
  t.turn = s;
  draw.HotSeat(m, t);
};
handlers.TimeLeft = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m); if (s === null) return;
  var secs = num(m.Time);
  t.seat[s].deadline = secs > 0 ? Date.now() + secs * 1000 : 0;
  draw.TimeLeft(m, t);
};
handlers.ActionChips = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m); if (s === null) return;
  t.seat[s].chips = num(m.Chips);
  t.seat[s].caption = str(m.Action1);
  draw.ActionChips(m, t);
};
handlers.Bet = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m); if (s === null) return;
  t.seat[s].bet = num(m.Bet);
  draw.Bet(m, t);
};
handlers.BetCollection = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var p = toInt(m.Pot);
  if (p < 1 || p > t.seats - 1) { debugLog("ERR", "Command: BetCollection  Pot " + str(m.Pot) + " outside 1.." + (t.seats - 1)); return; }
  for (var s = 1; s <= t.seats; s++) {
    if (m["Seat" + s] !== undefined) t.pot[p] += num(m["Seat" + s]);
    t.seat[s].bet = 0;
  }
  draw.BetCollection(m, t);
};
function potOf(m) {
  var p = toInt(m.Pot);
  if (p < 1 || p > 9) { debugLog("ERR", "Command: " + m.Command + "  Pot " + str(m.Pot) + " outside 1..9"); return 0; }
  return p;
}
handlers.PotRake = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var p = potOf(m); if (!p) return;
  t.pot[p] = num(m.Value);
  t.total = num(m.Total);
  draw.PotRake(m, t);
};
handlers.PotAward = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var p = potOf(m); if (!p) return;
  var award = { pot: p, board: toInt(m.Board), seats: {}, masks: {} };
  for (var s = 1; s <= t.seats; s++) {
    if (m["Seat" + s] !== undefined) { award.seats[s] = num(m["Seat" + s]); t.pot[p] -= award.seats[s]; }
    if (m["Mask" + s] !== undefined) award.masks[s] = str(m["Mask" + s]);
  }
  if (t.pot[p] < 0) t.pot[p] = 0;
  t.lastAward = award;
  draw.PotAward(m, t);
};
handlers.Total = function (m) {
  var t = tableOf(m, true); if (!t) return;
  t.total = num(m.Total);
  draw.Total(m, t);
};
// Seats: one digit per dealt seat, "0" for seat 10.
handlers.Deal = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var digits = str(m.Seats), seats = [];
  for (var i = 0; i < digits.length; i++) {
    var d = digits.charCodeAt(i) - 48;
    if (d < 0 || d > 9) continue;
    var s = d === 0 ? 10 : d;
    if (s <= t.seats) seats.push(s);
    else debugLog("ERR", "Command: Deal  Seat " + s + " outside 1.." + t.seats + " of " + t.key);
  }
  t.dealt = seats;
  // The engine sends the player's own cards and hand (ECards, HandHelper)
  // just before the Deal that starts the hand: those are kept; cards that
  // did not come since the last Deal belong to an earlier hand.
  if (!t.holeFresh) { t.hole = []; t.holeHand = ""; t.handHelper = null; }
  t.holeFresh = false;
  draw.Deal(m, t);
};
handlers.PreFlop = function (m) {
  var t = tableOf(m, true); if (!t) return;
  t.board[0] = cardOf(m.Board1, "PreFlop");
  draw.PreFlop(m, t);
};
function boardOf(t, m) { return toInt(m.Stage) >= 2 ? t.board2 : t.board; }
handlers.Flop = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var b = boardOf(t, m);
  for (var i = 0; i < 3; i++) b[i] = cardOf(m["Board" + (i + 1)], "Flop");
  draw.Flop(m, t);
};
handlers.Turn = function (m) {
  var t = tableOf(m, true); if (!t) return;
  boardOf(t, m)[3] = cardOf(m.Board4, "Turn");
  draw.Turn(m, t);
};
handlers.River = function (m) {
  var t = tableOf(m, true); if (!t) return;
  boardOf(t, m)[4] = cardOf(m.Board5, "River");
  draw.River(m, t);
};
// A stud street: the card dealt to seats 1..8 (0: none).
handlers.Street = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var street = toInt(m.Street), cards = arr(m.Cards);
  if (street < 1 || street > 7) { debugLog("ERR", "Command: Street  Street " + str(m.Street) + " outside 1..7"); return; }
  for (var s = 1; s <= 8 && s <= t.seats; s++) {
    var c = cardOf(cards[s - 1], "Street");
    if (c !== 0) t.seat[s].cards[street - 1] = c;
  }
  draw.Street(m, t);
};
handlers.Cards = function (m) {
  var t = tableOf(m, true); if (!t) return;
  var s = seatOf(t, m); if (s === null) return;
  for (var i = 0; i < 7; i++) t.seat[s].cards[i] = cardOf(m["Card" + (i + 1)], "Cards");
  draw.Cards(m, t);
};
handlers.FoldCards = function (m) {
  var t = tableOf(m, true); if (!t) return;
  if (isYes(m.Ghost)) t.holeGhost = true;
  else { t.hole = []; t.holeGhost = false; t.handHelper = null; t.holeFresh = false; }
  draw.FoldCards(m, t);
};
// At most 100 chat lines are kept per table.
handlers.Chat = function (m) {
  var t = tableOf(m, true); if (!t) return;
  t.chat.push({ player: str(m.Player), title: str(m.Title), text: str(m.Text), color: str(m.Color), chips: isYes(m.Chips),
    at: Date.now() });
  if (t.chat.length > 100) t.chat.splice(0, t.chat.length - 100);
  draw.Chat(m, t);
};
handlers.History = function (m) {
  var t = tableOf(m, true); if (!t) return;
  addHistory(t, str(m.Hand), arr(m.Text));
  draw.History(m, t);
};
handlers.Replay = function (m) {
  var t = tableOf(m, true); if (!t) return;
  t.replays.push(m.Data);
  // The record comes once every pot is paid and every uncalled bet is back:
  // the stacks the table shows now are where the hand's replay ends.
  var ends = [null];
  for (var s = 1; s <= 10; s++) {
    var q = t.seat[s];
    ends.push(s <= t.seats && q.player ? { player: q.player, chips: q.chips } : null);
  }
  t.replayEnds.push(ends);
  draw.Replay(m, t);
};
