// Records the answers a real DVService gives the console's ring-game,
// tournament and account editors: the EditRequest answers of Add, Clone, a
// one-table and a three-table Edit, a tournament's Add and Edit (of the
// seeded "Sunday"), an account's Add and Edit, and the EditOk of an Add.
// Prints one JSON object (name -> message); console_real_e2e.py compares it
// with fixtures/console_games.json (and rewrites that with DV_REFRESH=1).
// Usage: node record_console_games.mjs PORT PASSWORD
import { AdminClient } from './admin_client.mjs';

const [port, password] = [Number(process.argv[2]), process.argv[3]];
const c = await AdminClient.open(port);
const r = await c.login('Administrator', password);
if (!r.reply || r.reply.Command !== 'AdminLogin') throw new Error('login: ' + JSON.stringify(r.reply));
const out = {};
const ask = async (name, msg, reply) => { out[name] = await c.request(msg, reply); };
await ask('RingAdd', { Command: 'RingGamesEditRequest', Action: 'Add' }, 'RingGamesEditRequest');
await ask('RingClone', { Command: 'RingGamesEditRequest', Action: 'Clone', Table: 'Alpha' }, 'RingGamesEditRequest');
await ask('RingEdit', { Command: 'RingGamesEditRequest', Action: 'Edit', Tables: ['Alpha'] }, 'RingGamesEditRequest');
await ask('RingEdit3', { Command: 'RingGamesEditRequest', Action: 'Edit', Tables: ['Alpha', 'Beta', 'Gamma'] }, 'RingGamesEditRequest');
await ask('TrnyAdd', { Command: 'TournamentsEditRequest', Action: 'Add' }, 'TournamentsEditRequest');
await ask('TrnyEdit', { Command: 'TournamentsEditRequest', Action: 'Edit', Tables: ['Sunday'] }, 'TournamentsEditRequest');
await ask('AccountAdd', { Command: 'AccountsEditRequest', Action: 'Add' }, 'AccountsEditRequest');
await ask('AccountEdit', { Command: 'AccountsEditRequest', Action: 'Edit', Accounts: ['alice'] }, 'AccountsEditRequest');
const add = out.RingAdd;
await ask('RingEditOk', { Command: 'RingGamesEdit', Action: 'Add', Keys: add.Key, Values: add.Val }, 'RingGamesEditOk');
process.stdout.write(JSON.stringify(out) + '\n');
c.close();
