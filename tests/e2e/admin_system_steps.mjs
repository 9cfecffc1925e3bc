// The console's system family against a real DVService (tests/e2e/
// admin_system_e2e.py): node admin_system_steps.mjs <scenario> '<json>'
// prints what the scenario saw as one JSON object.
import { AdminClient, HANG } from './admin_client.mjs';

const [scenario, argText] = process.argv.slice(2);
const args = JSON.parse(argText || '{}');
const port = args.wsPort;
const strip = (m) => { if (!m) return m; const { _at, ...rest } = m; return rest; };

async function admin(user = 'Administrator', password = args.password) {
  const c = await AdminClient.open(port);
  const r = await c.login(user, password);
  if (r.reply?.Command !== 'AdminLogin') throw new Error('login failed: ' + JSON.stringify(r.reply));
  return c;
}

// A command answered by a message: its lines (null when none came within
// `timeout`, for a command whose answer is awaited).
async function message(c, packet, timeout = HANG) {
  try { return (await c.request(packet, 'AdminMessage', { timeout })).Message; } catch { return null; }
}
// A command that may answer nothing: its lines, or null (see AdminClient.message).
const maybe = (c, packet) => c.message(packet);

const scenarios = {
  async system() {
    const c = await admin();
    const other = await admin(args.sub, args.subPassword);
    const out = {};
    out.info = strip(await c.request({ Command: 'ServerInfo' }, 'ServerInfo'));
    out.startRunning = await message(c, { Command: 'ServerStart' });
    out.editHTTPPort = await message(c, { Command: 'SystemEditRequest', Key: 'HTTPPort' });
    out.editLanguage2 = await message(c, { Command: 'SystemEdit', Key: 'Language2', Value: 'Yes' });
    out.unknown = await message(c, { Command: 'SystemEdit', Key: 'NoSuchSetting', Value: '1' });
    out.maxRunning = await message(c, { Command: 'SystemEdit', Key: 'MaxSessions', Value: '-5' });
    out.lookup = await maybe(c, { Command: 'SystemEdit', Key: 'InternetURL', Value: '*Lookup*' });
    out.pick = strip(await c.request({ Command: 'SystemEditRequest', Key: 'PSPreFlopButton1' }, 'SystemEdit'));
    const from = other.received.length;
    c.send({ Command: 'SystemEdit', Key: 'SiteDescription', Value: 'é'.repeat(600) });
    out.pushed = strip(await other.waitFor('SystemUpdate', { from, pred: (m) => m.Key === 'SiteDescription' }));
    out.pushedValue = out.pushed.Value;
    out.notPushed = other.received.slice(from).filter((m) => m.Command === 'SystemUpdate' && m.Key !== 'SiteDescription')
      .map((m) => m.Key);
    out.readerStop = await message(other, { Command: 'ServerStop' });
    out.init = (await c.request({ Command: 'SystemInit' }, 'SystemInit')).Count;
    const threads = strip(await c.request({ Command: 'SystemThreads' }, 'SystemThreads'));
    out.threads = { count: threads.Count, ids: threads.ID, names: threads.Name };
    out.sessionID = c.sessionID;
    out.vacuum = await message(c, { Command: 'VacuumDatabases', Databases: ['RingGames.db', 'x.db', 'ringgames.db'] });
    out.vacuumAll = await message(c, { Command: 'VacuumDatabases', Databases: args.stores });
    out.download = strip(await c.request({ Command: 'SystemBrowseDownload', Path: args.logs, Name: args.eventLog },
      'SystemBrowseDownload'));
    out.missing = await message(c, { Command: 'SystemBrowseDownload', Path: args.logs, Name: 'none.txt' });
    c.send({ Command: 'SystemBrowseDownload', Path: args.logs, Name: '../System.db' });
    out.dotdot = await maybe(c, { Command: 'SystemBrowseDownload', Path: args.logs, Name: 'a/b' });
    const statusFrom = other.received.length;
    out.stop = await maybe(c, { Command: 'ServerStop' });
    out.otherStatus = strip(await other.waitFor('StatusUpdate', { from: statusFrom,
      pred: (m) => m.Running === 'No' }));
    out.maxStopped = await maybe(c, { Command: 'SystemEdit', Key: 'MaxSessions', Value: '-5' });
    out.stopOffline = await message(c, { Command: 'ServerStop' });
    other.close();
    // The download works until the console goes away.
    console.log(JSON.stringify(out));
    await new Promise((r) => process.stdin.once('data', r));
    c.close();
    await c.waitClosed().catch(() => {});
    await new Promise((r) => setTimeout(r, 500));
    process.exit(0);
  },

  // The console's status as soon as it is logged in, then a start, a stop
  // and a start of the game server, each awaited by its status push.
  async statusAndRestart() {
    const c = await admin();
    const figures = (s) => ({ running: s.Running, threads: Number(s.Threads), memory: Number(s.Memory) });
    const out = { first: figures(await c.request({ Command: 'StatusUpdate' }, 'StatusUpdate')), steps: [] };
    for (const [command, running] of [['ServerStart', 'Yes'], ['ServerStop', 'No'], ['ServerStart', 'Yes']]) {
      const from = c.received.length;
      c.send({ Command: command });
      const s = await c.waitFor('StatusUpdate', { from, pred: (m) => m.Running === running });
      out.steps.push({ command, ...figures(s) });
    }
    c.close();
    console.log(JSON.stringify(out));
  },

  // A stop refused by a seated player: the status packet, then the text.
  async stopRefused() {
    const c = await admin();
    const from = c.received.length;
    const text = await message(c, { Command: 'ServerStop' });
    // The timer's status broadcast may fall anywhere among these; what
    // matters is that the refusal's own status comes before its message.
    const seen = c.commands(from).filter((n) => n === 'StatusUpdate' || n === 'AdminMessage');
    const order = seen.slice(0, seen.indexOf('AdminMessage') + 1).filter((n, i, a) => n !== a[i - 1]);
    const status = strip(c.received.slice(from).find((m) => m.Command === 'StatusUpdate'));
    c.close();
    console.log(JSON.stringify({ text, order, running: status?.Running }));
  },

  // The editor's rights texts, the colour theme and the file browser of a
  // data-folder-only profile (args.sub), beside the Administrator.
  async themeAndBrowse() {
    const c = await admin();
    const other = await admin(args.sub, args.subPassword);
    const out = {};
    const updates = (client, from) => client.received.slice(from).filter((m) => m.Command === 'SystemUpdate')
      .map((m) => m.Key);
    out.readText = await message(other, { Command: 'SystemEditRequest', Key: 'SiteName' });
    out.writeText = await message(other, { Command: 'SystemEdit', Key: 'SiteDescription', Value: 'x' });
    out.maxRunning = await message(c, { Command: 'SystemEdit', Key: 'MaxSessions', Value: '-5' });
    let from = c.received.length;
    c.send({ Command: 'SystemEdit', Key: 'ChatFilter', Value: 'Zeta\n\nalpha' });
    out.filterPushed = (await c.waitFor('SystemUpdate', { from, pred: (m) => m.Key === 'ChatFilter' })).Key;

    const theme = async (client, colors) => {
      const at = client.received.length;
      const text = await maybe(client, { Command: 'SystemColorTheme', Action: 'Set', Color: colors });
      return { text, pushed: updates(client, at) };
    };
    const get = strip(await c.request({ Command: 'SystemColorTheme', Action: 'Get' }, 'SystemColorTheme'));
    out.themeGet = get;
    out.unchanged = await theme(c, get.Color);
    const colors = [...get.Color];
    colors[4] = '#010203';  // ClientColorList
    out.changed = await theme(c, colors);
    colors[0] = '#ABCDEF';
    colors[4] = '#01020';
    out.bad = await theme(c, colors);
    colors[4] = '#010203';
    colors[1] = '#FEDCBA';
    out.reader = await theme(other, colors);

    const browse = async (packet) => strip(await other.request({ Title: 'T', Type: 'Property', ...packet },
      'SystemBrowse'));
    out.start = await browse({ Command: 'SystemBrowseStart', Path: '/' });
    out.climbs = [];
    for (const [path, name] of [[args.data, '..'], [args.data, '../..'], [args.data, 'out'],
      [args.parent, args.neighbourName]]) {
      out.climbs.push((await browse({ Command: 'SystemEditBrowse', Path: path, Name: name })).Path);
    }
    from = other.received.length;
    for (const [path, name] of [[args.data + 'out/', 'passwd'], [args.neighbour, 'secret.txt'],
      [args.data, 'System.db'], [args.data, 'AdminData.db'], [args.data, '../' + args.neighbourName + '/secret.txt'],
      [args.logs, args.eventLog]]) {
      other.send({ Command: 'SystemBrowseDownload', Path: path, Name: name });
    }
    out.readerOwn = strip(await other.request({ Command: 'SystemBrowseDownload', Path: args.data + 'Export/',
      Name: args.exportName }, 'SystemBrowseDownload'));
    out.answered = other.received.slice(from).filter((m) => ['AdminMessage', 'SystemBrowseDownload'].includes(m.Command))
      .map((m) => m.Name ?? m.Message);
    out.adminRoot = strip(await c.request({ Command: 'SystemEditBrowse', Title: 'T', Type: 'Property', Path: '/',
      Name: '..' }, 'SystemBrowse'));
    other.close();
    c.close();
    console.log(JSON.stringify(out));
    process.exit(0);
  },

  // A download of args.name from args.data (its HRef printed), then, once a
  // line arrives on stdin, a grid save (AccountsGrid writes AdminData.db);
  // prints the time its reply arrived.
  async saveDuringDownload() {
    const c = await admin();
    const d = strip(await c.request({ Command: 'SystemBrowseDownload', Path: args.data, Name: args.name },
      'SystemBrowseDownload'));
    console.log(JSON.stringify(d));
    await new Promise((r) => process.stdin.once('data', r));
    const sent = Date.now();
    await c.request({ Command: 'AccountsGrid', Fields: ['Player', 'Balance'] }, 'AccountsGrid');
    console.log(JSON.stringify({ sent, answered: Date.now() }));
    c.close();
    process.exit(0);
  },

  // VacuumDatabases of args.stores: its lines.
  async vacuum() {
    const c = await admin();
    const lines = await message(c, { Command: 'VacuumDatabases', Databases: args.stores });
    c.close();
    console.log(JSON.stringify({ lines }));
    process.exit(0);
  },

  // A console that reports the first SystemUpdate of args.key (after a
  // {"ready":true} line once it is logged in).
  async watchSetting() {
    const c = await admin();
    const from = c.received.length;
    console.log(JSON.stringify({ ready: true }));
    const m = strip(await c.waitFor('SystemUpdate', { from, pred: (x) => x.Key === args.key }));
    console.log(JSON.stringify(m));
    c.close();
    process.exit(0);
  },

  // The look-up's server is gone: its error answers and nothing is stored.
  async lookupFails() {
    const c = await admin();
    const lookup = await message(c, { Command: 'SystemEdit', Key: 'InternetURL', Value: '*Lookup*' });
    c.close();
    console.log(JSON.stringify({ lookup }));
  },
};

await scenarios[scenario]();
