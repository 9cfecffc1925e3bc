// WebSocket checks against a running front (plain WS port), with the npm `ws`
// client where a real client is meant and raw sockets where exact bytes and
// malformed frames are the point. Usage: node ws_front.mjs <case> <port> [ca]
// Prints "ok <case> ..." on success, exits 1 with a reason otherwise.
import net from 'node:net';
import tls from 'node:tls';
import fs from 'node:fs';
import WebSocket from 'ws';

const [, , which, portText, caFile] = process.argv;
const port = Number(portText);
const fail = (why) => { console.error(`FAIL ${which}: ${why}`); process.exit(1); };
const ok = (what = '') => { console.log(`ok ${which} ${what}`); process.exit(0); };
setTimeout(() => fail('timed out'), 60000);

const SAMPLE_KEY = 'dGhlIHNhbXBsZSBub25jZQ==';
const SAMPLE_ACCEPT = 's3pPLMBiTxaQ9kYGzzhZRbK+xOo=';

// Raw handshake; resolves { sock, head, rest } after the reply headers, or
// { sock, head: '', closed: true } when the server closes without a reply.
function rawHandshake({ path = '/', origin = `http://127.0.0.1:${port}`, key = SAMPLE_KEY, extra = '' } = {}) {
  return new Promise((resolve) => {
    const sock = net.connect(port, '127.0.0.1');
    let buf = Buffer.alloc(0);
    let done = false;
    sock.on('connect', () => {
      let req = `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`;
      if (origin) req += `Origin: ${origin}\r\n`;
      if (key) req += `Sec-WebSocket-Key: ${key}\r\n`;
      req += `${extra}\r\n`;
      sock.write(req);
    });
    const onData = (d) => {
      buf = Buffer.concat([buf, d]);
      const end = buf.indexOf('\r\n\r\n');
      if (!done && end >= 0) {
        done = true;
        sock.off('data', onData);
        resolve({ sock, head: buf.subarray(0, end).toString(), rest: buf.subarray(end + 4) });
      }
    };
    sock.on('data', onData);
    sock.on('close', () => { if (!done) { done = true; resolve({ sock, head: buf.toString(), closed: true }); } });
    sock.on('error', () => {});
  });
}

// Collects bytes until the server closes; resolves { bytes, ms }.
function untilClose(sock, initial = Buffer.alloc(0)) {
  const start = Date.now();
  return new Promise((resolve) => {
    let buf = initial;
    sock.on('data', (d) => { buf = Buffer.concat([buf, d]); });
    sock.on('close', () => resolve({ bytes: buf, ms: Date.now() - start }));
  });
}

function frame({ opcode = 1, masked = true, payload = Buffer.alloc(0), lengthForm }) {
  const n = payload.length;
  let head;
  const form = lengthForm ?? (n <= 125 ? 7 : n <= 65535 ? 16 : 64);
  if (form === 7) head = Buffer.from([0x80 | opcode, (masked ? 0x80 : 0) | n]);
  else if (form === 16) { head = Buffer.alloc(4); head[0] = 0x80 | opcode; head[1] = (masked ? 0x80 : 0) | 126; head.writeUInt16BE(n, 2); }
  else { head = Buffer.alloc(10); head[0] = 0x80 | opcode; head[1] = (masked ? 0x80 : 0) | 127; head.writeBigUInt64BE(BigInt(n), 2); }
  if (!masked) return Buffer.concat([head, payload]);
  const mask = Buffer.from([1, 2, 3, 4]);
  const body = Buffer.from(payload.map((b, i) => b ^ mask[i & 3]));
  return Buffer.concat([head, mask, body]);
}

// The control of a refusal's close: a socket opened after the refused one,
// which sends no Session, is closed at the front's session deadline (10 s).
// The refusal's close, a second after its answer, must come first; a close
// left to the frame deadline (20 s) or to some later pass comes after it.
// An order of two closes the server scheduled, not a measure of its speed.
async function openControl() {
  const { sock, head } = await rawHandshake();
  if (!head.startsWith('HTTP/1.1 101')) fail(`no 101 for the control: ${head}`);
  const ctl = { closed: false, end: () => sock.destroy() };
  sock.on('close', () => { ctl.closed = true; });
  return ctl;
}

function closedFirst(ctl, ms) {
  if (!ctl) return;
  if (ctl.closed) fail(`closed after ${ms} ms, after the control's session deadline`);
  ctl.end();
}

// `control` false where a second socket would itself be refused (a limit of 1).
async function expectCloseFrame(code, opts, { control = true } = {}) {
  const { sock, head, rest } = await rawHandshake(opts);
  if (!head.startsWith('HTTP/1.1 101')) fail(`no 101 before close ${code}: ${head}`);
  const closing = untilClose(sock, rest);
  const ctl = control ? await openControl() : null;
  const { bytes, ms } = await closing;
  const want = Buffer.from([0x88, 0x02, code >> 8, code & 0xff]);
  if (!bytes.equals(want)) fail(`close bytes ${bytes.toString('hex')} != ${want.toString('hex')}`);
  // About one second: never before, and before the control's close.
  if (ms < 800) fail(`closed after ${ms} ms, not about one second`);
  closedFirst(ctl, ms);
  return ms;
}

