// The dispatcher. Each frame is parsed and handled inside its own try/catch,
// so a malformed frame, an unknown command or a failing handler writes its
// debug line and the next frame is handled as usual. A message for an open
// table whose animation is running waits in that table's queue and is
// handled, in arrival order, once the animation ends; messages for other
// tables pass it.
var handlers = {};

function receive(text) {
  meterIn(utf8Length(text));
  var m;
  try {
    m = JSON.parse(text);
  } catch (e) {
    debugLog("ERR", (e && e.message ? e.message : String(e)) + " " + text);
    return;
  }
  if (m === null || typeof m !== "object" || Array.isArray(m)) {
    debugLog("ERR", "Not a message object: " + text);
    return;
  }
  dispatch(m);
}

function dispatch(m) {
  if (client.quit) return;
  if (m.Table !== undefined && m.Type !== undefined) {
    var t = client.tables[m.Type + m.Table];
    if (t !== undefined && t.anim > 0) {
      t.queue.push(m);
      return;
    }
  }
  handle(m);
}

function handle(m) {
  var name = m.Command;
  try {
    if (typeof name !== "string" || !Object.prototype.hasOwnProperty.call(handlers, name)) {
      throw new Error("Unknown command");
    }
    handlers[name](m);
  } catch (e) {
    debugLog("ERR", "Command: " + name + "  Error: " + (e && e.message ? e.message : String(e)));
  }
}

// Animations of a table window: the view calls animStart when one begins and
// animEnd when it is over; when none is left running, the held messages are
// handled in order (stopping again if one of them starts an animation).
function animStart(t) { t.anim++; }

function animEnd(t) {
  if (t.anim > 0) t.anim--;
  if (t.anim === 0) releaseHeld(t);
}

function releaseHeld(t) {
  if (t.releasing) return;
  t.releasing = true;
  try {
    while (t.anim === 0 && t.queue.length > t.queueHead && !client.quit && client.tables[t.key] === t) {
      var m = t.queue[t.queueHead];
      t.queue[t.queueHead++] = undefined;
      handle(m);
    }
  } finally {
    t.releasing = false;
    if (t.queueHead >= t.queue.length) { t.queue.length = 0; t.queueHead = 0; }
    else if (t.queueHead > 1024) { t.queue = t.queue.slice(t.queueHead); t.queueHead = 0; }
  }
}

function heldCount(t) { return t.queue.length - t.queueHead; }

// The open table a table command names, or null (logged) when the table is
// not open, or, for commands that need the picture (needBuilt), not built yet.
function tableOf(m, needBuilt) {
  var t = client.tables[str(m.Type) + str(m.Table)];
  if (t === undefined) return null;
  if (needBuilt && !t.built) return null;
  return t;
}

// A seat number of a table command: 1..the table's seats, else null (logged).
function seatOf(t, m, key, allowZero) {
  var raw = m[key === undefined ? "Seat" : key];
  var s = num(raw);
  if (allowZero && s === 0) return 0;
  if (s !== Math.floor(s) || s < 1 || s > t.seats) {
    debugLog("ERR", "Command: " + m.Command + "  Seat " + str(raw) + " outside 1.." + t.seats + " of " + t.key);
    return null;
  }
  return s;
}

// A card code 0..53; anything else reads as no card (logged).
function cardOf(v, command) {
  var c = num(v);
  if (c !== Math.floor(c) || c < 0 || c > 53) {
    debugLog("ERR", "Command: " + command + "  Card " + str(v) + " outside 0..53");
    return 0;
  }
  return c;
}
