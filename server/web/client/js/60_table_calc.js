// The table window's fixed geometry and its pure arithmetic: where each place
// of a table with n seats sits on the 700x510 felt, the seat rotation, the
// chip stack of an amount, the quick-bet and raise-box values, the show mask
// and the hand descriptions. Nothing here touches the page, so the node tests
// run it as it is. The felt images were drawn for these same numbers
// (assets/contact_sheets.py keeps a copy; the geometry test compares them).

var feltW = 700, feltH = 510;

// Centre reference of the seat name plates, places 1..n.
var geoPlates = {
  2: [[627, 192], [72, 192]],
  3: [[608, 102], [350, 341], [92, 102]],
  4: [[608, 102], [608, 282], [92, 282], [92, 102]],
  5: [[608, 102], [608, 282], [350, 341], [92, 282], [92, 102]],
  6: [[468, 52], [627, 192], [468, 341], [231, 341], [72, 192], [231, 52]],
  7: [[608, 102], [627, 192], [608, 282], [350, 341], [92, 282], [72, 192], [92, 102]],
  8: [[468, 52], [608, 102], [608, 282], [468, 341], [231, 341], [92, 282], [92, 102], [231, 52]],
  9: [[468, 52], [608, 102], [627, 192], [608, 282], [350, 341], [92, 282], [72, 192], [92, 102], [231, 52]],
  10: [[468, 52], [608, 102], [627, 192], [608, 282], [468, 341], [231, 341], [92, 282], [72, 192], [92, 102],
       [231, 52]]
};

// Bet chips of the places.
var geoBets = {
  2: [[544, 200], [156, 200]],
  3: [[527, 125], [350, 285], [173, 125]],
  4: [[527, 125], [527, 264], [173, 264], [173, 125]],
  5: [[527, 125], [527, 264], [350, 285], [173, 264], [173, 125]],
  6: [[422, 112], [544, 200], [422, 285], [278, 285], [156, 200], [278, 112]],
  7: [[527, 125], [544, 200], [527, 264], [350, 285], [173, 264], [156, 200], [173, 125]],
  8: [[422, 112], [527, 125], [527, 264], [422, 285], [278, 285], [173, 264], [173, 125], [278, 112]],
  9: [[422, 112], [527, 125], [544, 200], [527, 264], [350, 285], [173, 264], [156, 200], [173, 125], [278, 112]],
  10: [[422, 112], [527, 125], [544, 200], [527, 264], [422, 285], [278, 285], [173, 264], [156, 200], [173, 125],
       [278, 112]]
};

// The dealer button at each place.
var geoDealer = {
  2: [[544, 221], [156, 221]],
  3: [[527, 146], [271, 323], [173, 146]],
  4: [[527, 146], [527, 285], [173, 285], [173, 146]],
  5: [[527, 146], [527, 285], [271, 323], [173, 285], [173, 146]],
  6: [[386, 83], [544, 221], [386, 332], [314, 332], [156, 221], [314, 83]],
  7: [[527, 146], [544, 221], [527, 285], [271, 323], [173, 285], [156, 221], [173, 146]],
  8: [[386, 83], [527, 146], [527, 285], [386, 332], [314, 332], [173, 285], [173, 146], [314, 83]],
  9: [[386, 83], [527, 146], [544, 221], [527, 285], [271, 323], [173, 285], [156, 221], [173, 146], [314, 83]],
  10: [[386, 83], [527, 146], [544, 221], [527, 285], [386, 333], [314, 333], [173, 285], [156, 221], [173, 146],
       [314, 83]]
};

var geoBoardX = [252, 301, 350, 399, 448];
var geoBoardY = [210, 242];   // first board, second board (run twice)
var geoPots = [[350, 149], [251, 149], [448, 149], [251, 259], [448, 259], [316, 259], [384, 259], [302, 148],
               [398, 149]];
var geoDeckOrigin = [327, 5];  // dealt cards start here, face down

// Hole-card offsets from the seat's point, by the number of hole cards.
var geoHole = {
  2: [[46, 40], [0, 40]],
  4: [[44, 40], [30, 40], [16, 40], [2, 40]],
  5: [[51, 40], [37, 40], [23, 40], [9, 40], [-5, 40]],
  6: [[58, 40], [44, 40], [30, 40], [16, 40], [2, 40], [-12, 40]],
  7: [[65, 40], [51, 40], [37, 45], [23, 45], [9, 45], [-5, 45], [-19, 40]]
};

// Place of seat k at a table of n seats turned by rotation: (k + rotation)
// wrapped into 1..n.
function seatPlace(k, rotation, n) {
  return ((k - 1 + rotation) % n + n) % n + 1;
}

function platePoint(n, place) { return geoPlates[n][place - 1]; }
function betPoint(n, place) { return geoBets[n][place - 1]; }
function dealerPoint(n, place) { return geoDealer[n][place - 1]; }
// Places on the right half of the table (1..ceil(n/2)) face left: their plate
// is the second one, with the avatar at its left.
function placeOnRight(n, place) { return place <= Math.ceil(n / 2); }

