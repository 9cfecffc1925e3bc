// The admin console's protocol as the browser console speaks it, on npm `ws`,
// for every end-to-end test of the administration side: the connection to
// ws://127.0.0.1:<WSPort>/admin, the login exchange (AdminLoginRequest, then
// AdminLogin with Hash = SHA256Hex(password + salt) and NextHash = a fresh
// stored hash), AdminReconnect with the kept NextHash, commands sent with the
// SessionID, and waiting for a named Command.
//
//   const c = await AdminClient.open(wsPort);
//   const r = await c.login('Administrator', 'secret');   // r.reply.Command
//   c.send({ Command: 'AdminRightsInit' });
//   const init = await c.waitFor('AdminRightsInit');
//   const d = await AdminClient.open(wsPort);
//   await d.reconnect('Administrator', r.next);          // r.next: the NextHash
import WebSocket from 'ws';

import { HANG, PlayerClient, sha256Hex, storedHash } from './player_protocol.mjs';

export { HANG, sha256Hex, storedHash };

// The message handling (received, waitFor, waitClosed, quiet, commands,
// close) is the player client's; only the connection and what is sent differ.
export class AdminClient extends PlayerClient {
  // path: the document of the handshake ("/admin" unless given);
  // headers: extra handshake headers (a proxy address header, for example).
  static open(port, { path = '/admin', headers = {}, origin, host = '127.0.0.1' } = {}) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(`ws://${host}:${port}${path}`, { headers, origin: origin ?? `http://${host}:${port}` });
      const c = new AdminClient(ws);
      ws.once('open', () => resolve(c));
      ws.once('error', reject);
    });
  }

  constructor(ws) {
    super(ws);
    this.sessionID = '';
    ws.on('error', () => { /* the close event follows */ });
  }

  // Sends a command; the SessionID is added unless given (null leaves it out).
  send(message) {
    const m = { ...message };
    if (m.SessionID === undefined) m.SessionID = this.sessionID;
    if (m.SessionID === null) delete m.SessionID;
    this.ws.send(JSON.stringify(m));
  }

  // The first of several commands to arrive (from index `from` on).
  waitAny(commands, { timeout = HANG, from = 0 } = {}) {
    return Promise.any(commands.map((c) => this.waitFor(c, { timeout, from })));
  }

  // AdminLoginRequest: answers the AdminLoginSalt (and keeps its SessionID)
  // or the AdminMessage that refused it.
  async loginRequest(userName, { timeout = HANG } = {}) {
    const from = this.received.length;
    this.send({ Command: 'AdminLoginRequest', UserName: userName });
    const r = await this.waitAny(['AdminLoginSalt', 'AdminMessage'], { from, timeout });
    if (r.Command === 'AdminLoginSalt') this.sessionID = r.SessionID;
    return r;
  }

  // The whole exchange. Answers {salt, reply, next, hash}: reply is the
  // AdminLogin packet or the refusing AdminMessage (null when nothing came
  // within `timeout`); next is the NextHash sent. `nextHash` and `hash`
  // replace the computed values.
  async login(userName, password, { nextHash, hash, timeout = HANG } = {}) {
    const salt = await this.loginRequest(userName, { timeout });
    if (salt.Command !== 'AdminLoginSalt') return { salt, reply: salt, next: null };
    const next = nextHash ?? storedHash(password);
    const h = hash ?? sha256Hex(password + salt.Salt);
    const from = this.received.length;
    this.send({ Command: 'AdminLogin', UserName: salt.UserName, Hash: h, NextHash: next });
    let reply = null;
    try {
      reply = await this.waitAny(['AdminLogin', 'AdminMessage'], { from, timeout });
    } catch { /* nothing answered */ }
    return { salt, reply, next, hash: h };
  }

  // AdminReconnect with the NextHash of an earlier login; answers the
  // AdminReconnect packet (and keeps its SessionID), or null when nothing
  // came within `timeout` (a check that nothing comes gives a short one).
  async reconnect(userName, nextHash, { timeout = HANG } = {}) {
    const from = this.received.length;
    this.send({ Command: 'AdminReconnect', UserName: userName, Hash: nextHash });
    try {
      const r = await this.waitFor('AdminReconnect', { from, timeout });
      this.sessionID = r.SessionID;
      return r;
    } catch {
      return null;
    }
  }

  // Sends a command and waits for the named reply.
  async request(message, replyCommand, { timeout = HANG } = {}) {
    const from = this.received.length;
    this.send(message);
    return this.waitFor(replyCommand, { from, timeout });
  }

  // Returns once everything this console's earlier commands answer at once
  // has arrived: a logged-in console's commands are answered in order, so
  // the reply to one more (AdminRightsInit, which changes nothing) comes
  // after them however slow the machine. A check that some answer does not
  // come then needs only a short window after this, not a guess at the
  // server's speed.
  async settle({ timeout = HANG } = {}) {
    await this.request({ Command: 'AdminRightsInit' }, 'AdminRightsInit', { timeout });
  }

  // A command's AdminMessage lines, or null when it answers none: the
  // answer given at once is awaited through settle(), a later one for
  // `window` ms more.
  async message(packet, { window = 1500 } = {}) {
    const from = this.received.length;
    this.send(packet);
    await this.settle();
    try { return (await this.waitFor('AdminMessage', { from, timeout: window })).Message; } catch { return null; }
  }
}

// The password's stored form, to seed AdminHash in the registry or an
// account's PasswordHash before a start.
export function adminHash(password) { return storedHash(password); }

