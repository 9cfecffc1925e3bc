"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { loadClient } = require("./client_loader.cjs");

test("the outgoing meter keeps the last 60 s in one-second buckets", () => {
  const c = loadClient("all");
  const t0 = 1700000000000;  // a whole second
  c.meterOut(100, t0);
  c.meterOut(50, t0 + 999);           // same second
  c.meterOut(10, t0 + 30000);
  assert.strictEqual(c.meterOutLastMinute(t0 + 30000), 160);
  assert.strictEqual(c.meterOutLastMinute(t0 + 59999), 160);  // second 59: the first bucket still counts
  assert.strictEqual(c.meterOutLastMinute(t0 + 60000), 10);   // the first second has left the window
  c.meterOut(5, t0 + 60500);
  assert.strictEqual(c.meterOutLastMinute(t0 + 89999), 15);
  assert.strictEqual(c.meterOutLastMinute(t0 + 90000), 5);
  assert.strictEqual(c.meterOutLastMinute(t0 + 10 * 60000), 0);  // a long gap empties everything
  assert.strictEqual(c.meters.bytesOut, 165);
  assert.strictEqual(c.meters.messagesOut, 4);
  // A clock that steps back does not lose or double-count.
  c.meterOut(7, t0 + 10 * 60000);
  c.meterOut(3, t0 + 10 * 60000 - 5000);
  assert.strictEqual(c.meterOutLastMinute(t0 + 10 * 60000), 10);
});

test("every second of a minute: the window sum equals a recount", () => {
  const c = loadClient("all");
  const t0 = 1700000000000;
  const log = [];
  for (let ms = 0; ms < 180000; ms += 337) {
    const n = (ms * 7) % 101;
    c.meterOut(n, t0 + ms);
    log.push([Math.floor((t0 + ms) / 1000), n]);
    const sec = Math.floor((t0 + ms) / 1000);
    const want = log.filter(([s]) => s > sec - 60).reduce((a, [, b]) => a + b, 0);
    assert.strictEqual(c.meterOutLastMinute(t0 + ms), want, "at " + ms);
  }
});

test("sending counts the UTF-8 bytes of each frame; receiving counts incoming ones", () => {
  const c = loadClient("all");
  const ws = c.__sockets[0];
  ws.open();
  const frame = ws.sent[0];
  assert.strictEqual(c.meters.bytesOut, Buffer.byteLength(frame, "utf8"));
  ws.message('{"Command":"Permissions","Perms":"\u00e9"}');
  assert.strictEqual(c.meters.bytesIn, Buffer.byteLength('{"Command":"Permissions","Perms":"\u00e9"}', "utf8"));
});
