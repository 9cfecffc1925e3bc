// Runs console commands in order for tests/e2e/admin_files_e2e.py:
//   node admin_files_steps.mjs '{"wsPort":..,"password":..,"commands":[{"send":{..},"replies":["AdminMessage"]}]}'
// logs in as the administrator (or as "user" with "userPassword" when given)
// and prints one JSON array: per command, the
// first message of each named Command that arrived after it was sent (null
// when none came within the step's timeout).
import { AdminClient, HANG } from './admin_client.mjs';

const args = JSON.parse(process.argv[2] || '{}');
const c = await AdminClient.open(args.wsPort);
await c.login(args.user ?? 'Administrator', args.userPassword ?? args.password);
const out = [];
for (const step of args.commands) {
  const from = c.received.length;
  c.send(step.send);
  const got = [];
  for (const name of step.replies) {
    try {
      const { _at, ...rest } = await c.waitFor(name, { from, timeout: step.timeout ?? HANG });
      got.push(rest);
    } catch {
      got.push(null);
    }
  }
  out.push(got);
}
c.close();
console.log(JSON.stringify(out));
process.exit(0);