// ---- money in whole units ---------------------------------------------------
// Amounts arrive as decimal numbers; arithmetic on them runs in
// ten-thousandths so 0.1 + 0.2 style errors never reach a button.
function units(v) { return Math.round(num(v) * 10000); }
function fromUnits(u) { return u / 10000; }
function floorToChip(u, chipUnits) { var c = chipUnits > 0 ? chipUnits : 1; return Math.floor(u / c) * c; }

// ---- chips ------------------------------------------------------------------
// Denominations in hundredths, largest first; denomination i is cell 19 - i
// of the Chips image (cell 0 is the dealer button).
var chipDenoms = [100000000000, 50000000000, 10000000000, 2500000000, 500000000, 100000000, 50000000, 10000000,
  2500000, 500000, 100000, 50000, 10000, 2500, 500, 100, 25, 5, 1];

// The chips drawn for an amount: its greedy split, of which at most the 10
// smallest chips are kept. Each entry: {value (in money), cell}.
function chipStack(amount) {
  var left = Math.round(num(amount) * 100);
  var out = [];
  if (left <= 0) return out;
  for (var i = 0; i < chipDenoms.length && left > 0; i++) {
    while (left >= chipDenoms[i]) {
      left -= chipDenoms[i];
      out.push({ value: chipDenoms[i] / 100, cell: 19 - i });
    }
  }
  return out.length > 10 ? out.slice(out.length - 10) : out;
}

// ---- quick bets and the raise box -------------------------------------------
// b: the Buttons message values as numbers {minRaise, maxRaise, bb, pot, call,
// bet, minChip}. choice: "Min", "2½bb" .. "6bb", "20%" .. "80%", "Pot", "Max".
function quickBetValue(choice, b) {
  var chip = units(b.minChip);
  var pot = units(b.pot), call = units(b.call), bet = units(b.bet);
  var c = String(choice);
  if (c === "Min") return b.minRaise;
  if (c === "Max") return b.maxRaise;
  if (c === "Pot") return fromUnits(pot + 2 * call + bet);
  var m = /^(\d+)(\u00BD?)bb$/.exec(c);
  if (m) {
    var times2 = 2 * Number(m[1]) + (m[2] ? 1 : 0);   // k bb in halves
    return fromUnits(floorToChip(Math.floor(times2 * units(b.bb) / 2), chip));
  }
  m = /^(\d+)%$/.exec(c);
  if (m) {
    var p = Number(m[1]), base = pot + call, part;
    if (p === 33) part = Math.floor(base / 3);
    else if (p === 67) part = Math.floor(base * 2 / 3);
    else part = Math.floor(base * p / 100);
    return fromUnits(floorToChip(part + call + bet, chip));
  }
  return 0;
}

// A typed raise: rounded to the nearest multiple of Multiple (1 when 0) and
// kept within MinRaise..MaxRaise.
function raiseAmount(typed, minRaise, maxRaise, multiple) {
  var mul = units(multiple) > 0 ? units(multiple) : 10000;
  var u = Math.round(units(typed) / mul) * mul;
  var lo = units(minRaise), hi = units(maxRaise);
  if (u < lo) u = lo;
  if (u > hi) u = hi;
  return fromUnits(u);
}

// The raise box shows when 0 < MinRaise < MaxRaise and button 4 is empty.
function raiseBoxShown(m) {
  var lo = num(m.MinRaise), hi = num(m.MaxRaise);
  return lo > 0 && lo < hi && str(m.Button4) === "";
}

// ---- show mask --------------------------------------------------------------
// One letter per visible hole card, "u" shown, "d" not. Folding shows only the
// selected cards; showing shows the selected ones, or all when none is
// selected. In the seven-card games the up cards (3..6) cannot be selected.
function showMask(kind, count, selected, sevenCard) {
  var sel = [], any = false;
  for (var i = 0; i < count; i++) {
    var s = !!(selected && selected[i]) && !(sevenCard && i >= 2 && i <= 5);
    sel.push(s);
    if (s) any = true;
  }
  var out = "";
  for (var j = 0; j < count; j++) out += (sel[j] || (kind === "show" && !any)) ? "u" : "d";
  return out;
}

// ---- pre-action boxes -------------------------------------------------------
// The automatic answer for a Buttons message, or "" when the buttons are shown.
// pre: "" or one of "CheckFold", "Check", "CallAnyCheck", "Call", "Fold", "CallAny".
function autoAnswer(m, autoMuck, foldToAny, pre) {
  var b1 = str(m.Button1), b2 = str(m.Button2);
  if (autoMuck && b1 === "Muck") return "Muck";
  if (foldToAny) {
    if (b2 === "Check") return "Check";
    if (b1 === "Fold") return "Fold";
  }
  var want = "";
  if (pre === "CheckFold") want = b2 === "Check" ? "Check" : "Fold";
  else if (pre === "CallAnyCheck") want = b2 === "Call" ? "Call" : "Check";
  else if (pre === "Check") want = "Check";
  else if (pre === "Call" || pre === "CallAny") want = "Call";
  else if (pre === "Fold") want = "Fold";
  if (want && (want === b1 || want === b2)) return want;
  return "";
}

