// Masked cards. The server sends the player's own hole cards and hand values
// combined by exclusive or with key bytes of SHA-256(eSeed + salt); only a
// client that knows the seed recovers them.

// The six cards of an ECards message: card i XOR hex digits 2i-1..2i of the
// key; a result outside 0..53 (or a malformed field) is no card (0).
function unmaskCards(seed, salt, masked) {
  var k = sha256Hex(seed + salt);
  var out = [];
  for (var i = 0; i < 6; i++) {
    var field = str(masked[i]);
    var v = /^[0-9A-Fa-f]{1,2}$/.test(field) ? parseInt(field, 16) ^ parseInt(k.substr(2 * i, 2), 16) : -1;
    if (v < 0 || v > 53) debugLog("ERR", "Command: ECards  Card" + (i + 1) + " " + field + " unmasks outside 0..53");
    out.push(v >= 0 && v <= 53 ? v : 0);
  }
  return out;
}

// One hand value of a HandHelper message: the rank XOR the first 8 hex digits
// of the key read as a 32-bit number (0 for a malformed rank).
function unmaskRank(seed, salt, rank) {
  var r = str(rank);
  if (!/^[0-9A-Fa-f]{1,8}$/.test(r)) return 0;
  var h = parseInt(sha256Hex(seed + salt).substr(0, 8), 16);
  return (parseInt(r, 16) ^ h) >>> 0;
}

// Hole cards a game uses, by the game word of the table.
function holeCardCount(game) {
  switch (game) {
    case "omaha": return 4;
    case "omaha5": return 5;
    case "omaha6": return 6;
    case "stud": case "razz": return 7;
    default: return 2;
  }
}

// The cards the player holds, from the six unmasked values: cards 1-2
// always, 3-4 for 3 to 6 hole cards, 5 for 5 or 6, 6 for 6; in the
// seven-card games the value of card 3 is the newest down card (the seventh).
function holeCards(game, six) {
  var n = holeCardCount(game);
  if (n === 7) return [six[0], six[1], 0, 0, 0, 0, six[2]];
  return six.slice(0, Math.min(n, 6));
}

var suitLetters = "cdhs", rankLetters = "23456789TJQKA";
function cardText(code) {
  if (code < 1 || code > 52) return "";
  return rankLetters.charAt(Math.floor((code - 1) / 4)) + suitLetters.charAt((code - 1) % 4);
}

handlers.ECards = function (m) {
  var t = tableOf(m, true);
  if (!t) return;
  var six = unmaskCards(client.eSeed, str(m.Salt), [m.Card1, m.Card2, m.Card3, m.Card4, m.Card5, m.Card6]);
  t.hole = holeCards(t.game, six);
  t.holeHand = str(m.Hand);
  t.holeShown = isYes(m.Show);
  t.holeGhost = false;
  t.holeFresh = true;
  var texts = [];
  for (var i = 0; i < t.hole.length; i++) if (t.hole[i] > 0) texts.push(cardText(t.hole[i]));
  addHistory(t, t.holeHand, [langFormat("HHDealt", str(client.player.name), "[" + texts.join(" ") + "]")]);
  t.replayCards[t.holeHand] = t.hole.slice();
  draw.ECards(m, t);
};

handlers.HandHelper = function (m) {
  var t = tableOf(m, true);
  if (!t) return;
  t.handHelper = {
    high: unmaskRank(client.eSeed, str(m.HSalt), m.HRank),
    low: unmaskRank(client.eSeed, str(m.LSalt), m.LRank),
    sixPlus: isYes(m.SixPlus)
  };
  draw.HandHelper(m, t);
};
