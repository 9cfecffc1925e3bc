// Traffic meters: bytes in and out (the UTF-8 length of each message), and the
// outgoing bytes of the last 60000 ms kept in 60 one-second buckets, so that
// counting a message and reading the minute's total are O(1) (amortised).
var meters = {
  bytesIn: 0, bytesOut: 0, messagesIn: 0, messagesOut: 0,
  buckets: [], bucketSecond: -1, minuteOut: 0
};
(function () { for (var i = 0; i < 60; i++) meters.buckets.push(0); })();

function meterNow() { return Date.now(); }

// Moves the window to the second of nowMs, emptying the buckets that fell out.
function meterAdvance(nowMs) {
  var sec = Math.floor(nowMs / 1000);
  if (meters.bucketSecond < 0) { meters.bucketSecond = sec; return; }
  if (sec <= meters.bucketSecond) return;  // same second, or the clock went back: keep the window
  var steps = Math.min(sec - meters.bucketSecond, 60);
  for (var i = 1; i <= steps; i++) {
    var b = (meters.bucketSecond + i) % 60;
    meters.minuteOut -= meters.buckets[b];
    meters.buckets[b] = 0;
  }
  meters.bucketSecond = sec;
}

function meterIn(bytes) { meters.bytesIn += bytes; meters.messagesIn++; }

function meterOut(bytes, nowMs) {
  meterAdvance(nowMs === undefined ? meterNow() : nowMs);
  meters.bytesOut += bytes;
  meters.messagesOut++;
  meters.buckets[meters.bucketSecond % 60] += bytes;
  meters.minuteOut += bytes;
}

// Outgoing bytes of the last minute (the current second and the 59 before it).
function meterOutLastMinute(nowMs) {
  meterAdvance(nowMs === undefined ? meterNow() : nowMs);
  return meters.minuteOut;
}
