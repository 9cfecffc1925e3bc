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

import { sha256Hex, storedHash } from './player_protocol.mjs';

export { sha256Hex, storedHash };

export class AdminClient {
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
    this.ws = ws;
    this.sessionID = '';
    this.received = [];   // every message, parsed, in order (each with _at, ms)
    this.waiters = [];
    this.closed = null;   // {code, at} once closed
    ws.on('message', (data) => {
      let m;
      try { m = JSON.parse(data.toString('utf8')); } catch { m = { Command: '<bad json>', raw: data.toString() }; }
      m._at = Date.now();
      this.received.push(m);
      this.waiters = this.waiters.filter((w) => !w.test(m));
    });
    ws.on('close', (code) => {
      this.closed = { code, at: Date.now() };
      for (const w of this.waiters) w.fail(new Error('closed'));
      this.waiters = [];
    });
    ws.on('error', () => { /* the close event follows */ });
  }

  // Sends a command; the SessionID is added unless given (null leaves it out).
  send(message) {
    const m = { ...message };
    if (m.SessionID === undefined) m.SessionID = this.sessionID;
    if (m.SessionID === null) delete m.SessionID;
    this.ws.send(JSON.stringify(m));
  }

  sendRaw(text) { this.ws.send(text); }

  // The first message (received from index `from` on) whose Command is
  // `command` and that passes `pred`.
  waitFor(command, { timeout = 5000, from = 0, pred = () => true } = {}) {
    const match = (m) => m.Command === command && pred(m);
    const seen = this.received.slice(from).find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${command} within ${timeout} ms`)), timeout);
      this.waiters.push({
        test: (m) => { if (!match(m)) return false; clearTimeout(timer); resolve(m); return true; },
        fail: (e) => { clearTimeout(timer); reject(e); },
      });
    });
  }

  // The first of several commands to arrive (from index `from` on).
  waitAny(commands, { timeout = 5000, from = 0 } = {}) {
    return Promise.any(commands.map((c) => this.waitFor(c, { timeout, from })));
  }

  waitClosed(timeout = 5000) {
    if (this.closed) return Promise.resolve(this.closed);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('still open')), timeout);
      this.ws.once('close', () => { clearTimeout(timer); resolve(this.closed); });
    });
  }

  quiet(ms) { return new Promise((r) => setTimeout(r, ms)); }

  commands(from = 0) { return this.received.slice(from).map((m) => m.Command); }

  // AdminLoginRequest: answers the AdminLoginSalt (and keeps its SessionID)
  // or the AdminMessage that refused it.
  async loginRequest(userName, { timeout = 5000 } = {}) {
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
  async login(userName, password, { nextHash, hash, timeout = 5000 } = {}) {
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
  // came within `timeout`.
  async reconnect(userName, nextHash, { timeout = 3000 } = {}) {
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
  async request(message, replyCommand, { timeout = 5000 } = {}) {
    const from = this.received.length;
    this.send(message);
    return this.waitFor(replyCommand, { from, timeout });
  }

  close() { try { this.ws.close(); } catch { /* already gone */ } }
}

// The password's stored form, to seed AdminHash in the registry or an
// account's PasswordHash before a start.
export function adminHash(password) { return storedHash(password); }