async function expectFrameRefused(buf) {
  const { sock, head } = await rawHandshake();
  if (!head.startsWith('HTTP/1.1 101')) fail(`no 101: ${head}`);
  const closed = untilClose(sock);
  sock.write(buf);
  const ctl = await openControl();
  const { bytes, ms } = await closed;
  if (ms < 800) fail(`closed after ${ms} ms`);
  closedFirst(ctl, ms);
  if (bytes.length !== 0) fail(`unexpected bytes ${bytes.toString('hex')}`);
  return ms;
}

async function expectFrameAccepted(buf) {
  const { sock, head } = await rawHandshake();
  if (!head.startsWith('HTTP/1.1 101')) fail(`no 101: ${head}`);
  let closed = false;
  sock.on('close', () => { closed = true; });
  sock.write(buf);
  await new Promise((r) => setTimeout(r, 1800));
  if (closed) fail('connection closed after an acceptable frame');
  sock.destroy();
}

const cases = {
  // A real client completes the handshake (it checks the accept key itself).
  async client() {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/`, { origin: `http://127.0.0.1:${port}` });
    ws.on('error', (e) => fail(e.message));
    ws.on('open', () => { ws.send('{"Response":"Ping"}'); setTimeout(() => { ws.close(); ok('handshake by ws'); }, 300); });
  },
  async acceptkey() {
    const { head } = await rawHandshake({ extra: '' });
    const line = head.split('\r\n').find((l) => l.startsWith('Sec-WebSocket-Accept: '));
    if (!head.startsWith('HTTP/1.1 101 Switching Protocols')) fail(head);
    if (line !== `Sec-WebSocket-Accept: ${SAMPLE_ACCEPT}`) fail(`accept line ${line}`);
    for (const h of ['Upgrade: websocket', 'Connection: Upgrade'])
      if (!head.split('\r\n').includes(h)) fail(`missing ${h}`);
    ok(SAMPLE_ACCEPT);
  },
  async origin() { ok(`4000 after ${await expectCloseFrame(4000, { origin: 'http://other.test' })} ms`); },
  // The server-wide or per-address limit is 1: hold one with a session (a
  // player: a socket that never identified itself would give way to the
  // newcomer), the next is refused.
  async limit() {
    const code = Number(process.argv[5]);
    const first = new WebSocket(`ws://127.0.0.1:${port}/`, { origin: `http://127.0.0.1:${port}` });
    first.on('error', (e) => fail(e.message));
    first.on('open', () => {
      first.send(JSON.stringify({ Response: 'Session', PC: 'front', Version: '7.19', Language: '0', SitePassword: '',
                                  PNum: '1' }));
    });
    let held = false;
    first.on('message', async (data) => {
      if (held || JSON.parse(String(data)).Command !== 'Session') return;
      held = true;
      const ms = await expectCloseFrame(code, undefined, { control: false });
      // The real client sees the same code.
      const second = new WebSocket(`ws://127.0.0.1:${port}/`, { origin: `http://127.0.0.1:${port}` });
      second.on('error', () => {});
      second.on('close', (c) => {
        if (c !== code) fail(`ws client saw ${c}`);
        first.close();
        ok(`${code} after ${ms} ms, ws client saw ${c}`);
      });
    });
  },
  async max65536() {
    await expectFrameAccepted(frame({ payload: Buffer.alloc(65536, 0x61) }));
    await expectFrameAccepted(frame({ payload: Buffer.alloc(100, 0x61), lengthForm: 64 }));
    ok('65536 accepted');
  },
  async over65536() {
    const ms = await expectFrameRefused(frame({ payload: Buffer.alloc(65537, 0x61) }));
    ok(`65537 refused after ${ms} ms`);
  },
  async unmasked() { ok(`after ${await expectFrameRefused(frame({ masked: false, payload: Buffer.from('{}') }))} ms`); },
  async binary() { ok(`after ${await expectFrameRefused(frame({ opcode: 2, payload: Buffer.from('{}') }))} ms`); },
  async ping() { ok(`after ${await expectFrameRefused(frame({ opcode: 9, payload: Buffer.from('p') }))} ms`); },
  // With the game server stopped: the admin request line gets its 101, a
  // player handshake gets nothing at all.
  async stopped() {
    const admin = await rawHandshake({ path: '/ADMIN' });
    if (!admin.head.startsWith('HTTP/1.1 101')) fail(`admin got ${admin.head}`);
    admin.sock.destroy();
    const player = await rawHandshake({ path: '/' });
    if (!player.closed || player.head !== '') fail(`player got ${JSON.stringify(player.head)}`);
    ok('admin 101, player nothing');
  },
  async rogue() {
    const r = await rawHandshake({ key: '' });
    if (!r.closed || r.head !== '') fail(`rogue got ${r.head}`);
    ok('closed');
  },
  async wss() {
    const ws = new WebSocket(`wss://localhost:${port}/`, { origin: `https://localhost:${port}`, ca: fs.readFileSync(caFile) });
    ws.on('error', (e) => fail(e.message));
    ws.on('open', () => { ws.close(); ok('wss handshake'); });
  },
};

if (!cases[which]) fail('unknown case');
cases[which]().catch((e) => fail(e.stack));
