// One console changing one player's balances and a house balance in turn,
// one command at a time, until the server goes away; for the kill loop of
// tests/e2e/admin_accounts_e2e.py:
//   node console_money_loop.mjs '{"wsPort":..,"password":..,"player":"K0","rake":true}'
// Commands, by k modulo 4: AccountsBalance Inc 1 (Balance), AccountsBalance
// DecAllow 1 (Balance2), the editor setting Balance to 500 + k % 7, and (with
// "rake") HouseAction IncRakeBalance 1 (else the editor again). Prints a line
// {"sent": k} before sending command k and {"done": k, "ok": bool} once it
// is answered; ok is the answer of a change made.
import { AdminClient } from './admin_client.mjs';

const args = JSON.parse(process.argv[2]);
const print = (o) => process.stdout.write(JSON.stringify(o) + '\n');

// The service may still be opening its listener.
let c;
for (let tries = 0; !c; ++tries) {
  try {
    c = await AdminClient.open(args.wsPort);
  } catch (e) {
    if (tries >= 300) throw e;
    await new Promise((r) => setTimeout(r, 100));
  }
}
const r = await c.login('Administrator', args.password);
if (r.reply?.Command !== 'AdminLogin') throw new Error(`login: ${JSON.stringify(r.reply)}`);
print({ ready: true });
c.ws.on('close', () => process.exit(0));

const message = (m) => (m.Message ?? []).join('\n');
for (let k = 0; ; ++k) {
  const kind = k % 4 === 3 && !args.rake ? 2 : k % 4;
  const from = c.received.length;
  print({ sent: k });
  let ok = false;
  try {
    if (kind === 0 || kind === 1) {
      c.send({ Command: 'AccountsBalance', Accounts: [args.player], Action: kind === 0 ? 'Inc' : 'DecAllow',
               Primary: kind === 0 ? 'Yes' : 'No', Amount: '1' });
      ok = message(await c.waitFor('AdminMessage', { from })) === 'Accounts updated: 1';
    } else if (kind === 2) {
      c.send({ Command: 'AccountsEdit', Action: 'Edit', Accounts: [args.player], Keys: ['Balance'],
               Values: [String(500 + (k % 7))] });
      const m = await c.waitAny(["AccountsEditOk", "AdminMessage"], { from });
      ok = m.Command === "AccountsEditOk";
    } else {
      c.send({ Command: 'HouseAction', Action: 'IncRakeBalance', Primary: 'Yes', Amount: '1' });
      await c.waitFor('HouseAction', { from });
      // A refused booking is told by an AdminMessage before the balances.
      ok = !c.received.slice(from).some((m) => m.Command === 'AdminMessage');
    }
  } catch {
    process.exit(0);  // no answer: the server is gone
  }
  print({ done: k, ok });
}
