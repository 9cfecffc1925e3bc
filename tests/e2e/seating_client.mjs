// Keeps npm `ws` player clients open against a DVService and runs steps
// read one JSON object per line on stdin; answers one JSON line per step on
// stdout (the Python side checks the server's files between steps).
// Usage: node seating_client.mjs WS_PORT
// Steps (`c` names the client):
//   {"open": c, "headers": {...}}     a connection, with extra handshake headers
//   {"login": c, "player": p, "password": pw}   Session, LoginRequest, Login
//   {"session": c, "pc": pc}          Session alone (a connection that never logs in)
//   {"admin": c, "user": u, "password": pw}  a console on /admin, logged in
//                                     (its sends carry the SessionID)
//   {"send": c, "msg": {...}}         any message (ID and PNum added)
//   {"wait": c, "command": X, "timeout": ms, "match": {...}}  the first message
//                                     since the client's mark with these fields
//   {"mark": c}                       later waits look from here on
//   {"received": c, "from": n}        every message since the mark (or since
//                                     index n of all the client received)
//   {"close": c}
import { AdminClient } from './admin_client.mjs';
import { HANG, PlayerClient } from './player_protocol.mjs';
import readline from 'node:readline';

const port = Number(process.argv[2]);
const clients = {};
const marks = {};
const out = (o) => process.stdout.write(JSON.stringify(o) + '\n');

const rl = readline.createInterface({ input: process.stdin });
for await (const line of rl) {
  if (!line.trim()) continue;
  const step = JSON.parse(line);
  const r = { ok: true };
  try {
    if (step.open) {
      clients[step.open] = await PlayerClient.open(port, { headers: step.headers ?? {} });
      marks[step.open] = 0;
    } else if (step.login) {
      const c = clients[step.login];
      await c.session({});
      const res = await c.login(step.player, step.password);
      r.value = res.login;
    } else if (step.admin) {
      clients[step.admin] = await AdminClient.open(port);
      marks[step.admin] = 0;
      r.value = (await clients[step.admin].login(step.user, step.password)).reply;
    } else if (step.session) {
      r.value = await clients[step.session].session(step.pc ? { pc: step.pc } : {});
    } else if (step.send) {
      clients[step.send].send(step.msg);
    } else if (step.wait) {
      const c = clients[step.wait];
      const match = step.match ?? {};
      r.value = await c.waitFor(step.command, {
        timeout: step.timeout ?? HANG, from: marks[step.wait] ?? 0,
        pred: (m) => Object.entries(match).every(([k, v]) => JSON.stringify(m[k]) === JSON.stringify(v)),
      });
    } else if (step.mark) {
      marks[step.mark] = clients[step.mark].received.length;
    } else if (step.received) {
      r.value = clients[step.received].received.slice(step.from ?? marks[step.received] ?? 0);
    } else if (step.close) {
      clients[step.close].close();
    }
  } catch (e) {
    r.ok = false;
    r.error = String(e.message ?? e);
  }
  out(r);
}
for (const c of Object.values(clients)) c.close();
process.exit(0);
