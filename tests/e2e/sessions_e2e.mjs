// Player sessions against a running DVService, with the shared protocol
// client. Usage: node sessions_e2e.mjs <case> <wsPort>
//   maxsessions  MaxSessions is 1: a second Session is refused with code 4003
//   ping         a session that gets nothing else receives the Ping after
//                more than 20 s of silence, and not before
// Prints "ok <case> ..." on success, exits 1 with a reason otherwise.
import { ProtocolClient } from './protocol_client.mjs';

const [, , which, portText] = process.argv;
const port = Number(portText);
const fail = (why) => { console.error(`FAIL ${which}: ${why}`); process.exit(1); };
const ok = (what = '') => { console.log(`ok ${which} ${what}`); process.exit(0); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function maxSessions() {
  const first = await ProtocolClient.connect(port);
  first.session();
  await sleep(500);  // the first pass has made the one session
  const second = await ProtocolClient.connect(port);
  second.session();
  const code = await second.waitClosed(5000);
  if (code !== 4003) fail(`second session closed with ${code}`);
  if (first.closeCode !== null) fail('the first session was closed');
  first.close();
  ok('4003');
}

async function ping() {
  const c = await ProtocolClient.connect(port);
  const sent = Date.now();
  c.session();
  let p;
  try { p = await c.waitFor('Ping', 30000); } catch (e) { fail(e.message); }
  // The silence is measured from the last text the server sent before it.
  const before = c.messages.filter((m) => m !== p && m.at <= p.at);
  const since = before.length ? before[before.length - 1].at : sent;
  const gap = p.at - since;
  if (p.text !== '{"Command":"Ping","Pong":"No"}') fail(`ping text ${p.text}`);
  if (gap < 19950 || gap > 21500) fail(`ping after ${gap} ms of silence`);
  c.close();
  ok(`${gap}ms`);
}

setTimeout(() => fail('timed out'), 60000);
if (which === 'maxsessions') await maxSessions();
else if (which === 'ping') await ping();
else fail('unknown case');
