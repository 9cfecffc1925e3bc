// The player protocol as the browser client speaks it, on npm `ws`, for the
// end-to-end tests: Session, then LoginRequest and Login with the client's
// hash exchange (inner = SHA256Hex(password + salt), NextHash = a fresh salt,
// "-", SHA256Hex(SHA256Hex(password + salt))), Reconnect, and waiting for a
// named Command. Every message after Session carries the session ID and a
// packet number rising by one.
import crypto from 'node:crypto';
import WebSocket from 'ws';

export const VERSION = '7.19';
// The deadline of a wait on the server's answer: only a hang reaches it (a
// sanitized service on two busy cores answers late, never minutes late).
export const HANG = 300000;

export function sha256Hex(text) {
  return crypto.createHash('sha256').update(text, 'utf8').digest('hex').toUpperCase();
}

export function newSalt() {
  return crypto.randomBytes(4).toString('hex').toUpperCase();
}

// The stored form of a password hash for a given salt.
export function storedHash(password, salt = newSalt()) {
  return salt + '-' + sha256Hex(sha256Hex(password + salt));
}

export class PlayerClient {
  // headers: extra handshake headers (a proxy address header, for example).
  static open(port, { headers = {}, origin } = {}) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(`ws://127.0.0.1:${port}/`, { headers, origin: origin ?? `http://127.0.0.1:${port}` });
      const c = new PlayerClient(ws);
      ws.once('open', () => resolve(c));
      ws.once('error', reject);
    });
  }

  constructor(ws) {
    this.ws = ws;
    this.id = '';
    this.pnum = 0;
    this.received = [];   // every message, parsed, in order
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
  }

  // Sends a message; ID and PNum are added unless given.
  send(message) {
    const m = { ...message };
    if (m.Response !== 'Session') {
      if (m.ID === undefined) m.ID = this.id;
      if (m.PNum === undefined) m.PNum = String(++this.pnum);
    }
    this.ws.send(JSON.stringify(m));
  }

  sendRaw(text) { this.ws.send(text); }

  // The first message (received from index `from` on) whose Command is
  // `command` and that passes `pred`. The default deadline is only for a
  // hang: what is awaited arrives, on a loaded machine later; a check that
  // nothing comes gives its own short window.
  waitFor(command, { timeout = HANG, from = 0, pred = () => true } = {}) {
    const match = (m) => m.Command === command && pred(m);
    const seen = this.received.slice(from).find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      // unref: a waiter left behind (the losers of waitAny) keeps no script alive.
      const timer = setTimeout(() => reject(new Error(`no ${command} within ${timeout} ms`)), timeout);
      timer.unref();
      this.waiters.push({
        test: (m) => { if (!match(m)) return false; clearTimeout(timer); resolve(m); return true; },
        fail: (e) => { clearTimeout(timer); reject(e); },
      });
    });
  }

  waitClosed(timeout = HANG) {
    if (this.closed) return Promise.resolve(this.closed);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('still open')), timeout);
      timer.unref();
      this.ws.once('close', () => { clearTimeout(timer); resolve(this.closed); });
    });
  }

  quiet(ms) { return new Promise((r) => setTimeout(r, ms)); }

  commands(from = 0) { return this.received.slice(from).map((m) => m.Command); }

  // Session: answers the Session packet and remembers the session ID.
  async session({ sitePassword = '', pc = 'PC-' + crypto.randomBytes(4).toString('hex'), language = '0', version = VERSION, pnum = '1' } = {}) {
    const from = this.received.length;
    this.send({ Response: 'Session', PC: pc, Version: version, Language: language, SitePassword: sitePassword,
                PNum: pnum });
    const s = await this.waitFor('Session', { from });
    this.id = s.ID;
    this.pnum = 1;
    return s;
  }

  // LoginRequest, then Login with the hash exchange; answers the Login packet
  // (Status "Ok" or "Error") and the NextHash sent.
  async login(player, password, { valCode, sessionKey, nextHash, timeout = HANG } = {}) {
    let from = this.received.length;
    this.send({ Response: 'LoginRequest', Player: player });
    const saltOrError = await Promise.race([
      this.waitFor('LoginSalt', { from, timeout }),
      this.waitFor('Login', { from, timeout }),
    ]);
    if (saltOrError.Command === 'Login') return { login: saltOrError };
    const salt = saltOrError.Salt;
    const next = nextHash ?? storedHash(password);
    const msg = { Response: 'Login', Player: player };
    if (sessionKey !== undefined) msg.SessionKey = sessionKey;
    else { msg.Hash = sha256Hex(password + salt); msg.NextHash = next; }
    if (valCode !== undefined) msg.ValCode = valCode;
    from = this.received.length;
    const sentAt = Date.now();
    this.send(msg);
    const login = await this.waitFor('Login', { from, timeout });
    return { login, next, sentAt, from };
  }

  close() { try { this.ws.close(); } catch { /* already gone */ } }
}
