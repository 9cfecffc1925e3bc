// The admin console's WebSocket scenarios of tests/e2e/admin_e2e.py, each run
// against a real DVService with tests/e2e/admin_client.mjs (and raw sockets
// for the frame rules):
//   node admin_e2e_steps.mjs <scenario> '<json arguments>'
// prints one JSON object with what the scenario saw; the python side checks it
// together with the registry, the stores and the logs.
import net from 'node:net';
import crypto from 'node:crypto';

import { AdminClient, sha256Hex, storedHash } from './admin_client.mjs';
import { PlayerClient } from './player_protocol.mjs';

const [scenario, argText] = process.argv.slice(2);
const args = JSON.parse(argText || '{}');
const port = args.wsPort;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A bound on waiting for an answer that only a hung server reaches.
const HANG_MS = 180000;
const strip = (m) => { if (!m) return m; const { _at, ...rest } = m; return rest; };

async function open(opts = {}) { return AdminClient.open(port, opts); }

const scenarios = {
  // Login as ADMINISTRATOR; the next request's salt is the NextHash's.
  async login() {
    const c = await open();
    const r = await c.login('ADMINISTRATOR', args.password);
    const d = await open();
    const again = await d.loginRequest('Administrator');
    c.close(); d.close();
    return { salt: strip(r.salt), reply: strip(r.reply), next: r.next, again: strip(again) };
  },

  // One table of refusals; each answer (or null) with the time it took.
  async refusals() {
    const out = {};
    const timed = async (name, fn) => {
      const t0 = Date.now();
      let v;
      try { v = await fn(); } catch (e) { v = { error: String(e) }; }
      out[name] = { value: v, ms: Date.now() - t0 };
    };
    await timed('empty', async () => strip(await (await open()).loginRequest('  ')));
    await timed('unknown', async () => strip(await (await open()).loginRequest('nobody')));
    await timed('proxied', async () => {
      const c = await open({ headers: { 'X-Real-IP': '10.1.2.3' } });
      return strip(await c.loginRequest('Administrator'));
    });
    await timed('emptyHash', async () => strip((await (await open()).login('Administrator', args.password, { hash: '' })).reply));
    await timed('badNext', async () => strip((await (await open()).login('Administrator', args.password,
      { nextHash: 'abc-' + sha256Hex('x') })).reply));
    await timed('badNextLower', async () => strip((await (await open()).login('Administrator', args.password,
      { nextHash: storedHash(args.password).toLowerCase() })).reply));
    return out;
  },

  // BadPasswordMax 3: three wrong passwords answered, the fourth blocked,
  // and the ones after it. Each try is timed beside a control on the same
  // connection: `controlMs` two salt requests one after the other (answered
  // at once), `ms` the AdminLogin and then one salt request, so a wait
  // anywhere on the login's path, before its answer or after it on the
  // session's thread, is in `ms` and not in `controlMs`.
  async badPasswords() {
    const answers = [];
    const salt = (c) => c.loginRequest('Administrator', { timeout: HANG_MS });
    for (let i = 0; i < 8; i++) {
      const c = await open();
      let t0 = Date.now();
      const s = await salt(c);
      await salt(c);
      const controlMs = Date.now() - t0;
      const from = c.received.length;
      t0 = Date.now();
      c.send({ Command: 'AdminLogin', UserName: s.UserName, Hash: sha256Hex('wrong' + i + s.Salt),
               NextHash: storedHash('wrong' + i) });
      const reply = await c.waitAny(['AdminLogin', 'AdminMessage'], { from, timeout: HANG_MS });
      await salt(c);
      answers.push({ reply: strip(reply), ms: Date.now() - t0, controlMs });
      c.close();
    }
    return { answers };
  },

  // A disabled administrator: the salt request says so; a login gets nothing.
  async disabled() {
    const c = await open();
    const salt = await c.loginRequest('Administrator');
    c.send({ Command: 'AdminLogin', UserName: 'Administrator', Hash: sha256Hex('x'), NextHash: storedHash('x') });
    await sleep(1500);
    return { salt: strip(salt), after: c.commands() };
  },

  // Two consoles: the first is logged out, its commands dropped; reconnects.
  async duplicates() {
    const a = await open();
    const ra = await a.login('Administrator', args.password);
    const b = await open();
    const rb = await b.login('Administrator', args.password);
    const logout = strip(await a.waitFor('AdminLogout'));
    const fromA = a.received.length;
    a.send({ Command: 'AdminRightsInit' });
    await sleep(500);
    const droppedA = a.commands(fromA);
    // A reconnect with b's NextHash succeeds (and logs b out); a's old one fails.
    const c = await open();
    const rc = await c.reconnect('Administrator', rb.next);
    const init = strip(await c.request({ Command: 'AdminRightsInit' }, 'AdminRightsInit'));
    const d = await open();
    const rd = await d.reconnect('Administrator', ra.next, { timeout: 1500 });
    // After another login, b's NextHash is stale.
    const e = await open();
    const re = await e.login('Administrator', args.password);
    const f = await open();
    const rf = await f.reconnect('Administrator', rb.next, { timeout: 1500 });
    // From a refused address, even the current NextHash gets nothing.
    const g = await open({ headers: { 'X-Real-IP': '10.9.9.9' } });
    const rg = await g.reconnect('Administrator', re.next, { timeout: 1500 });
    for (const x of [a, b, c, d, e, f, g]) x.close();
    return { bLogin: strip(rb.reply), logout, droppedA, reconnect: strip(rc), cID: c.sessionID,
             initKeys: Object.keys(init), staleA: rd, staleB: rf, refused: rg };
  },

  // A sub-administrator with a profile; an account without one; rights set.
  async subAdmin() {
    const s = await open();
    const rs = await s.login(args.sub, args.subPassword);
    const profiles = await s.request({ Command: 'AdminRightsProfiles' }, 'AdminRightsProfiles');
    const from = s.received.length;
    s.send({ Command: 'AdminRightsSet', Profile: 'Clerk', Rights: { sysAdminButton: 'ReadWrite' } });
    s.send({ Command: 'AdminRightsSet', Profile: 'Clerk', Rights: { sysAdminButton: 'ReadWrite' } });
    await s.waitFor('AdminMessage', { from });
    await sleep(800);  // room for a refusal too many
    const refusals = s.received.slice(from).filter((m) => m.Command === 'AdminMessage').map(strip);
    // Its reconnect works with its own NextHash.
    const r = await open();
    const rr = await r.reconnect(args.sub, rs.next);
    const n = await open();
    const t0 = Date.now();
    const plain = await n.loginRequest(args.plain);
    const plainMs = Date.now() - t0;
    for (const x of [s, r, n]) x.close();
    return { login: strip(rs.reply), next: rs.next, profiles: strip(profiles), refusals, reconnect: strip(rr),
             plain: strip(plain), plainMs };
  },

  // Dispatch after login: case, unknown names, the log lines, a throwing handler.
  async dispatch() {
    const c = await open();
    await c.login('Administrator', args.password);
    const init = strip(await c.request({ Command: 'adminrightsinit' }, 'AdminRightsInit'));
    for (const name of ['NoSuchCommand', 'SendPacket', 'AccountsUpdate', 'AccountsConfig', 'RingGamesOnline',
                        'SystemBrowse', 'SystemEditCheck']) c.send({ Command: name });
    // Another session's ID: treated as not logged in.
    const from = c.received.length;
    c.send({ Command: 'AdminRightsInit', SessionID: 'A-FFFFFFFF' });
    await sleep(800);
    // Pushes may come meanwhile; no answer to the foreign command may.
    const foreign = c.commands(from).filter((n) => n === 'AdminRightsInit');
    c.close();
    return { sessionID: c.sessionID, initLists: Object.keys(init).filter((k) => k !== 'Command'), foreign };
  },

  // Frames on a raw socket: what closes, and when.
  async frames() {
    const results = {};
    const frame = (opcode, masked, len, fill = 0x61) => {
      const payload = Buffer.alloc(len, fill);
      const head = [0x80 | opcode];
      let lenBytes;
      if (len < 126) head.push((masked ? 0x80 : 0) | len);
      else if (len < 65536) { head.push((masked ? 0x80 : 0) | 126); lenBytes = Buffer.alloc(2); lenBytes.writeUInt16BE(len); }
      else { head.push((masked ? 0x80 : 0) | 127); lenBytes = Buffer.alloc(8); lenBytes.writeBigUInt64BE(BigInt(len)); }
      const parts = [Buffer.from(head)];
      if (lenBytes) parts.push(lenBytes);
      if (masked) parts.push(Buffer.from([0, 0, 0, 0]));
      if (len <= 65536) parts.push(payload);
      return Buffer.concat(parts);
    };
    const raw = () => new Promise((resolve, reject) => {
      const s = net.connect(port, '127.0.0.1', () => {
        const key = crypto.randomBytes(16).toString('base64');
        s.write(`GET /admin HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: http://127.0.0.1:${port}\r\n` +
                `Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
      });
      let buf = Buffer.alloc(0);
      const onData = (d) => {
        buf = Buffer.concat([buf, d]);
        if (buf.indexOf('\r\n\r\n') >= 0) { s.off('data', onData); resolve(s); }
      };
      s.on('data', onData);
      s.once('error', reject);
    });
    const closedAfter = async (bytes) => {
      const s = await raw();
      const t0 = Date.now();
      let got = Buffer.alloc(0);
      s.on('data', (d) => { got = Buffer.concat([got, d]); });
      s.write(bytes);
      const ms = await new Promise((r) => { s.once('close', () => r(Date.now() - t0)); setTimeout(() => r(null), HANG_MS); });
      s.destroy();
      return { ms, got: got.length };
    };
    // A 65536-byte text frame is read: a login request whose name is padded.
    {
      const s = await raw();
      const pad = 65536 - JSON.stringify({ Command: 'AdminLoginRequest', UserName: '' }).length;
      const text = JSON.stringify({ Command: 'AdminLoginRequest', UserName: 'x'.repeat(pad) });
      const body = Buffer.from(text);
      const head = Buffer.from([0x81, 0x80 | 127]);
      const len = Buffer.alloc(8); len.writeBigUInt64BE(BigInt(body.length));
      let got = Buffer.alloc(0);
      s.on('data', (d) => { got = Buffer.concat([got, d]); });
      s.write(Buffer.concat([head, len, Buffer.from([0, 0, 0, 0]), body]));
      for (const t0 = Date.now(); Date.now() - t0 < HANG_MS && !got.toString('utf8').includes('not found');) await sleep(50);
      results.max = { size: body.length, answered: got.toString('utf8').includes('not found') };
      s.destroy();
    }
    results.tooLong = await closedAfter(frame(1, true, 65537));
    results.unmasked = await closedAfter(frame(1, false, 10));
    results.binary = await closedAfter(frame(2, true, 10));
    results.close = await closedAfter(frame(8, true, 2));
    return results;
  },

  // Logs, connections and administrator connections.
  async views() {
    const out = {};
    const a = await open();
    await a.login('Administrator', args.password);
    const ev = await a.request({ Command: 'EventLogInit' }, 'EventLogInit');
    out.eventInit = { count: ev.Count, first: ev.Log[0], last: ev.Log[ev.Log.length - 1] };
    await a.request({ Command: 'ErrorLogInit' }, 'ErrorLogInit');
    const ci = await a.request({ Command: 'ConnectionsInit' }, 'ConnectionsInit');
    out.connInit = { Headers: ci.Headers, Numbers: ci.Numbers, Count: ci.Count };
    // A console at the login prompt, then the grid of administrator connections.
    const prompt = await open();
    // The prompt is listed once the server has taken its connection in.
    let ai;
    for (const t0 = Date.now(); ; await sleep(100)) {
      ai = await a.request({ Command: 'AdminConnectionsInit' }, 'AdminConnectionsInit');
      if (ai.Count >= 2 || Date.now() - t0 > HANG_MS) break;
    }
    out.adminInit = strip(ai);
    // The next event line arrives pushed.
    const fromEv = a.received.length;
    const extra = await open();
    const pushed = await a.waitFor('EventLogAdd', { from: fromEv, pred: (m) => m.Log.includes('accepted from IP') });
    out.pushedLine = pushed.Log;
    // A player arrives as "Add" and leaves as "Del"; debug goes to the asking console only.
    const fromConn = a.received.length;
    const p = await PlayerClient.open(port);
    const s = await p.session();
    const t0 = Date.now();
    const add = await a.waitFor('ConnectionsUpdate', { from: fromConn, pred: (m) => m.ID === s.ID && m.Action === 'Add' });
    out.addMs = Date.now() - t0;
    out.addValues = add.Values;
    out.debugUnknown = strip(await a.request({ Command: 'ConnectionsDebug', Connection: 'S-NOPE' }, 'AdminMessage'));
    a.send({ Command: 'ConnectionsDebug', Connection: s.ID });
    const dbg = await p.waitFor('Debug');
    out.debugAdminID = dbg.AdminID;
    out.adminID = a.sessionID;
    p.send({ Response: 'Debug', AdminID: dbg.AdminID, Info: ['line one', 'line two'] });
    out.debugAnswer = strip(await a.waitFor('ConnectionsDebug'));
    // The player has not logged in, and still receives a message.
    out.messageAnswer = strip(await a.request({ Command: 'ConnectionsMessage', Connections: [s.ID], Message: 'Hello & <b>you</b>' },
      'AdminMessage'));
    out.messaged = strip(await p.waitFor('Message', { pred: (m) => JSON.stringify(m).includes('Hello') }));
    out.search = strip(await a.request({ Command: 'ConnectionsSearch', Player: 'Clara' }, 'AdminMessage'));
    p.close();
    // A session that never logged in ends with its connection: its row goes.
    const gone = await a.waitFor('ConnectionsUpdate', { from: fromConn,
      pred: (m) => m.ID === s.ID && m.Action === 'Del' }).catch(() => null);
    out.gone = gone && strip(gone);
    // StatusUpdate within about 10 s; the prompt console gets none.
    const st = await a.waitFor('StatusUpdate', { timeout: HANG_MS });
    out.status = strip(st);
    // (A Ping after 20 s of silence is the transport's, which a slow run reaches.)
    out.promptCommands = prompt.commands().filter((n) => n !== 'Ping');
    // Terminating another console logs it out; its next command is dropped.
    const b = await open();
    await b.login('Clara', args.subPassword);
    a.send({ Command: 'AdminConnectionsTerminate', Connections: [b.sessionID] });
    out.terminated = strip(await b.waitFor('AdminLogout'));
    const fromB = b.received.length;
    b.send({ Command: 'EventLogInit' });
    await sleep(600);
    out.afterTerminate = b.commands(fromB);
    // Its own ID logs itself out.
    a.send({ Command: 'AdminConnectionsTerminate', Connections: [a.sessionID] });
    out.self = strip(await a.waitFor('AdminLogout'));
    for (const x of [a, b, prompt, extra]) x.close();
    return out;
  },

  // A profile without "logEvent": an empty snapshot and no lines later; "?"
  // for the connection columns it may not read.
  async clerkViews() {
    const c = await open();
    await c.login(args.sub, args.subPassword);
    const ev = strip(await c.request({ Command: 'EventLogInit' }, 'EventLogInit'));
    const ci = await c.request({ Command: 'ConnectionsInit' }, 'ConnectionsInit');
    const from = c.received.length;
    const p = await PlayerClient.open(port);
    const s = await p.session();
    const add = await c.waitFor('ConnectionsUpdate', { from, pred: (m) => m.ID === s.ID });
    await sleep(500);
    const lines = c.received.slice(from).filter((m) => m.Command === 'EventLogAdd').length;
    p.close(); c.close();
    return { ev, headers: ci.Headers, add: add.Values, lines };
  },

  // ConnectionsTerminate of a logged-in player, one at the login prompt and
  // one already gone.
  async terminate() {
    const a = await open();
    await a.login('Administrator', args.password);
    await a.request({ Command: 'ConnectionsInit' }, 'ConnectionsInit');
    const p1 = await PlayerClient.open(port);
    const s1 = await p1.session();
    const l1 = await p1.login(args.player, args.playerPassword);
    const p2 = await PlayerClient.open(port);
    const s2 = await p2.session();
    const p3 = await PlayerClient.open(port);
    const s3 = await p3.session();
    p3.close();
    // More sessions at the prompt: one second for each would be seconds more
    // than one second for all, a difference no loaded machine blurs.
    const more = [];
    for (let i = 0; i < 12; i++) {
      const p = await PlayerClient.open(port);
      more.push({ p, s: await p.session() });
    }
    await sleep(500);
    const t0 = Date.now();
    a.send({ Command: 'ConnectionsTerminate', Connections: [s1.ID, s2.ID, s3.ID, 'S-NOPE', ...more.map((x) => x.s.ID)] });
    const from = a.received.length;
    a.send({ Command: 'AdminRightsInit' });
    await a.waitFor('AdminRightsInit', { from, timeout: HANG_MS });
    const commandMs = Date.now() - t0;
    const kill1 = await p1.waitFor('Message', { pred: (m) => m.Disconnect === 'Yes' });
    const kill2 = await p2.waitFor('Message', { pred: (m) => m.Disconnect === 'Yes' });
    const c1 = await p1.waitClosed();
    const c2 = await p2.waitClosed();
    for (const x of more) await x.p.waitClosed();
    // The closed sessions leave the console's grid.
    for (const id of [s1.ID, s2.ID, ...more.map((x) => x.s.ID)]) {
      await a.waitFor('ConnectionsUpdate', { pred: (m) => m.ID === id && m.Action === 'Del' }).catch(() => null);
    }
    const dels = a.received.filter((m) => m.Command === 'ConnectionsUpdate' && m.Action === 'Del').map((m) => m.ID);
    a.close();
    return { login: l1.login.Status, ids: [s1.ID, s2.ID, s3.ID], more: more.map((x) => x.s.ID), commandMs, kill: [kill1.Text, kill2.Text],
             closeAfter: [c1.at - t0, c2.at - t0], dels };
  },

  // LobbyMessage: blanks refused; otherwise a logged-in player's lobby chat.
  async lobby() {
    const a = await open();
    await a.login('Administrator', args.password);
    const out = {};
    out.blank = strip(await a.request({ Command: 'LobbyMessage', Message: '   ' }, 'AdminMessage'));
    if (args.stopped) {
      out.stopped = strip(await a.request({ Command: 'LobbyMessage', Message: 'hi' }, 'AdminMessage'));
      a.close();
      return out;
    }
    const p = await PlayerClient.open(port);
    await p.session();
    await p.login(args.player, args.playerPassword);
    out.answer = strip(await a.request({ Command: 'LobbyMessage', Message: 'Hello <all> & "you"' }, 'AdminMessage'));
    out.chat = strip(await p.waitFor('LobbyChat', { pred: (m) => JSON.stringify(m).includes('Hello') }));
    p.close(); a.close();
    return out;
  },

  // AdminTimeout 1: AdminLogout after a minute of idleness, once a second.
  async idle() {
    const c = await open();
    await c.login('Administrator', args.password);
    const t0 = Date.now();
    const first = await c.waitFor('AdminLogout', { timeout: HANG_MS });
    const logouts = () => c.received.filter((m) => m.Command === 'AdminLogout').length;
    for (const t1 = Date.now(); Date.now() - t1 < HANG_MS && logouts() < 2;) await sleep(100);
    const count = logouts();
    c.close();
    return { ms: first._at - t0, message: first.Message, count };
  },

  // The Ping after 20 s of silence, and not before.
  async ping() {
    // Stamped before the open: the server's silence starts after it, however
    // late this client sees its socket open.
    const t0 = Date.now();
    const c = await open();
    const p = await c.waitFor('Ping', { timeout: HANG_MS });
    const ms = p._at - t0;
    c.close();
    return { ms };
  },
};

const fn = scenarios[scenario];
if (!fn) { console.error('no scenario ' + scenario); process.exit(2); }
fn().then((r) => { process.stdout.write(JSON.stringify(r)); process.exit(0); },
  (e) => { console.error(e.stack || String(e)); process.exit(1); });
