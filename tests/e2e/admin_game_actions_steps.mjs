// The ring tables' console actions and views against real seated players,
// for tests/e2e/admin_game_actions_e2e.py:
//   node admin_game_actions_steps.mjs '{"wsPort":..,"password":..}'
// Three consoles log in (A the administrator, B the profile Eve, C the
// profile Olga, who may touch only her own tables); Ann and Bob sit at
// "Run", Cy and Dee at "View". Prints one JSON object: the named replies (an
// AdminMessage's lines, or null when none came) and what each console and
// player received at the marked points.
import { AdminClient } from './admin_client.mjs';
import { PlayerClient } from './player_protocol.mjs';

const args = JSON.parse(process.argv[2] || '{}');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const strip = ({ _at, ...rest }) => rest;
const out = {};

const consoles = {};
for (const [name, user, password] of [['A', 'Administrator', args.password], ['B', 'Eve', 'secret'],
  ['C', 'Olga', 'secret']]) {
  consoles[name] = await AdminClient.open(args.wsPort);
  const r = await consoles[name].login(user, password);
  if (r.reply?.Command !== 'AdminLogin') throw new Error(`login of console ${name}: ${JSON.stringify(r.reply)}`);
}
const { A, B, C } = consoles;

const players = {};
async function sit(name, table, seat) {
  const p = await PlayerClient.open(args.wsPort);
  await p.session();
  await p.login(name, 'secret');
  players[name] = p;
  const ring = { Table: table, Type: 'R' };
  p.send({ Response: 'OpenTable', ...ring });
  p.send({ Response: 'RequestSeat', Seat: String(seat), Password: '', ...ring });
  await p.waitFor('Invite');
  const from = p.received.length;
  p.send({ Response: 'RSVP', BuyIn: '100', AutoRebuy: 'No', ...ring });
  await p.waitFor('TablesSitting', { from });
}
await sit('Ann', 'Run', 1);
await sit('Bob', 'Run', 2);
await sit('Cy', 'View', 1);
await sit('Dee', 'View', 2);

// A console command's AdminMessage lines, or null when none came (an action
// that went through answers nothing; see AdminClient.message).
const say = (c, message) => c.message(message, { window: 2500 });
const action = (name, tables) => ({ Command: 'RingGamesAction', Action: name, Tables: tables });

// ---- Actions over real tables, the hand at "Run" in progress.
let ann = players.Ann.received.length;
out.pause = await say(A, action('PauseNow', ['Run']));
const chat = (from, word) => players.Ann.waitFor('Chat', { from, pred: (m) => word.test(m.Text ?? '') })
  .then((m) => m.Text, () => null);
out.pausedChat = await chat(ann, /paused/);
out.pausedBanners = await players.Ann.waitFor('TableBanners', { from: ann }).then(strip, () => null);
out.onlinePaused = await say(A, action('Online', ['Run']));
ann = players.Ann.received.length;
out.resume = await say(A, action('Resume', ['Run']));
out.resumedChat = await chat(ann, /restarted/);
out.resumeRunning = await say(A, action('Resume', ['Run']));
out.onlineGone = await say(A, action('Online', ['Gone']));
out.pauseGone = await say(A, action('PauseNow', ['Gone']));
out.offlineAfter = await say(A, action('OfflineAfter', ['Run']));
out.pauseAfterClosing = await say(A, action('PauseAfter', ['Run']));
out.offlineAfterAgain = await say(A, action('OfflineAfter', ['Run']));

// ---- The view: pushed to the console that opened it, and only there.
let a = A.received.length;
A.send({ Command: 'RingGamesView', Action: 'Open', Table: 'View' });
out.playing = strip(await A.waitFor('RingGamesPlaying', { from: a }));
out.waiting = strip(await A.waitFor('RingGamesWaiting', { from: a }));
a = A.received.length;
let b = B.received.length;
const cy = players.Cy.received.length;
out.unseat = await say(A, { Command: 'RingGamesUnseat', Table: 'View', Player: 'Cy' });
// The removal waits for the hand's end.
const gone = (who) => (m) => !JSON.stringify(m).includes(`"${who}"`);
out.pushed = await A.waitFor('RingGamesPlaying', { from: a, pred: gone('Cy') }).then(strip, () => null);
out.cyLeft = await players.Cy.waitFor('TablesSitting', { from: cy }).then(strip, () => null);
await sleep(500);
out.otherConsole = B.received.slice(b).map((m) => m.Command);
A.send({ Command: 'RingGamesView', Action: 'Close' });
await A.settle();  // the view is closed before the count below starts
a = A.received.length;
out.unseatDee = await say(B, { Command: 'RingGamesUnseat', Table: 'View', Player: 'Dee' });
out.deeLeft = await players.Dee.waitFor('TablesSitting', { from: 0,
  pred: (m) => !JSON.stringify(m).includes('View') }).then(strip, () => null);
await sleep(1500);
out.afterClose = A.received.slice(a).map((m) => m.Command);

// ---- Olga sees only her own table, and hears nothing of another's.
out.olgaInit = strip(await C.request({ Command: 'RingGamesInit' }, 'RingGamesInit'));
let olga = C.received.length;
C.send({ Command: 'RingGamesEditRequest', Action: 'Clone', Table: 'View' });
C.send({ Command: 'RingGamesView', Action: 'Open', Table: 'View' });
await sleep(2000);
out.olgaOthers = C.received.slice(olga).map((m) => m.Command);
olga = C.received.length;
out.olgaClone = await C.request({ Command: 'RingGamesEditRequest', Action: 'Clone', Table: 'Mine' },
  'RingGamesEditRequest').then((m) => m.Val.slice(0, 2), () => null);

for (const c of [...Object.values(consoles), ...Object.values(players)]) c.close();
process.stdout.write(JSON.stringify(out) + '\n', () => process.exit(0));
