// The logins list a new visitor gets after players left, against a real
// DVService: in each round one player logs out and another is terminated
// (from the console, or through the API every fourth round) at the same
// moment, and once both connections have ended (however long that takes on
// a loaded machine) and half a second more, a new visitor's full Logins
// packet is read.
// Every other round the players leave more than a second after they logged
// in (the logins thread is free to broadcast at once), the others leave at
// once (a broadcast is still due). A player who stays in the lobby the whole
// time keeps the list the changes build.
// Usage: node logins_list_e2e.mjs WS_PORT HTTP_PORT ADMIN_PASSWORD API_PASSWORD ROUNDS
// Prints one JSON object: {rounds: [{round, by, players, total}], kept: [...], keptTotal}.
import { AdminClient } from './admin_client.mjs';
import { HANG, PlayerClient } from './player_protocol.mjs';

const [port, httpPort, adminPassword, apiPassword, rounds] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function player(name) {
  const c = await PlayerClient.open(Number(port));
  const s = await c.session();
  const { login } = await c.login(name, 'secret');
  if (login.Status !== 'Ok') throw new Error(`${name}: ${JSON.stringify(login)}`);
  return { c, id: s.ID };
}

// The list a client holds after the Logins packets it received, applied as
// the browser client applies them (Clear replaces, Remove goes first).
function held(received) {
  const names = new Set();
  let total = null;
  for (const m of received) {
    if (m.Command !== 'Logins') continue;
    if (m.Clear === 'Yes') names.clear();
    for (const n of m.Remove ?? []) names.delete(n);
    for (const n of m.Player ?? []) names.add(n);
    total = m.Total;
  }
  return { names: [...names].sort(), total };
}

const keeper = await player('Keeper');
const admin = await AdminClient.open(Number(port));
const adminLogin = await admin.login('Administrator', adminPassword);
if (adminLogin.reply?.Command !== 'AdminLogin') throw new Error(`console: ${JSON.stringify(adminLogin.reply)}`);

const out = { rounds: [] };
for (let round = 0; round < Number(rounds); round++) {
  const leaver = await player('Leaver');
  const gone = await player('Gone');
  if (round % 2 === 0) await sleep(1100);
  const viaAPI = round % 4 === 3;
  leaver.c.send({ Response: 'Logout' });
  let api = null;
  if (viaAPI) {
    const q = new URLSearchParams({ Command: 'ConnectionsTerminate', Password: apiPassword, SessionID: gone.id });
    api = fetch(`http://127.0.0.1:${httpPort}/api?${q}`).then((r) => r.text());
  } else {
    admin.send({ Command: 'ConnectionsTerminate', Connections: [gone.id] });
  }
  // The room as it is: both have left once their connections ended.
  await leaver.c.waitClosed();
  await gone.c.waitClosed();
  await sleep(500);
  const visitor = await PlayerClient.open(Number(port));
  await visitor.session();
  const full = await visitor.waitFor('Logins', { pred: (m) => m.Clear === 'Yes' });
  out.rounds.push({ round, by: viaAPI ? 'API' : 'console', players: full.Player ?? [], total: full.Total });
  visitor.close();
  if (api) out.rounds[round].api = await api;
}
// The last changes reach the keeper (the next broadcasts): awaited until his
// list is the room's, or a hang's deadline; what he holds is checked either way.
for (const end = Date.now() + HANG; Date.now() < end; await sleep(100)) {
  const now = held(keeper.c.received);
  if (now.total === 1 && now.names.join() === 'Keeper') break;
}
const k = held(keeper.c.received);
out.kept = k.names;
out.keptTotal = k.total;
keeper.c.close();
admin.close();
process.stdout.write(JSON.stringify(out), () => process.exit(0));
