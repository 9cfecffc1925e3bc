// Tournament bots on the shared protocol client (player_protocol.mjs): each
// bot logs in, registers for one tournament and then plays by itself at
// whatever tournament table the server opens for it, answering every
// Buttons packet as a quick player would. Spies log in, register for
// nothing, and open the tournament's tables as observers.
//
// Usage: node tourney_bots.mjs WS_PORT CONFIG_JSON
// CONFIG_JSON: {"tourney": "T1", "seed": 7,
//   "bots": [{"name": "Ann", "role": {...}}, ...],
//   "spies": [{"name": "Spy", "tables": 1}]}
// A bot's role (every key optional):
//   allIn: 0..1     chance of raising all-in at a betting turn (else call/check)
//   fold: 0..1      chance of folding facing a bet (when not raising)
//   sitOut: true    never presses "Ready": dealt in sitting out, posting, folding
//   resignAfter: n  sends ResignTournament once n hands were dealt at its table
//   resignOnWin: true  sends ResignTournament the moment the history says it won (or split) a pot
//   rebuyOffer: "Rebuy" | "Double Rebuy" | "Leave"   the answer to a rebuy offer
//   rebuyAfter: n   asks for a rebuy (AddChips) once, between hands, after n hands
//   addOn: true     answers the add-on notice (MessageAddon) with AddChips
//   chop: true      ticks the ICM chop box when offered and accepts the offer
//   endBreak: true  votes to end a final-table break early
// Lines on stdin: {"cmd": "dump", "file": path} writes every client's received
// messages (and the bots' own log of what they sent) as JSON to path and
// answers {"ok": true}; {"cmd": "send", "who": name, "msg": {...}} sends a
// message; {"cmd": "spyOpen", "who": name, "table": id} opens a table;
// {"cmd": "role", "who": name or "*", "role": {...}} changes bots' roles;
// {"cmd": "quit"} closes everything and exits. Start-up answers one line
// {"ready": true} once every client is logged in and every bot registered.
import fs from 'node:fs';
import readline from 'node:readline';
import { PlayerClient } from './player_protocol.mjs';

