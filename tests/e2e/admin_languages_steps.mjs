// The Language tab's WebSocket scenario of tests/e2e/admin_languages_e2e.py,
// against a real DVService with tests/e2e/admin_client.mjs:
//   node admin_languages_steps.mjs '<json arguments>'
// Logs in the administrator and, when given, a profile's account; sends each
// step's command from its console and waits for the step's reply command.
// Prints one JSON object: each step's reply (or null), and every
// LanguageUpdate each console received.
import { AdminClient, HANG } from './admin_client.mjs';

const args = JSON.parse(process.argv[2] || '{}');
const strip = (m) => { if (!m) return m; const { _at, ...rest } = m; return rest; };

const consoles = { admin: await AdminClient.open(args.wsPort) };
await consoles.admin.login('Administrator', args.password);
if (args.clerk) {
  consoles.clerk = await AdminClient.open(args.wsPort);
  await consoles.clerk.login(args.clerk, args.clerkPassword);
}
const replies = [];
for (const step of args.steps) {
  const c = consoles[step.who || 'admin'];
  try {
    replies.push(strip(await c.request(step.send, step.reply || 'AdminMessage', { timeout: step.timeout || HANG })));
  } catch {
    replies.push(null);
  }
}
// Each console's pushes are in once it has answered one more command.
for (const c of Object.values(consoles)) await c.settle();
await new Promise((r) => setTimeout(r, 300));
const updates = {};
for (const [who, c] of Object.entries(consoles)) {
  updates[who] = c.received.filter((m) => m.Command === 'LanguageUpdate').map(strip);
  c.close();
}
// Exit only once the whole text is out (a pipe takes 64 KB at a time).
process.stdout.write(JSON.stringify({ replies, updates }) + '\n', () => process.exit(0));
