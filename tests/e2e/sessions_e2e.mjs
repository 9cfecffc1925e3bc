// Player sessions against a running DVService, with the shared protocol
// client (player_protocol.mjs). Usage: node sessions_e2e.mjs <case> <wsPort>
//   maxsessions  MaxSessions is 1: with one player logged in a second Session
//                is refused with code 4003 (a session without a login does
//                not count)
//   nologin      520 Sessions opened and closed without a login, more than
//                MaxSessions (500): the next player still gets a session
//   idle         sockets that send no Session are closed after the session
//                deadline (shortened for the run); one with a session stays
//   console      MaxWSConnections (20) full of players: a player is refused
//                with 4001, the Administrator's console still logs in
//                (<password> as the fourth argument)
//   operator     the Administrator's console logs in <rounds> times in a row,
//                each within a generous deadline, while strangers hold the
//                admin path (<password> <rounds> as further arguments)
//   player       the player Holder logs in <rounds> times in a row, each
//                within a generous deadline, while silent sockets hold
//                MaxWSConnections (<rounds> as the third argument)
//   ping         a session that gets nothing else receives the Ping after
//                more than 20 s of silence, and not before
//   queue        eight players flood the lobby chat faster than the victim's
//                connection sends (one text per 10 ms pass): the victim's
//                queue fills at 500, later texts are dropped, and as texts go
//                out newer ones are kept again (<httpPort> <apiPassword> as
//                further arguments: the API's ConnectionsList counts the
//                texts each session read and sent)
// Prints "ok <case> ..." on success, exits 1 with a reason otherwise.
import { AdminClient } from './admin_client.mjs';
import { PlayerClient } from './player_protocol.mjs';

