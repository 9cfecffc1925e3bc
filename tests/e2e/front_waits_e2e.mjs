// Nobody waits for somebody else's wait. Usage:
//   node front_waits_e2e.mjs <case> <wsPort> <rounds>
// Sixteen attackers make the server wait on them, all at one moment, in
// rounds; each attack round is followed by a control round in which the
// same sixteen ask something the server answers at once, by the same path:
//   versions   the attackers are fresh sockets sending a Session with
//              Version "0.0" (answered by the kill message, then the
//              connection lingers a second and closes); control: a Session
//              with the right Version
//   passwords  the attackers are logged-out sessions sending a wrong
//              password (answered after the second the guesser's own
//              connection waits); control: a Login for an unknown player,
//              which goes by the same worker path and is answered at once
// Meanwhile eight victims, logged out, each on its own connection, ask over
// and over (LoginRequest, then a Login for an unknown player, so both the
// event loops and the worker pool serve them) until the round ends; a
// control round lasts at least as long as the attack round before it.
//
// The sixteen messages of a round go out together, and the server holds at
// most eight event loops and eight workers: were an attacker's wait slept on
// a thread that serves others, the attackers that thread serves next would
// be answered a whole wait after the first, in every round, however fast the
// machine. A round's spread is the time between its first and its last
// attacker answer; the victims' worst is their slowest answer. Prints one
// JSON line {attack: [...], control: [...]}, a round each
// {spread, victimsWorst, victimAnswers, ms}; the caller judges them.
//   download   the Administrator asks for a download of PlayerData.db (its
//              HRef printed); at a line on stdin eight players log in, the
//              time of each printed; at a second line the console leaves
import { AdminClient } from './admin_client.mjs';
import { PlayerClient } from './player_protocol.mjs';

const [, , which, portText, roundsText] = process.argv;
const port = Number(portText);
const rounds = Number(roundsText);
const fail = (why) => { console.error(`FAIL ${which}: ${why}`); process.exit(1); };
// A bound on waiting for an answer that only a hung server reaches.
const HANG_MS = 180000;
const ATTACKERS = 16;
const VICTIMS = 8;
const now = () => Number(process.hrtime.bigint()) / 1e6;

// A victim asks until `stop.now`: LoginRequest, then a Login for an unknown
// player. Answers {worst, answers}.
async function victim(c, stop) {
  let worst = 0;
  let answers = 0;
  do {
    for (const [msg, reply] of [[{ Response: 'LoginRequest', Player: 'Victim' }, 'LoginSalt'],
      [{ Response: 'Login', Player: 'Nobody', Hash: '0'.repeat(64), NextHash: 'AB12CD34-' + '0'.repeat(64) },
        'Login']]) {
      const from = c.received.length;
      const t0 = now();
      c.send(msg);
      await c.waitFor(reply, { from, timeout: HANG_MS });
      worst = Math.max(worst, now() - t0);
      answers += 1;
    }
  } while (!stop.now);
  return { worst, answers };
}

async function sessionOf(c) {
  await c.session();
  return c;
}

// One round: the attackers' messages go out together while the victims ask.
// `prepare` answers the sixteen clients, `ask(c)` sends one's message and
// answers the promise of its answer (a received message), `after` waits for
// what the round leaves (the lingering sockets' close). Lasts at least minMs.
async function round(victims, { prepare, ask, after }, minMs = 0) {
  const clients = await prepare();
  const stop = { now: false };
  const t0 = now();
  const asking = victims.map((v) => victim(v, stop));
  const sentAt = Date.now();
  const answered = await Promise.all(clients.map((c) => ask(c)));
  const times = answered.map((m) => m._at - sentAt);
  if (after) await after(clients);
  while (now() - t0 < minMs) await new Promise((r) => setTimeout(r, 20));
  stop.now = true;
  const seen = await Promise.all(asking);
  return {
    spread: Math.max(...times) - Math.min(...times),
    first: Math.min(...times),
    victimsWorst: Math.round(Math.max(...seen.map((v) => v.worst))),
    victimAnswers: seen.map((v) => v.answers),
    ms: Math.round(now() - t0),
  };
}

