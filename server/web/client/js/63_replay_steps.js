// The steps of a replayed hand. The replay record (the Replay message) holds
// a finished hand's summary: the players with their stacks at its start, the
// boards, the cards the others saw and each seat's last action with its net.
// The table window also notes what it saw of the hand as it was played, one
// step per action (an ActionChips caption), deal, street, bet collection and
// pot award. The viewer's slider goes through those steps and ends on the
// record's summary; a hand the window did not see from its start steps
// through its streets from the record alone. Pure: nothing here touches the
// page, so the node tests run it as it is.

var replaySuits = "cdhs", replayRanks = "23456789TJQKA";

// Card texts ("AhKd", "??" for an unseen card) to card codes (53: the back).
function replayCardCodes(text) {
  var out = [], s = String(text || "");
  for (var i = 0; i + 1 < s.length; i += 2) {
    var r = replayRanks.indexOf(s.charAt(i)), u = replaySuits.indexOf(s.charAt(i + 1));
    out.push(r >= 0 && u >= 0 ? r * 4 + u + 1 : 53);
  }
  return out;
}

function replayList(v, n) {
  var a = Array.isArray(v) ? v : [];
  var out = [];
  for (var i = 0; i < n; i++) out.push(a[i]);
  return out;
}

// A board of five codes from the record's text; rabbit cards (never dealt in
// the hand) only when asked for.
function replayBoard(text, rabbitFlags, withRabbit) {
  var codes = replayCardCodes(text), out = [0, 0, 0, 0, 0];
  for (var i = 0; i < 5 && i < codes.length; i++) {
    var rabbit = Array.isArray(rabbitFlags) && rabbitFlags[i] === true;
    if (!rabbit || withRabbit) out[i] = codes[i];
  }
  return out;
}

// A step: {label, seat (the seat acting, 0 none), board[5], board2[5],
// pots[9], seats[1..10] {chips, bet, caption, cards[]}, end}.
function replayStep(label, seat, board, board2, pots, seats, end) {
  return { label: label, seat: seat, board: board, board2: board2, pots: pots, seats: seats, end: !!end };
}

// The record's own steps: the start (stacks, no cards), the deal (backs),
// each street of the first board, and the end.
function replayStepsFromRecord(rec) {
  var names = replayList(rec.Name, 10), stacks = replayList(rec.Stack, 10), cards = replayList(rec.Cards, 10);
  var full = replayBoard(rec.Board, rec.Rabbit, false);
  var dealt = 0;
  for (var i = 0; i < 5; i++) if (full[i]) dealt = i + 1;
  var seatsWith = function (withCards) {
    var seats = [null];
    for (var s = 1; s <= 10; s++) {
      var n = withCards ? replayCardCodes(cards[s - 1]).length : 0, backs = [];
      for (var k = 0; k < n; k++) backs.push(53);
      seats.push(String(names[s - 1] || "") ? { chips: num(stacks[s - 1]), bet: 0, caption: "", cards: backs } : null);
    }
    return seats;
  };
  var none = [0, 0, 0, 0, 0], pots = [0, 0, 0, 0, 0, 0, 0, 0, 0];
  var steps = [replayStep("", 0, none, none, pots, seatsWith(false)), replayStep("", 0, none, none, pots, seatsWith(true))];
  [3, 4, 5].forEach(function (k) {
    if (dealt < k) return;
    var b = full.slice(0, k);
    while (b.length < 5) b.push(0);
    steps.push(replayStep("", 0, b, none, pots, seatsWith(true)));
  });
  return steps;
}

// The end of the hand from the record: the cards the others saw, each seat's
// last action with its net, both boards (rabbit cards when asked for). Its
// chips are the stacks the table showed when the record came (ends, by seat,
// when the seat's player is the record's), else those of the last step seen,
// else the stacks at the start.
function replayEndStep(rec, last, withRabbit, ends) {
  var names = replayList(rec.Name, 10), stacks = replayList(rec.Stack, 10), cards = replayList(rec.Cards, 10);
  var actions = replayList(rec.Action, 10), seats = [null];
  for (var s = 1; s <= 10; s++) {
    var name = String(names[s - 1] || "");
    if (!name) { seats.push(null); continue; }
    var seen = last && last.seats[s], end = Array.isArray(ends) && ends[s] && ends[s].player === name ? ends[s] : null;
    seats.push({ chips: end ? num(end.chips) : seen ? seen.chips : num(stacks[s - 1]), bet: 0, caption: str(actions[s - 1]),
                 cards: replayCardCodes(cards[s - 1]) });
  }
  return replayStep("", 0, replayBoard(rec.Board, rec.Rabbit, withRabbit), replayBoard(rec.Board2, null, false),
    [0, 0, 0, 0, 0, 0, 0, 0, 0], seats, true);
}

// Every step of a hand: those seen (when the window saw the hand from its
// start), else the record's own; then the end.
function replaySteps(rec, seen, withRabbit, ends) {
  var steps = seen && seen.length ? seen.slice() : replayStepsFromRecord(rec);
  steps.push(replayEndStep(rec, steps[steps.length - 1], withRabbit, ends));
  return steps;
}
