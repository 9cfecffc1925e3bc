// Runs console commands in order for tests/e2e/admin_accounts_e2e.py:
//   node admin_accounts_steps.mjs '{"wsPort":..,"password":..,"commands":[{"send":{..},"reply":"AdminMessage"}]}'
// logs in as the administrator and prints one JSON array: each command's
// reply (its first message of the named Command after sending), or null.
//
// With "consoles" ({"name": {"user": .., "password": ..}}) every console
// logs in first, a command runs on the console named by its "as" (the first
// one otherwise), a command without "reply" waits "wait" ms instead (after
// the replies to an AdminRightsInit sent behind it, see AdminClient.settle), and
// "players" ([[name, password], ..]) are real player clients logged in
// before the commands; "guests" ([[name, pc], ..]) are player clients that
// open their session with that PC and never log in, and "$name" as a value
// in a command stands for the guest's session ID ("@name" for a console's); a step {"closed": console}
// waits for the server to close that console's connection. The output is then {"replies": [..], "received":
// {console or player: [every message it received]}, "closed": {console: {code, at} or null}}.
import { AdminClient, HANG } from './admin_client.mjs';
import { PlayerClient } from './player_protocol.mjs';

const args = JSON.parse(process.argv[2] || '{}');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const strip = ({ _at, ...rest }) => rest;

const consoles = {};
for (const [name, c] of Object.entries(args.consoles ?? { admin: { user: 'Administrator', password: args.password } })) {
  consoles[name] = await AdminClient.open(args.wsPort);
  const r = await consoles[name].login(c.user, c.password);
  if (r.reply?.Command !== 'AdminLogin') throw new Error(`login of ${c.user}: ${JSON.stringify(r.reply)}`);
}
const players = {};
for (const [name, password] of args.players ?? []) {
  players[name] = await PlayerClient.open(args.wsPort);
  await players[name].session();
  await players[name].login(name, password);
}
const guests = {};
for (const [name, pc] of args.guests ?? []) {
  players[name] = await PlayerClient.open(args.wsPort);
  guests[name] = (await players[name].session({ pc })).ID;
}
// "@name" stands for that console's session ID.
const withGuests = (send) => JSON.parse(JSON.stringify(send), (k, v) => {
  if (typeof v === 'string' && v.startsWith('$') && v.slice(1) in guests) return guests[v.slice(1)];
  if (typeof v === 'string' && v.startsWith('@') && v.slice(1) in consoles) return consoles[v.slice(1)].sessionID;
  return v;
});
const first = Object.keys(consoles)[0];
const out = [];
for (const step of args.commands) {
  if (step.closed) {
    out.push(await consoles[step.closed].waitClosed(step.timeout ?? HANG).then((x) => x, () => null));
    continue;
  }
  const c = consoles[step.as ?? first];
  step.send = withGuests(step.send);
  const from = c.received.length;
  c.send(step.send);
  if (!step.reply) {
    // What the command pushes at once is in before the wait, however slow
    // the machine; the wait is for what comes later.
    await c.settle();
    await sleep(step.wait ?? 500);
    out.push(null);
    continue;
  }
  // A step with its own timeout may answer nothing: the window for that
  // answer starts once the console's earlier answers are in.
  if (step.timeout !== undefined) await c.settle();
  out.push(await c.waitFor(step.reply, { from, timeout: step.timeout ?? HANG }).then(strip, () => null));
}
await sleep(args.settle ?? 0);
const received = {};
const closed = Object.fromEntries(Object.entries(consoles).map(([name, c]) => [name, c.closed]));
for (const [name, c] of [...Object.entries(consoles), ...Object.entries(players)]) {
  received[name] = c.received.map(strip);
  c.close();
}
// Exits once the whole text is written (a pipe takes it in pieces).
process.stdout.write(JSON.stringify(args.consoles ? { replies: out, received, closed } : out) + '\n', () => process.exit(0));
