// Runs console commands in order for tests/e2e/admin_accounts_e2e.py:
//   node admin_accounts_steps.mjs '{"wsPort":..,"password":..,"commands":[{"send":{..},"reply":"AdminMessage"}]}'
// logs in as the administrator and prints one JSON array: each command's
// reply (its first message of the named Command after sending), or null.
import { AdminClient } from './admin_client.mjs';

const args = JSON.parse(process.argv[2] || '{}');
const c = await AdminClient.open(args.wsPort);
await c.login('Administrator', args.password);
const out = [];
for (const step of args.commands) {
  try {
    const m = await c.request(step.send, step.reply, { timeout: step.timeout ?? 5000 });
    const { _at, ...rest } = m;
    out.push(rest);
  } catch {
    out.push(null);
  }
}
c.close();
console.log(JSON.stringify(out));
process.exit(0);