const port = Number(process.argv[2]);
const config = JSON.parse(process.argv[3]);
const tourney = config.tourney;
let seed = config.seed ?? 7;
const rand = () => {  // a small deterministic generator (mulberry32)
  seed |= 0; seed = (seed + 0x6D2B79F5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const out = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const sent = {};   // name -> [{at, msg}]

function send(name, c, msg) {
  (sent[name] ??= []).push({ at: Date.now(), msg });
  c.send(msg);
}

function table(m) { return { Table: m.Table, Type: 'T' }; }

const roles = {};  // name -> role (changed by the "role" command)

function attachBot(name, initialRole, c) {
  roles[name] = { ...initialRole };
  const hands = {};       // table -> deals seen
  let resigned = false, rebuyAsked = false, chopAsked = '';
  const breakVoted = new Set();
  const onMessage = (m) => {
    const role = roles[name];
    if (m.Type !== 'T' || !m.Table || !m.Table.startsWith(tourney + ' - ')) return;
    const cmd = m.Command;
    if (cmd === 'Deal') {
      hands[m.Table] = (hands[m.Table] ?? 0) + 1;
      if (role.resignAfter !== undefined && !resigned && hands[m.Table] >= role.resignAfter) {
        resigned = true;
        send(name, c, { Response: 'ResignTournament', ...table(m) });
      }
    } else if (cmd === 'History') {
      if (role.resignOnWin && !resigned &&
          (m.Text ?? []).some((l) => l.startsWith(name + ' wins ') || l.startsWith(name + ' splits '))) {
        resigned = true;
        send(name, c, { Response: 'ResignTournament', ...table(m) });
      }
    } else if (cmd === 'Buttons') {
      const b1 = m.Button1 ?? '', b2 = m.Button2 ?? '', b3 = m.Button3 ?? '';
      if (b1 === 'Leave') {  // rebuy offer after going broke
        const answer = role.rebuyOffer ?? 'Leave';
        const click = answer === 'Double Rebuy' && !b3 ? 'Rebuy' : answer;
        setTimeout(() => send(name, c, { Response: 'Button', Button: click, Amount: '0', ...table(m) }), 30);
        return;
      }
      if (role.sitOut) return;
      if (b1 === 'Muck') {
        setTimeout(() => send(name, c, { Response: 'Button', Button: rand() < 0.5 ? 'Show' : 'Muck', Amount: '',
                                         ...table(m) }), 20);
        return;
      }
      if (b1 !== 'Fold' && b1 !== 'Bring') {  // Ready (and Wait) before a hand
        const click = [b2, b1, b3].find((x) => x === 'Ready') ?? '';
        if (click) setTimeout(() => send(name, c, { Response: 'Button', Button: click, Amount: '0', ...table(m) }), 20);
        if (!rebuyAsked && role.rebuyAfter !== undefined && (hands[m.Table] ?? 0) >= role.rebuyAfter) {
          rebuyAsked = true;
          send(name, c, { Response: 'AddChips', Amount: '0', ...table(m) });
        }
        return;
      }
      const call = Number(m.Call || 0), r = rand();
      let msg;
      if (b1 === 'Bring') {
        msg = { Button: b3 && r < (role.allIn ?? 0) ? b3 : 'Bring', Amount: b3 && r < (role.allIn ?? 0) ? m.MaxRaise : '0' };
      } else if (b3 && r < (role.allIn ?? 0)) {
        msg = { Button: b3, Amount: String(m.MaxRaise) };
      } else if (call > 0 && rand() < (role.fold ?? 0)) {
        msg = { Button: 'Fold', Amount: '0' };
      } else {
        msg = { Button: b2 || 'Fold', Amount: '0' };
      }
      setTimeout(() => send(name, c, { Response: 'Button', ...msg, ...table(m) }), 10);
      if (!rebuyAsked && role.rebuyAfter !== undefined && (hands[m.Table] ?? 0) >= role.rebuyAfter) {
        // Asked during its own hand: the table keeps it until the hand is over for him.
        rebuyAsked = true;
        send(name, c, { Response: 'AddChips', Amount: '0', ...table(m) });
      }
    } else if (cmd === 'MessageAddon' && role.addOn) {
      send(name, c, { Response: 'AddChips', Amount: '0', ...table(m) });
    } else if (cmd === 'ICMChop' && role.chop) {
      const caption = Object.keys(m).filter((k) => k.startsWith('Caption')).map((k) => m[k]).join('');
      if (caption && chopAsked !== m.Table) {
        chopAsked = m.Table;
        send(name, c, { Response: 'ICMChopRequest', Checked: 'Yes', ...table(m) });
      }
    } else if (cmd === 'ICMChopCalc' && role.chop && m.Show === 'Yes') {
      setTimeout(() => send(name, c, { Response: 'ICMChopSelect', Select: 'Accept', ...table(m) }), 50);
    } else if (cmd === 'EndBreak' && role.endBreak) {
      const caption = Object.keys(m).filter((k) => k.startsWith('Caption')).map((k) => m[k]).join('');
      // One vote a break: every vote is answered to the whole table.
      if (caption && !breakVoted.has(m.Table)) {
        breakVoted.add(m.Table);
        send(name, c, { Response: 'EndBreakRequest', Checked: 'Yes', ...table(m) });
      } else if (!caption) {
        breakVoted.delete(m.Table);
      }
    }
  };
  const push = c.received.push.bind(c.received);
  c.received.push = (m) => { const n = push(m); try { onMessage(m); } catch (e) { out({ error: String(e) }); } return n; };
}

const clients = {};
async function login(name) {
  const c = await PlayerClient.open(port);
  await c.session({});
  const r = await c.login(name, config.password ?? 'secret');
  if (r.login.Status !== 'Ok') throw new Error(`${name}: login ${JSON.stringify(r.login)}`);
  clients[name] = c;
  return c;
}

try {
  for (const s of config.spies ?? []) {
    const c = await login(s.name);
    for (let n = 1; n <= (s.tables ?? 0); n++)
      send(s.name, c, { Response: 'OpenTable', Table: `${tourney} - Table ${n}`, Type: 'T', Password: '' });
  }
  await Promise.all((config.bots ?? []).map(async (b) => {
    const c = await login(b.name);
    attachBot(b.name, b.role ?? {}, c);
    send(b.name, c, { Response: 'Register', Table: tourney, Type: 'T', Password: '', IgnoreTicket: 'No' });
  }));
  out({ ready: true });
} catch (e) {
  out({ ready: false, error: String(e.message ?? e) });
}

const rl = readline.createInterface({ input: process.stdin });
for await (const line of rl) {
  if (!line.trim()) continue;
  const s = JSON.parse(line);
  try {
    if (s.cmd === 'dump') {
      const all = {};
      for (const [n, c] of Object.entries(clients)) all[n] = c.received;
      fs.writeFileSync(s.file, JSON.stringify({ received: all, sent }));
      out({ ok: true });
    } else if (s.cmd === 'send') {
      send(s.who, clients[s.who], s.msg);
      out({ ok: true });
    } else if (s.cmd === 'role') {
      for (const n of Object.keys(roles)) if (s.who === '*' || s.who === n) Object.assign(roles[n], s.role);
      out({ ok: true });
    } else if (s.cmd === 'spyOpen') {
      send(s.who, clients[s.who], { Response: 'OpenTable', Table: s.table, Type: 'T', Password: '' });
      out({ ok: true });
    } else if (s.cmd === 'quit') {
      break;
    }
  } catch (e) {
    out({ ok: false, error: String(e.message ?? e) });
  }
}
for (const c of Object.values(clients)) c.close();
process.exit(0);