const [, , which, portText] = process.argv;
const port = Number(portText);
const fail = (why) => { console.error(`FAIL ${which}: ${why}`); process.exit(1); };
const ok = (what = '') => { console.log(`ok ${which} ${what}`); process.exit(0); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function maxSessions() {
  const idle = await PlayerClient.open(port);
  await idle.session();
  const first = await PlayerClient.open(port);
  await first.session();
  if ((await first.login('First', 'secret')).login.Status !== 'Ok') fail('first login');
  const second = await PlayerClient.open(port);
  second.send({ Response: 'Session', PC: 'other', Version: '7.19', Language: '0', SitePassword: '', PNum: '1' });
  const closed = await second.waitClosed().catch(() => null);
  if (!closed || closed.code !== 4003) fail(`second session closed with ${closed && closed.code}`);
  if (first.closed) fail('the first session was closed');
  first.close();
  ok('4003');
}

async function ping() {
  const c = await PlayerClient.open(port);
  // Stamped before the Session goes out: the server's answer, its last text
  // before the Ping, leaves after this, however late this client reads it.
  const t0 = Date.now();
  await c.session();
  let p;
  try { p = await c.waitFor('Ping', { timeout: 60000 }); } catch (e) { fail(e.message); }
  const gap = p._at - t0;
  if (Object.keys(p).filter((k) => k !== '_at').join() !== 'Command,Pong' || p.Pong !== 'No') {
    fail(`ping ${JSON.stringify(p)}`);
  }
  // Not before 20 s; the upper bound is a deadline for a loaded machine
  // whose periodic pass runs late, not a measure of its speed.
  if (gap < 19950 || gap > 40000) fail(`ping after ${gap} ms of silence`);
  c.close();
  ok(`${gap}ms`);
}

// The API's ConnectionsList: player -> {in, out}, the texts each session
// read and sent so far (each row read under its session's lock).
async function connections() {
  const [, , , , httpPort, apiPassword] = process.argv;
  const q = new URLSearchParams({ Command: 'ConnectionsList', Password: apiPassword, JSON: 'Yes',
    Fields: 'player,packetsin,packetsout' });
  const r = await (await fetch(`http://127.0.0.1:${httpPort}/api?${q}`)).json();
  if (r.Result !== 'Ok') fail(`ConnectionsList: ${JSON.stringify(r)}`);
  const rows = {};
  r.Player.forEach((p, i) => { rows[p] = { in: r.PacketsIn[i], out: r.PacketsOut[i] }; });
  return rows;
}

async function queue() {
  const victim = await PlayerClient.open(port);
  await victim.session();
  if ((await victim.login('Victim', 'secret')).login.Status !== 'Ok') fail('victim login');
  const senders = [];
  for (let k = 1; k <= 8; k += 1) {
    const s = await PlayerClient.open(port);
    await s.session();
    if ((await s.login(`S${k}`, 'secret')).login.Status !== 'Ok') fail(`S${k} login`);
    senders.push(s);
  }
  // The logins' own packets are out once the answer to a request sent
  // behind them is (a connection's packets go in order).
  const from = victim.received.length;
  victim.send({ Response: 'Balance' });
  await victim.waitFor('Balance', { from });
  const perSender = 150;
  const names = senders.map((s, i) => `S${i + 1}`);
  const before = await connections();
  const start = victim.received.length;
  senders.forEach((s, i) => {
    for (let n = 1; n <= perSender; n += 1) s.send({ Response: 'LobbyChat', Text: `s${i + 1}-${n}` });
  });
  // The flood ends with marker texts, one from each sender every half
  // second until the victim has one of each: a sender's marker follows its
  // whole flood on its connection, and the victim's texts go out in the
  // order they were kept, so once it holds every marker every flood text
  // was read and each one kept has arrived. No time is guessed.
  const lobbyChats = () => victim.received.slice(start).filter((m) => m.Command === 'LobbyChat');
  const isMarker = (m) => m.Text.includes('-end-');
  const markersIn = () => new Set(lobbyChats().filter(isMarker).map((m) => m.Text.split('-')[0]));
  const sendMarkers = (round) => senders.forEach((s, i) => s.send({ Response: 'LobbyChat', Text: `s${i + 1}-end-${round}` }));
  // Every drop is done once each sender's first marker was taken up (a
  // connection's texts are handled one after the other, and a text is
  // counted as read before it is handled): what the victim's connection
  // sent by then, read after that, bounds what left its queue while the
  // flood filled it. Asked of the server, not timed.
  sendMarkers(1);
  let delivered = null;
  for (let ask = 1; delivered === null; ask += 1) {
    if (ask > 6000) fail('the flood was not read');
    const now = await connections();
    if (names.every((n) => now[n] && now[n].in >= before[n].in + perSender + 1)) {
      delivered = (await connections()).Victim.out - before.Victim.out;
    } else {
      await sleep(50);
    }
  }
  for (let round = 2; markersIn().size < senders.length; round += 1) {
    if (round > 240) fail(`markers of ${markersIn().size} senders only`);
    await sleep(500);
    if (markersIn().size < senders.length) sendMarkers(round);
  }
  const chats = lobbyChats().filter((m) => !isMarker(m));
  const total = senders.length * perSender;
  if (chats.length >= total) fail(`nothing dropped: ${chats.length} of ${total}`);
  // A text is dropped only while 500 kept ones wait unsent, all of them
  // read (and so received) before it: the first drop comes after 500 kept
  // texts at least, and no later than the 500 plus those the victim's
  // connection sent before it (at most the ones it had sent once the flood
  // was read).
  const position = (k, n) => chats.findIndex((m) => m.Text === `s${k}-${n}`);
  let firstDropAfter = Infinity, firstDropBefore = Infinity;
  for (let k = 1; k <= 8; k += 1) {
    const nums = chats.filter((m) => m.Text.startsWith(`s${k}-`)).map((m) => Number(m.Text.split('-')[1]));
    const gap = nums.findIndex((v, j) => v !== j + 1);
    if (gap < 0) continue;
    firstDropBefore = Math.min(firstDropBefore, position(k, nums[gap]));  // kept texts read before its next kept one
    firstDropAfter = Math.min(firstDropAfter, gap === 0 ? 0 : position(k, nums[gap - 1]) + 1);
  }
  if (firstDropBefore < 500) fail(`a text was dropped with only ${firstDropBefore} kept before it`);
  if (firstDropAfter > 500 + delivered) {
    fail(`the first drop came after ${firstDropAfter} kept texts, more than 500 + the ${delivered} sent meanwhile`);
  }
  // Per sender the kept numbers rise; after its first gap (a dropped text)
  // later ones were kept again once the queue had sent one.
  let keptAfterGap = 0;
  for (let k = 1; k <= 8; k += 1) {
    const nums = chats.filter((m) => m.Text.startsWith(`s${k}-`)).map((m) => Number(m.Text.split('-')[1]));
    for (let j = 1; j < nums.length; j += 1) if (nums[j] <= nums[j - 1]) fail(`order s${k}`);
    const gap = nums.findIndex((v, j) => v !== j + 1);
    if (gap >= 0) keptAfterGap += nums.length - gap;
  }
  if (keptAfterGap === 0) fail('nothing kept after a drop');
  victim.close();
  senders.forEach((s) => s.close());
  ok(`received ${chats.length} of ${total}, the first drop after ${firstDropAfter}-${firstDropBefore} kept `
    + `(${delivered} sent while the flood was read), ${keptAfterGap} kept after a drop`);
}

async function noLogin() {
  let made = 0;
  const one = async () => {
    while (made < 520) {
      made += 1;
      const c = await PlayerClient.open(port);
      await c.session().catch(() => fail(`session ${made} refused with ${c.closed && c.closed.code}`));
      c.close();
      await c.waitClosed();
    }
  };
  await Promise.all(Array.from({ length: 16 }, one));
  const next = await PlayerClient.open(port);
  const from = next.received.length;
  next.send({ Response: 'Session', PC: 'next', Version: '7.19', Language: '0', SitePassword: '', PNum: '1' });
  const got = await Promise.race([next.waitFor('Session', { from }).then(() => 'session'),
    next.waitClosed().then((c) => `closed with ${c.code}`)]).catch((e) => e.message);
  if (got !== 'session') fail(`after ${made} sessions without a login the next one got: ${got}`);
  next.close();
  ok(`${made}`);
}

async function idleSockets() {
  const idle = await Promise.all(Array.from({ length: 20 }, () => PlayerClient.open(port)));
  const player = await PlayerClient.open(port);
  await player.session();
  const t0 = Date.now();
  // A generous deadline for a loaded machine, not a measurement.
  for (const c of idle) await c.waitClosed(60000).catch(() => fail('an idle socket is still open'));
  const ms = Date.now() - t0;
  if (player.closed) fail('the socket with a session was closed');
  const from = player.received.length;
  player.send({ Response: 'LoginRequest', Player: 'Nobody' });
  await Promise.any(['LoginSalt', 'Login'].map((m) => player.waitFor(m, { from })))
    .catch(() => fail('the session no longer answers'));
  player.close();
  ok(`closed after ${ms} ms`);
}

async function consoleLogin() {
  const [, , , , password] = process.argv;
  const players = [];
  for (let k = 0; k < 20; k += 1) {
    const c = await PlayerClient.open(port);
    await c.session();
    players.push(c);
  }
  const refused = await PlayerClient.open(port);
  const closed = await refused.waitClosed().catch(() => null);
  if (!closed || closed.code !== 4001) fail(`the 21st player closed with ${closed && closed.code}`);
  const admin = await AdminClient.open(port);
  const r = await admin.login('Administrator', password);
  if (r.reply?.Command !== 'AdminLogin') fail('console login: ' + JSON.stringify(r.reply));
  admin.close();
  players.forEach((c) => c.close());
  ok('console logged in');
}

// A connection refused at the door is closed: the close races every wait.
const orClosed = (c, p) => Promise.race([p, c.waitClosed(60000).then((x) => { throw new Error(`closed with ${x && x.code}`); })]);

async function operatorLogins() {
  const [, , , , password, roundsText] = process.argv;
  const times = [];
  for (let k = 0; k < Number(roundsText); k += 1) {
    const t0 = Date.now();
    const admin = await AdminClient.open(port);
    let r;
    try { r = await orClosed(admin, admin.login('Administrator', password)); } catch (e) { fail(`round ${k}: ${e.message}`); }
    if (r.reply?.Command !== 'AdminLogin') fail(`round ${k}: ${JSON.stringify(r.reply)}`);
    times.push(Date.now() - t0);
    // A generous deadline for a loaded machine, not a measurement.
    if (times[k] > 15000) fail(`round ${k} took ${times[k]} ms`);
    admin.close();
    await admin.waitClosed().catch(() => {});
  }
  ok(times.join(','));
}

async function playerLogins() {
  const [, , , , roundsText] = process.argv;
  const times = [];
  for (let k = 0; k < Number(roundsText); k += 1) {
    const t0 = Date.now();
    const c = await PlayerClient.open(port);
    let r;
    try {
      await orClosed(c, c.session());
      r = await orClosed(c, c.login('Holder', 'secret'));
    } catch (e) { fail(`round ${k}: ${e.message}`); }
    if (r.login.Status !== 'Ok') fail(`round ${k}: ${JSON.stringify(r.login)}`);
    times.push(Date.now() - t0);
    if (times[k] > 15000) fail(`round ${k} took ${times[k]} ms`);
    c.close();
    await c.waitClosed().catch(() => {});
  }
  ok(times.join(','));
}

setTimeout(() => fail('timed out'), 200000);
if (which === 'maxsessions') await maxSessions();
else if (which === 'ping') await ping();
else if (which === 'queue') await queue();
else if (which === 'nologin') await noLogin();
else if (which === 'idle') await idleSockets();
else if (which === 'console') await consoleLogin();
else if (which === 'operator') await operatorLogins();
else if (which === 'player') await playerLogins();
else fail('unknown case');
