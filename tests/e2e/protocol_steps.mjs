// Runs a list of player-protocol steps against a DVService and prints one
// JSON object: each step's result and every message each client received.
// Usage: node protocol_steps.mjs WS_PORT STEPS_JSON
// Steps (each an object; `c` names the client):
//   {"open": c, "headers": {...}}          a new WebSocket connection
//   {"session": c, ...options}             Session (see player_protocol.mjs)
//   {"login": c, "player": p, "password": pw, ...options}   timed: ms, saltMs
//   {"send": c, "msg": {...}}              any message (ID and PNum added)
//   {"raw": c, "msg": {...}}               a message sent exactly as given
//   {"wait": c, "command": X, "timeout": ms, "where": {key: value, ...}}
//                                          (the first X with those values)
//   {"closed": c, "timeout": ms}           waits until the server closes it
//   {"quiet": ms}
// A step that fails records {"error": text} and the run goes on.
import { PlayerClient } from './player_protocol.mjs';

// A bound on waiting for an answer that only a hung server reaches.
const HANG_MS = 180000;

const port = Number(process.argv[2]);
const steps = JSON.parse(process.argv[3]);
const clients = {};
const results = [];
const started = Date.now();

for (const step of steps) {
  const r = { step: Object.keys(step)[0], at: Date.now() - started };
  try {
    if (step.open) {
      clients[step.open] = await PlayerClient.open(port, { headers: step.headers ?? {} });
    } else if (step.session) {
      r.value = await clients[step.session].session(step);
    } else if (step.login) {
      const t0 = Date.now();
      const out = await clients[step.login].login(step.player, step.password, { timeout: HANG_MS, ...step });
      r.value = out.login;
      r.next = out.next;
      // ms: Login to its answer; saltMs: LoginRequest to its LoginSalt, a
      // control answered at once on the same connection.
      if (out.sentAt) {
        r.ms = Date.now() - out.sentAt;
        r.saltMs = out.sentAt - t0;
      }
    } else if (step.send) {
      clients[step.send].send(step.msg);
    } else if (step.raw) {
      clients[step.raw].sendRaw(JSON.stringify(step.msg));
    } else if (step.wait) {
      const where = Object.entries(step.where ?? {});
      r.value = await clients[step.wait].waitFor(step.command, { timeout: step.timeout ?? HANG_MS,
                                                                   from: step.from ?? 0,
                                                                   pred: (m) => where.every(([k, v]) => m[k] === v) });
    } else if (step.closed) {
      const c = clients[step.closed];
      const t0 = Date.now();
      r.value = await c.waitClosed(step.timeout ?? HANG_MS);
      r.ms = c.closed.at - t0;
    } else if (step.quiet) {
      await new Promise((res) => setTimeout(res, step.quiet));
    }
  } catch (e) {
    r.error = String(e.message ?? e);
  }
  results.push(r);
}
const received = {};
for (const [name, c] of Object.entries(clients)) {
  received[name] = c.received;
  c.close();
}
// Exit only once the whole text is out (a pipe takes 64 KiB at a time).
process.stdout.write(JSON.stringify({ started, results, received }), () => process.exit(0));
