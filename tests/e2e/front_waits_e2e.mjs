// Nobody waits for somebody else's wait: eight logged-out players time
// LoginRequest -> LoginSalt, first alone, then while other sockets make the
// server wait on them. Usage: node front_waits_e2e.mjs <case> <wsPort> <seconds>
//   versions   16 sockets, each over and over: open, a Session with Version
//              "0.0", wait for the close (the kill message's one-second linger)
//   passwords  16 sockets, each logged out on its own session, sending wrong
//              passwords one after another (a one-second wait each)
// Prints one JSON line {quiet, attack} with the victims' reply counts and
// p50/p90/max in ms; the caller judges them.
//   download   the Administrator asks for a download of PlayerData.db (its
//              HRef printed); at a line on stdin eight players log in, the
//              time of each printed; at a second line the console leaves
import { AdminClient } from './admin_client.mjs';
import { PlayerClient } from './player_protocol.mjs';

const [, , which, portText, secondsText] = process.argv;
const port = Number(portText);
const seconds = Number(secondsText);
const fail = (why) => { console.error(`FAIL ${which}: ${why}`); process.exit(1); };

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => (s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : Infinity);
  return { n: s.length, p50: at(0.5), p90: at(0.9), max: s.length ? s[s.length - 1] : Infinity };
}

// One victim: LoginRequest -> LoginSalt until `until`, the round trips in ms.
async function victim(c, until, out) {
  while (Date.now() < until) {
    const from = c.received.length;
    const t0 = process.hrtime.bigint();
    c.send({ Response: 'LoginRequest', Player: 'Victim' });
    await c.waitFor('LoginSalt', { from, timeout: 30000 });
    out.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
}

async function measure(victims, ms) {
  const samples = [];
  const until = Date.now() + ms;
  await Promise.all(victims.map((v) => victim(v, until, samples)));
  return stats(samples);
}

// An attacker of the versions case: its own socket each round.
async function badVersion(stop) {
  while (!stop.now) {
    let c;
    try { c = await PlayerClient.open(port); } catch { continue; }
    c.send({ Response: 'Session', PC: 'attacker', Version: '0.0', Language: '0', SitePassword: '', PNum: '1' });
    await c.waitClosed(30000).catch(() => c.close());
  }
}

// An attacker of the passwords case: wrong passwords on one session.
async function badPassword(stop) {
  const c = await PlayerClient.open(port);
  await c.session();
  while (!stop.now && !c.closed) {
    const from = c.received.length;
    c.send({ Response: 'Login', Player: 'Target', Hash: '0'.repeat(64), NextHash: 'AB12CD34-' + '0'.repeat(64) });
    await c.waitFor('Login', { from, timeout: 30000 });
  }
  c.close();
}

const line = () => new Promise((r) => process.stdin.once('data', r));

async function download() {
  const [, , , , , argText] = process.argv;
  const args = JSON.parse(argText);
  const admin = await AdminClient.open(port);
  const r = await admin.login('Administrator', args.password);
  if (r.reply?.Command !== 'AdminLogin') fail('admin login: ' + JSON.stringify(r.reply));
  const d = await admin.request({ Command: 'SystemBrowseDownload', Path: args.data, Name: 'PlayerData.db' },
    'SystemBrowseDownload');
  console.log(JSON.stringify({ href: d.HRef }));
  await line();
  const ms = await Promise.all(Array.from({ length: 8 }, async (_, k) => {
    const t0 = Date.now();
    const c = await PlayerClient.open(port);
    await c.session();
    const { login } = await c.login(`P${k + 1}`, 'secret', { timeout: 120000 });
    if (login.Status !== 'Ok') fail(`P${k + 1} login: ${JSON.stringify(login)}`);
    await c.waitFor('PlayerSettings', { timeout: 120000 });
    c.close();
    return Date.now() - t0;
  }));
  console.log(JSON.stringify({ logins: ms }));
  await line();
  admin.close();
  process.exit(0);
}

async function main() {
  if (which === 'download') return download();
  const victims = [];
  for (let k = 0; k < 8; k += 1) {
    const c = await PlayerClient.open(port);
    await c.session();
    victims.push(c);
  }
  await measure(victims, 1000);  // warm-up
  const quiet = await measure(victims, seconds * 1000);
  const stop = { now: false };
  const attack = which === 'versions' ? badVersion : which === 'passwords' ? badPassword : null;
  if (!attack) fail('unknown case');
  const attackers = Array.from({ length: 16 }, () => attack(stop).catch(() => {}));
  await new Promise((r) => setTimeout(r, 1500));  // every attacker is in its wait
  const loaded = await measure(victims, seconds * 1000);
  stop.now = true;
  await Promise.all(attackers);
  for (const v of victims) v.close();
  console.log(JSON.stringify({ quiet, attack: loaded }));
  process.exit(0);
}

main().catch((e) => fail(e.stack || e.message));
