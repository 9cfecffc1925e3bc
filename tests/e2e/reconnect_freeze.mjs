// Refused Reconnects freeze nobody (run by protocol_e2e.py): Bob and Ann log
// in and open a ring table; then one bare connection per session ID (and a
// few IDs beyond) sends a Reconnect with the largest packet number and no
// proof. Each real player must still be answered (Balance, whose money
// members are reported with their JSON types), still chat at the table, and
// still reconnect with his own proof on a new connection, numbering going on.
// Usage: node reconnect_freeze.mjs PORT TABLE; prints what was seen as JSON.
// Every wait is on its answer, with the shared deadline only a hang reaches.
import { PlayerClient, sha256Hex } from './player_protocol.mjs';

const port = Number(process.argv[2]);
const table = process.argv[3];
const out = { players: {} };
const players = {};

const types = (m) => Object.fromEntries(
  ['Available', 'Available2', 'InPlay', 'InPlay2', 'Total', 'Total2'].map((k) => [k, typeof m[k]]));

for (const name of ['Bob', 'Ann']) {
  const c = await PlayerClient.open(port);
  const s = await c.session();
  const { login, next } = await c.login(name, 'secret');
  if (login.Status !== 'Ok') throw new Error(name + ' login: ' + JSON.stringify(login));
  const from = c.received.length;
  c.send({ Response: 'OpenTable', Table: table, Type: 'R', Password: '' });
  await c.waitFor('OpenTable', { from });
  players[name] = { c, s, next };
}

const last = Math.max(...Object.values(players).map((p) => parseInt(p.s.ID, 16)));
const forged = [];
for (let id = 1; id <= last + 3; id++) {
  const f = await PlayerClient.open(port);
  f.id = id.toString(16).toUpperCase().padStart(8, '0');
  f.send({ Response: 'Reconnect', PNum: '9223372036854775807' });
  forged.push(f);
}
const closed = await Promise.all(forged.map((f) => f.waitClosed().then(() => true, () => false)));
out.forgedClosed = closed.every(Boolean);
out.forgedTexts = [...new Set(forged.flatMap((f) => f.received.map((m) => m.Text)))].sort();

const answer = (c, command, msg, pred) => {
  const from = c.received.length;
  c.send(msg);
  return c.waitFor(command, { from, pred }).catch(() => null);
};

for (const [name, p] of Object.entries(players)) {
  const r = {};
  const bal = await answer(p.c, 'Balance', { Response: 'Balance' });
  r.balance = bal && types(bal);
  const chat = await answer(p.c, 'Chat', { Response: 'Chat', Table: table, Type: 'R', Text: 'still here' },
    (m) => m.Player === name);
  r.chat = chat && chat.Text;
  const d = await PlayerClient.open(port);
  d.id = p.s.ID;
  d.pnum = p.c.pnum;
  const back = await answer(d, 'RefreshTables',
    { Response: 'Reconnect', Player: name, ReconKey: p.s.ReconKey, PWHash: sha256Hex(p.next + p.s.ID) });
  r.reconnect = back && back.Command;
  const after = await answer(d, 'LogoutRequest', { Response: 'LogoutRequest' });
  r.after = after && after.Message;
  out.players[name] = r;
  d.close();
  p.c.close();
}
process.stdout.write(JSON.stringify(out), () => process.exit(0));
