// The page's own record of its reconnecting, for the browser tests of the
// player client and the admin console: every timer the page sets while it
// handles a WebSocket's close (the retry it schedules), with the delay it
// asked for, when it was set, fired or cleared, and every close it handled.
// A retry's delay is judged by what the page scheduled, not by a clock
// outside the page: a loaded machine fires timers late, never sooner, so a
// wall-clock upper bound fails a sound page there, and a page that
// schedules the wrong delay fails this record anywhere.
//
// page.addInitScript(retryHooks) before the page loads; retries(page) reads
// the record ({ timers: [{ kind, ms, setAt, firedAt, clearedAt }], closes:
// [{ at, code }] }).
export function retryHooks() {
  const retry = { timers: [], closes: [] };
  window.pokerRetry = retry;
  let closing = 0;
  const byId = new Map();
  const setT = window.setTimeout, setI = window.setInterval, clearT = window.clearTimeout, clearI = window.clearInterval;
  const hook = (set, kind) => function (fn, ms, ...rest) {
    if (!closing || typeof fn !== "function") return set.call(window, fn, ms, ...rest);
    const t = { kind, ms, setAt: Date.now(), firedAt: null, clearedAt: null };
    retry.timers.push(t);
    const id = set.call(window, function (...args) { if (t.firedAt === null) t.firedAt = Date.now(); return fn.apply(this, args); }, ms, ...rest);
    byId.set(id, t);
    return id;
  };
  const unhook = (clear) => function (id) {
    const t = byId.get(id);
    if (t && t.firedAt === null && t.clearedAt === null) t.clearedAt = Date.now();
    return clear.call(window, id);
  };
  window.setTimeout = hook(setT, "timeout");
  window.setInterval = hook(setI, "interval");
  window.clearTimeout = unhook(clearT);
  window.clearInterval = unhook(clearI);
  const d = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onclose");
  Object.defineProperty(WebSocket.prototype, "onclose", {
    configurable: true, enumerable: d.enumerable, get() { return d.get.call(this); },
    set(fn) {
      d.set.call(this, typeof fn !== "function" ? fn : function (e) {
        retry.closes.push({ at: Date.now(), code: e.code });
        closing++;
        try { return fn.call(this, e); } finally { closing--; }
      });
    },
  });
}

export const retries = (page) => page.evaluate(() => window.pokerRetry);
