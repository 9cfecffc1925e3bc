// Records what a real DVService sends (run by record_real_messages.py):
// alice and bob log in, open the ring table, take a seat (its reservation and
// the invitation), sit through the invitation and
// play until the dealer has spoken; alice chats with markup, asks her
// balance and a transfer's confirmation; the first player to act waits for
// the turn clock's warning and raises. The first message of each kind
// below, as received, is printed as one JSON object (name -> message).
// Usage: node record_real_messages.mjs PORT TABLE
import { PlayerClient } from './player_protocol.mjs';

const port = Number(process.argv[2]);
const table = process.argv[3];
const ring = { Table: table, Type: 'R' };

async function sit(name, seat) {
  const c = await PlayerClient.open(port);
  await c.session();
  const { login } = await c.login(name, 'secret');
  if (login.Status !== 'Ok') throw new Error(name + ': ' + JSON.stringify(login));
  let from = c.received.length;
  c.send({ Response: 'OpenTable', ...ring, Password: '' });
  await c.waitFor('Table', { from, timeout: 10000 });
  from = c.received.length;
  c.send({ Response: 'RequestSeat', ...ring, Seat: String(seat), Password: '' });
  const invite = await c.waitFor('Invite', { from, timeout: 10000 });
  c.send({ Response: 'RSVP', ...ring, BuyIn: String(invite.DefBuyIn), AutoRebuy: 'No' });
  await c.waitFor('TablesSitting', { from, timeout: 10000 });
  return c;
}

const alice = await sit('alice', 1);
const bob = await sit('bob', 2);
await alice.waitFor('Chat', { pred: (m) => m.Player === 'Dealer', timeout: 60000 });
let from = bob.received.length;
alice.send({ Response: 'Chat', ...ring, Text: '<b>hi</b> & bye' });
await bob.waitFor('Chat', { from, pred: (m) => m.Player === 'alice', timeout: 10000 });
from = alice.received.length;
alice.send({ Response: 'Balance' });
await alice.waitFor('Balance', { from, timeout: 10000 });
alice.send({ Response: 'Transfer', Action: 'Confirm', Recipient: 'bob', Amount: '12.5', Primary: 'Yes' });
await alice.waitFor('Transfer', { from, timeout: 10000 });
// The first turn of the hand: its Buttons, then, with the turn clock at its
// warning, the same Buttons again carrying the time bank; the player raises
// and his turn ends with a Clear.
const isTurn = (m) => m.Command === 'Buttons' && m.Button3 === 'Raise';
const first = (c, command, pred = () => true) => c.received.find((m) => m.Command === command && pred(m));
const turn = await Promise.race([alice, bob].map((c) => c.waitFor('Buttons', { pred: isTurn, timeout: 60000 }).then(() => c)));
const turnAt = turn.received.findIndex(isTurn);
const warning = await turn.waitFor('Buttons', { from: turnAt + 1, pred: isTurn, timeout: 60000 });
from = turn.received.length;
turn.send({ Response: 'Button', ...ring, Button: 'Raise', Amount: String(warning.MinRaise) });
await turn.waitFor('Clear', { from, timeout: 10000 });

const kinds = {
  Session: first(alice, 'Session'),
  Login: first(alice, 'Login'),
  RingGameLobby: first(alice, 'RingGameLobby', (m) => Array.isArray(m.ID) && m.ID.includes(table)),
  OpenTable: first(alice, 'OpenTable'),
  Table: first(alice, 'Table', (m) => Array.isArray(m.Player) && m.Player.includes('alice') && m.Player.includes('bob')),
  ActionChips: first(alice, 'ActionChips'),
  TableHeader: first(alice, 'TableHeader'),
  Reserve: first(alice, 'Reserve'),
  Invite: first(alice, 'Invite'),
  ChatDealer: first(alice, 'Chat', (m) => m.Player === 'Dealer'),
  ChatPlayer: first(bob, 'Chat', (m) => m.Player === 'alice'),
  Balance: first(alice, 'Balance'),
  Transfer: first(alice, 'Transfer'),
  ButtonsTurn: turn.received[turnAt],
  ButtonsWarning: warning,
  Clear: turn.received.slice(from).find((m) => m.Command === 'Clear'),
};
for (const m of Object.values(kinds)) if (m) delete m._at;
alice.close();
bob.close();
process.stdout.write(JSON.stringify(kinds), () => process.exit(0));
