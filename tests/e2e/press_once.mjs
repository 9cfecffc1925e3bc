// What one key press or one click did in a page of the player client or the
// admin console, for the tests that check that Enter in a dialog acts once:
// every WebSocket frame the page sent while the event was being handled, and
// the windows open once it was. The page's own sending is watched (its
// sockets' send), from the first handler of the event (a capturing one on the
// window) to the last (the key's keyup, or the click, reaching the window),
// so a server's later answer is not taken for the press's doing. The windows
// are read when the key's keydown (or the click) has been handled.
//
//   const r = await pressOnce(page, "key", () => page.press("#F", "Enter"));
//   r.sent: [{Command or Response, ...}] (without SessionID), r.windows: ids
export async function pressOnce(page, kind, act) {
  await page.evaluate((k) => {
    if (!window.__sends) {
      window.__sends = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        let m;
        try { m = JSON.parse(String(data)); } catch { m = { raw: String(data) }; }
        delete m.SessionID;
        window.__sends.push(m);
        return send.call(this, data);
      };
    }
    // a message box's id counts up: "Msg" stands for any
    const windows = () => (window.pokerShell ? window.pokerShell.wins.map((w) => w.id || w.el[0].classList[0])
      : window.adminTest.dialogs()).map((id) => (/^Msg\d+$/.test(id) ? "Msg" : id));
    const first = k === "key" ? "keydown" : "click", last = k === "key" ? "keyup" : "click";
    window.__press = null;
    let from = 0, shown = null;
    window.addEventListener(first, () => { from = window.__sends.length; }, { capture: true, once: true });
    window.addEventListener(first, () => { shown = windows(); }, { once: true });
    window.addEventListener(last, () => { window.__press = { sent: window.__sends.slice(from), windows: shown || windows() }; }, { once: true });
  }, kind);
  await act();
  await page.waitForFunction(() => window.__press !== null, null, { timeout: 300000 });  // a hang's deadline
  return page.evaluate(() => window.__press);
}

// A frame's name: its Command (console) or Response (player client).
export const frameName = (m) => m.Command || m.Response || m.raw;
// What a press sent, by name, without the keep-alive answers.
export const namesOf = (r) => r.sent.map(frameName).filter((n) => n !== "Pong" && n !== "Ping");
