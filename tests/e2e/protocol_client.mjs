// The shared player-protocol client of the end-to-end tests, on the npm `ws`
// package: one WebSocket to the server's player port that numbers its
// messages (PNum), keeps every server message in arrival order with its
// arrival time, and lets a test wait for the next message of a named
// Command. Later tests add their steps on top (login, tables).
//
//   import { ProtocolClient } from './protocol_client.mjs';
//   const c = await ProtocolClient.connect(port);
//   c.send('Session', { Version: '7.19' });          // PNum 1, no ID
//   const ping = await c.waitFor('Ping', 25000);
//   c.close();
import WebSocket from 'ws';

export const VERSION = '7.19';

export class ProtocolClient {
  constructor(ws) {
    this.ws = ws;
    this.pnum = 0;
    this.id = '';
    this.messages = [];      // { at: ms since epoch, msg: parsed object, text }
    this.closeCode = null;   // the close frame's code once the server closed
    this.closed = new Promise((resolve) => {
      ws.on('close', (code) => { this.closeCode = code; resolve(code); });
    });
    this.waiters = [];
    ws.on('message', (data) => {
      const text = data.toString('utf8');
      let msg = null;
      try { msg = JSON.parse(text); } catch { msg = { Command: '(not JSON)' }; }
      if (msg.Command === 'Session' && msg.ID) this.id = msg.ID;
      this.messages.push({ at: Date.now(), msg, text });
      this.waiters = this.waiters.filter((w) => !w.check());
    });
    ws.on('error', () => {});
  }

  // Opens the player port on loopback (ws://, or wss:// with `secure`).
  static connect(port, { host = '127.0.0.1', secure = false, headers = {} } = {}) {
    const url = `${secure ? 'wss' : 'ws'}://${host}:${port}/`;
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, { headers, rejectUnauthorized: false, origin: `http://${host}:${port}` });
      const client = new ProtocolClient(ws);
      ws.once('open', () => resolve(client));
      ws.once('error', reject);
    });
  }

  // Sends one message: Response, then ID (not for Session), PNum, the fields.
  send(response, fields = {}) {
    this.pnum += 1;
    const body = { Response: response };
    if (response !== 'Session' && this.id) body.ID = this.id;
    body.PNum = this.pnum;
    Object.assign(body, fields);
    this.ws.send(JSON.stringify(body));
    return body;
  }

  // The Session message that starts every session.
  session(fields = {}) {
    return this.send('Session', { Version: VERSION, PC: 'e2e-pc', ...fields });
  }

  // Resolves with the first message of that Command received after index
  // `from` (default: any not yet consumed by waitFor); rejects after ms.
  waitFor(command, ms = 10000, from = this.consumed ?? 0) {
    return new Promise((resolve, reject) => {
      const check = () => {
        for (let i = from; i < this.messages.length; i += 1) {
          if (this.messages[i].msg.Command === command) {
            this.consumed = i + 1;
            clearTimeout(timer);
            resolve(this.messages[i]);
            return true;
          }
        }
        return false;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w.check !== check);
        reject(new Error(`no ${command} within ${ms} ms`));
      }, ms);
      if (!check()) this.waiters.push({ check });
    });
  }

  // Resolves with the close code (or null when still open after ms).
  waitClosed(ms = 10000) {
    return Promise.race([this.closed, new Promise((r) => setTimeout(() => r(null), ms))]);
  }

  close() { try { this.ws.close(); } catch { /* already closed */ } }
}
