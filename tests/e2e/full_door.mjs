// A player at a full door, for full_door_e2e.py: <rounds> times in a row a
// new socket from 127.0.0.1 sends its Session at once, reads the login form
// for <formMs> and logs <name> in. Prints one JSON line: {"ok": logins that
// answered Ok, "tries": rounds, "failures": why each other one failed}.
//   node full_door.mjs <wsPort> <name> <password> <formMs> <rounds>
import { PlayerClient } from './player_protocol.mjs';

const [, , portText, name, password, formText, roundsText] = process.argv;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A connection the door closes ends every wait of its own.
const orClosed = (c, p) => Promise.race([p, c.waitClosed().then((x) => { throw new Error(`closed with ${x && x.code}`); })]);

const result = { ok: 0, tries: Number(roundsText), failures: [] };
for (let k = 0; k < result.tries; k += 1) {
  let c;
  try {
    c = await PlayerClient.open(Number(portText));
    await orClosed(c, c.session());
    await sleep(Number(formText));
    const r = await orClosed(c, c.login(name, password));
    if (r.login.Status === 'Ok') result.ok += 1;
    else result.failures.push(JSON.stringify(r.login));
  } catch (e) {
    result.failures.push(e.message);
  }
  if (c) {
    c.close();
    await c.waitClosed().catch(() => {});
  }
}
console.log(JSON.stringify(result));
process.exit(0);
