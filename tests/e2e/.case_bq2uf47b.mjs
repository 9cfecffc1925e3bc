
import { PlayerClient } from './player_protocol.mjs';
const port = Number(process.argv[2]);
const a = await PlayerClient.open(port);
const s = await a.session();
await a.login('Bob', 'secret');
const c = await PlayerClient.open(port);
c.id = s.ID; c.pnum = 50;
c.send({ Response: 'Reconnect', Player: 'Bob', ReconKey: 'WRONG', PWHash: 'x' });
await c.waitClosed();
const ping = await a.waitFor('Ping', { timeout: 30000, from: a.received.length });
process.stdout.write(JSON.stringify({ wrong: c.received.map((m) => m.Text), ping: ping.Pong, open: !a.closed }),
                     () => process.exit(0));