const openMany = (n) => Promise.all(Array.from({ length: n }, () => PlayerClient.open(port)));

const cases = {
  versions: () => ({
    attack: {
      prepare: () => openMany(ATTACKERS),
      ask: (c) => {
        const m = c.waitFor('Message', { timeout: HANG_MS, pred: (x) => x.Disconnect === 'Yes' });
        c.send({ Response: 'Session', PC: 'attacker', Version: '0.0', Language: '0', SitePassword: '', PNum: '1' });
        return m;
      },
      // The linger is the attacker's own: its socket closes after it.
      after: (clients) => Promise.all(clients.map((c) => c.waitClosed(HANG_MS))),
    },
    control: {
      prepare: () => openMany(ATTACKERS),
      ask: (c) => {
        const m = c.waitFor('Session', { timeout: HANG_MS });
        c.send({ Response: 'Session', PC: 'control', Version: '7.19', Language: '0', SitePassword: '', PNum: '1' });
        return m;
      },
      after: async (clients) => {
        for (const c of clients) c.close();
        await Promise.all(clients.map((c) => c.waitClosed(HANG_MS)));
      },
    },
  }),
  passwords: async () => {
    const attackers = await Promise.all((await openMany(ATTACKERS)).map(sessionOf));
    const login = (player) => (c) => {
      const from = c.received.length;
      const m = c.waitFor('Login', { from, timeout: HANG_MS });
      c.send({ Response: 'Login', Player: player, Hash: '0'.repeat(64), NextHash: 'AB12CD34-' + '0'.repeat(64) });
      return m;
    };
    return {
      attack: { prepare: async () => attackers, ask: login('Target') },
      control: { prepare: async () => attackers, ask: login('Nobody') },
      attackers,
    };
  },
};

async function main() {
  if (which === 'download') return download();
  if (!cases[which]) fail('unknown case');
  const victims = await Promise.all((await openMany(VICTIMS)).map(sessionOf));
  const c = await cases[which]();
  await round(victims, c.control);  // warm-up
  const out = { attack: [], control: [] };
  for (let r = 0; r < rounds; r += 1) {
    const a = await round(victims, c.attack);
    out.attack.push(a);
    out.control.push(await round(victims, c.control, a.ms));
  }
  for (const v of [...victims, ...(c.attackers ?? [])]) v.close();
  console.log(JSON.stringify(out));
  process.exit(0);
}

const line = () => new Promise((r) => process.stdin.once('data', r));

async function download() {
  const [, , , , , argText] = process.argv;
  const args = JSON.parse(argText);
  const admin = await AdminClient.open(port);
  const r = await admin.login('Administrator', args.password, { timeout: HANG_MS });
  if (r.reply?.Command !== 'AdminLogin') fail('admin login: ' + JSON.stringify(r.reply));
  const d = await admin.request({ Command: 'SystemBrowseDownload', Path: args.data, Name: 'PlayerData.db' },
    'SystemBrowseDownload', { timeout: HANG_MS });
  console.log(JSON.stringify({ href: d.HRef }));
  await line();
  const ms = await Promise.all(Array.from({ length: 8 }, async (_, k) => {
    const t0 = Date.now();
    const c = await PlayerClient.open(port);
    await c.session();
    const { login } = await c.login(`P${k + 1}`, 'secret', { timeout: HANG_MS });
    if (login.Status !== 'Ok') fail(`P${k + 1} login: ${JSON.stringify(login)}`);
    await c.waitFor('PlayerSettings', { timeout: HANG_MS });
    c.close();
    return Date.now() - t0;
  }));
  console.log(JSON.stringify({ logins: ms }));
  await line();
  admin.close();
  process.exit(0);
}

main().catch((e) => fail(e.stack || e.message));