// ---- hand descriptions ------------------------------------------------------
var rankNames = ["", "Ace", "Deuce", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Jack", "Queen",
                 "King", "Ace"];
var rankPlurals = ["", "Aces", "Deuces", "Threes", "Fours", "Fives", "Sixes", "Sevens", "Eights", "Nines", "Tens",
                   "Jacks", "Queens", "Kings", "Aces"];
var kickerLetters = "0A23456789TJQKA";

function rankName(r) { return langText("Cards" + (rankNames[r] || "")); }
function rankPlural(r) { return langText("Cards" + (rankPlurals[r] || "")); }
function kickers(nib, from) {
  var s = "";
  for (var i = from; i < 5; i++) if (nib[i] > 0) s += kickerLetters.charAt(nib[i]);
  return s;
}

// A high hand value: category in bits 20-23, five rank nibbles below it.
// sixPlus: 6+ Hold'em, where the flush (7) ranks above the full house (6).
function describeHigh(value, sixPlus) {
  var v = value >>> 0;
  if (v === 0x9EDCBA) return langText("HandRoyalFlush");
  var cat = (v >>> 20) & 15;
  var nib = [(v >>> 16) & 15, (v >>> 12) & 15, (v >>> 8) & 15, (v >>> 4) & 15, v & 15];
  if (sixPlus && (cat === 6 || cat === 7)) cat = 13 - cat;
  switch (cat) {
    case 9: return langFormat("HandStraightFlushLong", rankName(nib[4]), rankName(nib[0]));
    case 8: return langFormat("HandFourOfAKindLong", rankPlural(nib[0]), kickers(nib, 4));
    case 7: return langFormat("HandFullHouseLong", rankPlural(nib[0]), rankPlural(nib[3]));
    case 6: return langFormat("HandFlushLong", rankName(nib[0]), kickers(nib, 1));
    case 5:
      // the six-plus wheel A-6-7-8-9 writes the ace as 5: it reads from the ace
      return langFormat("HandStraightLong", rankName(sixPlus && nib[4] === 5 ? 14 : nib[4]), rankName(nib[0]));
    case 4: return langFormat("HandThreeOfAKindLong", rankPlural(nib[0]), kickers(nib, 3));
    case 3: return langFormat("HandTwoPairLong", rankPlural(nib[0]), rankPlural(nib[2]), kickers(nib, 4));
    case 2: {
      var k = kickers(nib, 2);
      return k ? langFormat("HandPairLong", rankPlural(nib[0]), k) : langFormat("HandPairShort", rankPlural(nib[0]));
    }
    case 1: {
      var hk = kickers(nib, 1);
      return hk ? langFormat("HandHighCardLong", rankName(nib[0]), hk) : langFormat("HandHighCardShort", rankName(nib[0]));
    }
  }
  return "";
}

// A low hand: its five rank letters; 0xFFFFFF is no low.
function describeLow(value) {
  var v = value >>> 0;
  if ((v & 0xFFFFFF) === 0xFFFFFF) return langText("GameNone");
  var s = "";
  for (var sh = 16; sh >= 0; sh -= 4) { var r = (v >>> sh) & 15; if (r > 0) s += kickerLetters.charAt(r); }
  return s;
}

// The hand-helper line from the unmasked values (high 0: low only; low 0: high only).
function handHelperText(h) {
  if (!h) return "";
  if (h.low === 0) return langFormat("HandHelper", describeHigh(h.high, h.sixPlus));
  if (h.high === 0) return langFormat("HandHelper", describeLow(h.low));
  return langFormat("HandHelperHiLo", describeHigh(h.high, h.sixPlus), describeLow(h.low));
}

// ---- colours ----------------------------------------------------------------
// The icon bar's set: the dark icons on a light button colour (luminance
// 0.299 r + 0.587 g + 0.114 b above 127), the light ones otherwise.
function iconSetFor(colour) {
  var m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(colour || "").trim());
  if (!m) return "dark";
  var y = 0.299 * parseInt(m[1], 16) + 0.587 * parseInt(m[2], 16) + 0.114 * parseInt(m[3], 16);
  return y > 127 ? "dark" : "light";
}

// ---- clock texts ------------------------------------------------------------
// The level clock: "h:mm:ss", hours only when above 0.
function levelClockText(seconds) {
  var s = Math.max(0, Math.floor(seconds));
  var h = Math.floor(s / 3600), mm = Math.floor(s / 60) % 60, ss = s % 60;
  var two = function (x) { return (x < 10 ? "0" : "") + x; };
  return h > 0 ? h + ":" + two(mm) + ":" + two(ss) : mm + ":" + two(ss);
}
