#!/usr/bin/env python3
"""The browser admin console against a real DVService: the login and its
event lines, the stored AdminHash, a restart that the console survives
without the login dialog, a second login that ends the first, a password
outside the BMP, the scripted server's fixtures against the real init
replies, and the System tab's editors: a setting edit in System.db and at a
second console, the hash editor's APIHash, rights profiles in Accounts.db, the
colour theme, and the accounts grid's settings in AdminData.db.

Usage: console_real_e2e.py PATH/TO/DVService
Browser: tests/e2e/console_real.mjs (headless Chromium, playwright-core).

PENDING lists the server's admin families that have not landed yet: a test
of a listed family skips, naming it; every other test must pass. Each
family's landing removes its entry.
"""
import hashlib
import json
import os
import pathlib
import secrets
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

import seating_e2e
import seed_accounts
import seed_ring_games
import service_e2e

PENDING = {}

HERE = os.path.dirname(os.path.abspath(__file__))
SMTP_SINK = os.path.join(HERE, "..", "..", "platform", "mail", "tests", "support", "smtp_sink.py")


def family(*names):
    pending = [n for n in names if n in PENDING]
    return unittest.skipIf(bool(pending), "pending server families: " + ", ".join(pending))


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest().upper()


def stored_hash(password):
    salt = secrets.token_hex(4).upper()
    return salt + "-" + sha256_hex(sha256_hex(password + salt))


class Browser:
    """One console page in headless Chromium (console_real.mjs)."""

    def __init__(self, tmp):
        self.dir = tempfile.mkdtemp(prefix="profile_", dir=tmp)
        self.proc = subprocess.Popen(["node", os.path.join(HERE, "console_real.mjs")], cwd=HERE, text=True,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(self, **req):
        self.proc.stdin.write(json.dumps(req) + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        if not answer.get("ok"):
            raise AssertionError("%s: %s" % (req.get("op"), answer.get("error")))
        return answer

    def open(self, url):
        self.ask(op="open", url=url, dir=self.dir)

    def open_player(self, url):
        """The player client's page instead of a console (url logs in)."""
        self.ask(op="player", url=url, dir=self.dir)

    def wait(self, expr, timeout=int(service_e2e.HANG * 1000)):
        self.ask(op="wait", expr=expr, timeout=timeout)

    def eval(self, expr):
        return self.ask(op="eval", expr=expr)["value"]

    def click(self, selector):
        self.eval("document.querySelector(%s).click(), true" % json.dumps(selector))

    def fill(self, selector, value):
        self.eval("document.querySelector(%s).value = %s, true" % (json.dumps(selector), json.dumps(value)))

    def press(self, selector, key):
        self.ask(op="press", selector=selector, key=key)

    def visible(self, selector, timeout=int(service_e2e.HANG * 1000)):
        self.wait("(() => { const e = document.querySelector(%s); return e && e.offsetParent !== null; })()"
                  % json.dumps(selector), timeout)

    def login(self, password, name="Administrator"):
        self.ask(op="login", name=name, password=password)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.ask(op="close")
            finally:
                self.proc.stdin.close()  # the driver's end of input: it ends once its answers are out
                self.proc.wait(timeout=service_e2e.HANG)


LOGGED_IN = "window.adminTest && window.adminTest.state.loggedIn"
# the Loading dialog closes 2 s after the last init reply (BlacklistInit)
READY = LOGGED_IN + " && document.querySelector('#Loading').style.display === 'none'"
INITS = ["ServerInfo", "StatusUpdate", "SystemInit", "AdminRightsInit", "ErrorLogInit", "EventLogInit", "RingGamesInit",
         "TournamentsInit", "AccountsInit", "ConnectionsInit", "AdminConnectionsInit", "LanguageInit", "EMailListsInit",
         "BlacklistInit"]


class ConsoleReal(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True)
        self.tmp = tempfile.mkdtemp(prefix="dv_console_")
        self.inst = service_e2e.Instance(self.tmp)
        self.inst.first_run()
        self.inst.set_settings(AutoStart="Yes", AutoLookup="No")
        self.proc = None
        self.browsers = []

    def tearDown(self):
        for b in self.browsers:
            try:
                b.close()
            except Exception:  # noqa: BLE001 - a broken browser must not hide the test's own failure
                b.proc.kill()
        if self.proc and self.proc.poll() is None:
            self.inst.stop(self.proc)
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, password="pw"):
        if password is not None:
            self.inst.set_reg("AdminHash", stored_hash(password))
        self.proc = self.inst.start()
        self.inst.wait_started(self.proc, names=("DV_Service", "DV_Log", "HTTP Listening"))

    def url(self):
        return "http://127.0.0.1:%s/admin" % self.inst.reg_value("HTTPPort")

    def browser(self):
        b = Browser(self.tmp)
        self.browsers.append(b)
        b.open(self.url())
        return b

    def logged_in(self, password="pw"):
        b = self.browser()
        b.login(password)
        b.wait(READY)
        return b

    @family("admin-page", "admin-login", "admin-logs")
    def test_the_login_event_lines_reach_the_logs_tab(self):
        self.start()
        b = self.logged_in()
        sid = b.eval("window.adminTest.state.sessionID")
        want = ["AdminLoginRequest from " + sid, "AdminLogin from " + sid,
                "Administrator logged into session %s from IP 127.0.0.1" % sid]
        b.wait("window.adminTest.stores().eventLog.lines.filter(l => l.indexOf(%s) >= 0).length >= 3" % json.dumps(sid))
        lines = b.eval("window.adminTest.stores().eventLog.lines")
        got = [l.split("|", 2)[2] for l in lines if l.split("|", 2)[2] in want]
        self.assertEqual(got, want)
        self.assertTrue(all(l.split("|", 2)[1] == "Admin" for l in lines if l.split("|", 2)[2] in want))
        title, count = b.eval("[document.querySelector('#EventLogBox .log-title').textContent, "
                              "window.adminTest.stores().eventLog.count()]")
        self.assertEqual(title, "Event Log: %d" % count)

    @family("admin-page", "admin-login", "admin-logs", "admin-init")
    def test_login_writes_the_event_lines_of_the_init_commands_in_order(self):
        self.start()
        b = self.logged_in()
        sid = b.eval("window.adminTest.state.sessionID")
        want = ["%s from %s (Administrator)" % (c, sid) for c in INITS]
        b.wait("window.adminTest.stores().eventLog.lines.filter(l => / from A-/.test(l)).length >= 14")
        lines = b.eval("window.adminTest.stores().eventLog.lines")
        got = [l.split("|", 2)[2] for l in lines if l.split("|", 2)[2] in want]
        self.assertEqual(got[:14], want)
        self.assertEqual(want[0], "ServerInfo from A-00000001 (Administrator)")
        # no store holds the NextHash the console sent (a reconnect with it
        # is a login): the registry keeps the login verifier
        nxt = b.eval("window.adminTest.state.nextHash")
        self.assertTrue(nxt)
        self.assertNotEqual(self.inst.reg_value("AdminHash"), nxt)
        self.assertNotIn(nxt[9:], self.inst.reg_value("AdminHash"))

    @family("admin-page", "admin-login")
    def test_restart_reconnects_without_the_login_dialog(self):
        self.start()
        b = self.logged_in()
        self.inst.stop(self.proc)
        self.start(password=None)
        b.wait("window.adminTest.dialogs().indexOf('RetryMsg') < 0 && window.adminTest.state.connected")
        self.assertNotIn("Login", b.eval("window.adminTest.dialogs()"))
        self.assertTrue(b.eval("document.querySelector('#AdminConsole').style.display !== 'none'"))

    @family("admin-page", "admin-login")
    def test_a_second_login_ends_the_first(self):
        self.start()
        first = self.logged_in()
        second = self.browser()
        # the second login reads the hash the first one stored
        second.login("pw")
        second.wait(READY)
        text = ("Your session has been terminated. Another user with this ID (Administrator) has logged in "
                "from another location.")
        first.wait("Array.from(document.querySelectorAll('.msgbox .msg-text')).some(e => e.textContent === %s)"
                   % json.dumps(text))
        self.assertTrue(first.eval("window.adminTest.state.quit"))

    @family("admin-page", "admin-login")
    def test_a_password_outside_the_bmp_logs_in(self):
        self.start(password="clef \U0001D11E")
        b = self.logged_in("clef \U0001D11E")
        self.assertEqual(b.eval("document.title"), "Dorvik Admin Console - Logged in as Administrator")

    @family("admin-page", "admin-login")
    def test_connections_search_answers_with_a_message(self):
        self.start()
        b = self.logged_in()
        b.eval("document.querySelector('#TabBar [data-tab=\"Conn\"]').click(), "
               "document.querySelector('.toolbar[data-toolbar=\"ConnPlayers\"] [data-tool=\"Search\"]').click(), true")
        b.eval("document.querySelector('#ConnSearch .query-text').value = 'nobody', "
               "document.querySelector('#ConnSearch .dlg-buttons button').click(), true")
        b.wait("Array.from(document.querySelectorAll('.msgbox .msg-text')).some(e => e.textContent.indexOf('nobody') >= 0)")
        sid = b.eval("window.adminTest.state.sessionID")
        b.wait("window.adminTest.stores().eventLog.lines.some(l => l.endsWith('|ConnectionsSearch from %s (Administrator)'))" % sid)

    @family("admin-page", "admin-login", "admin-system")
    def test_the_file_browser_lists_the_data_folder_and_downloads_a_log(self):
        self.start()
        b = self.logged_in()
        b.eval("document.querySelector('.toolbar[data-toolbar=\"System\"] [data-tool=\"Help\"]').click(), "
               "document.querySelector('[data-help=\"DataFolder\"]').click(), true")
        b.wait("window.adminTest.dialogs().indexOf('SystemEditBrowse') >= 0")
        # the members the scripted server's listing carries (console_browser.test.mjs)
        self.assertEqual(sorted(b.eval("Object.keys(window.adminTest.stores().browse)")),
                         sorted(["Command", "Title", "Path", "Select", "Type", "Count", "Name", "Size", "Date"]))
        data = b.eval("document.querySelector('#SystemEditBrowse .browse-path').textContent")
        self.assertEqual(os.path.realpath(data) + "/", data)
        rows = "Array.from(document.querySelectorAll('#SystemEditBrowse .browse-row'))"
        self.assertTrue(b.eval("%s.some(r => r.textContent === 'Logs' && r.querySelector('.icon-folder'))" % rows))
        for _ in range(2):
            b.eval("%s.find(r => r.textContent === 'Logs').click(), true" % rows)
        b.wait("document.querySelector('#SystemEditBrowse .browse-path').textContent === %s" % json.dumps(data + "Logs/"))
        name = b.eval("%s.map(r => r.querySelector('.b-name').textContent).find(n => /^EventLog.*\\.txt$/.test(n))" % rows)
        b.eval("%s.find(r => r.querySelector('.b-name').textContent === %s).click(), "
               "document.querySelector('#SystemEditBrowse .browse-download').click(), true" % (rows, json.dumps(name)))
        b.wait("window.adminTest.dialogs().indexOf('SystemDownload') >= 0")
        href, shown = b.eval("[document.querySelector('#SystemDownload .download-link').getAttribute('href'), "
                             "document.querySelector('#SystemDownload .download-link').textContent]")
        self.assertEqual(shown, "Click here to download " + name)
        with urllib.request.urlopen(urllib.parse.urljoin(self.url(), href)) as r:
            got = r.read()
        with open(os.path.join(data, "Logs", name), "rb") as f:
            self.assertTrue(f.read().startswith(got[:64]) and len(got) > 0)

    @family("admin-page", "admin-login", "admin-system")
    def test_stop_then_start_show_the_label_then_the_servers_status(self):
        b = self.game_server_runs()
        label = "document.querySelector('#SystemStatus').textContent"
        red = "getComputedStyle(document.querySelector('#SystemStatus')).color === 'rgb(255, 0, 0)'"
        for tool, pending, status, running in (("Stop", "Stopping...", "Offline", "false"), ("Start", "Starting...", "Online", "true")):
            # the label at once, red, and the server's StatusUpdate after it
            self.assertEqual(b.eval("document.querySelector('.toolbar[data-toolbar=\"System\"] [data-tool=\"%s\"]').click(), "
                                    "[%s, %s]" % (tool, label, red)), [pending, True])
            b.wait("%s === %s && window.adminTest.state.serverStatus.running === %s" % (label, json.dumps(status), running))

    @family("admin-page", "admin-login", "admin-system")
    def test_show_threads_names_dv_gui_and_vacuum_answers_with_its_lines(self):
        self.start()
        b = self.logged_in()
        help_item = ("document.querySelector('.toolbar[data-toolbar=\"System\"] [data-tool=\"Help\"]').click(), "
                     "document.querySelector('[data-help=\"%s\"]').click(), true")
        b.eval(help_item % "Threads")
        b.wait("window.adminTest.dialogs().indexOf('SystemThreads') >= 0")
        names = b.eval("Array.from(document.querySelectorAll('#SystemThreads .threads p')).map(p => p.lastChild.textContent)")
        self.assertIn("DV_GUI", names)
        self.assertEqual(names, sorted(names, key=str.lower))
        self.assertEqual(b.eval("document.querySelector('#SystemThreads .threads-count').textContent"), "Server Threads: %d" % len(names))
        b.eval("document.querySelector('#SystemThreads .dlg-close').click(), true")
        b.eval(help_item % "Vacuum")
        b.eval("document.querySelector('#VacuumDatabases [data-db=\"System.db\"]').checked = true, "
               "document.querySelector('#VacuumDatabases [data-db=\"Blacklist.db\"]').checked = true, "
               "Array.from(document.querySelectorAll('#VacuumDatabases button')).find(x => x.textContent === 'OK').click(), true")
        lines = "Blacklist.db successfully vacuumed\nSystem.db successfully vacuumed"
        b.wait("Array.from(document.querySelectorAll('.msgbox .msg-text')).some(e => e.innerText === %s)" % json.dumps(lines))

    @family("admin-page", "admin-login", "admin-connections", "admin-lists")
    def test_a_player_client_in_players_debug_message_blacklist_and_terminate(self):
        seed_accounts.seed(self.inst.data, [{"Player": "Bob", "Password": "secret", "Balance": "100"}])
        b = self.game_server_runs()
        player = Browser(self.tmp)
        self.browsers.append(player)
        player.open_player("http://127.0.0.1:%s/?LoginName=Bob&LoginPassword=secret" % self.inst.reg_value("HTTPPort"))
        self.click(b, '#TabBar [data-tab="Conn"]')
        rows = "Array.from(document.querySelectorAll('#ConnPlayersContent .grid-row')).filter(r => r.style.display !== 'none')"
        b.wait(rows + ".some(r => r.children[2].textContent === 'Bob')")
        sid = b.eval(rows + ".find(r => r.children[2].textContent === 'Bob').children[0].textContent")
        self.click_row(b, "#ConnPlayersContent", sid)
        # Debug: the client's own debug lines, from its page
        self.conn_tool(b, "Debug")
        title = "Debug info for SessionID " + sid
        box = ("Array.from(document.querySelectorAll('.msgbox')).find(d => d.style.display !== 'none' && "
               "d.querySelector('.dlg-title').textContent === %s)" % json.dumps(title))
        b.wait(box)
        shown = b.eval(box + ".querySelector('.msg-text').innerText")
        first = player.eval("window.pokerDebug.lines[0]")
        self.assertIn("MSG Version 7.19", first)
        self.assertIn(first, shown.split("\n"))
        b.eval(box + ".querySelector('.dlg-close').click(), true")
        # Message: it reaches the player's page
        self.conn_tool(b, "Message")
        b.eval("document.querySelector('#ConnMessageText').value = 'Tables close at midnight', "
               "Array.from(document.querySelectorAll('#ConnMessage button')).find(x => x.textContent === 'OK').click(), true")
        player.wait("document.body.innerText.indexOf('Tables close at midnight') >= 0")
        # Blacklist: the player by name, into Blacklist.db
        self.conn_tool(b, "Blacklist")
        b.eval("document.querySelector('#ConnectionBlacklist [data-bl=\"Player\"]').checked = true, "
               "document.querySelector('#ConnBLNote').value = 'from Players', "
               "Array.from(document.querySelectorAll('#ConnectionBlacklist button')).find(x => x.textContent === 'Add selected').click(), true")
        want = ("Bob", "", "", "Any", "from Players")
        deadline = time.time() + 20
        while want not in self.blacklist_rows() and time.time() < deadline:
            time.sleep(0.2)
        self.assertIn(want, self.blacklist_rows())
        b.wait("window.adminTest.dialogs().indexOf('Blacklist') >= 0")
        b.eval("document.querySelector('#Blacklist .dlg-close').click(), true")
        # Terminate: the page is told and its connection closed, and it leaves the Players grid
        self.click_row(b, "#ConnPlayersContent", sid)
        self.conn_tool(b, "Terminate")
        self.confirm(b, "Terminate 1 selected connection?")
        player.wait("document.body.innerText.indexOf('Connection terminated by Administrator') >= 0")
        b.wait("!" + rows + ".some(r => r.children[0].textContent === %s)" % json.dumps(sid))

    def conn_tool(self, b, button):
        """A button of the Connections tab's Players toolbar."""
        self.click(b, '.toolbar[data-toolbar="ConnPlayers"] [data-tool="%s"]' % button)

    def blacklist_add(self, b, player):
        b.eval("document.querySelector('#TabBar [data-tab=\"Conn\"]').click(), true")
        b.eval("window.adminTest.blacklistShow(), document.querySelector('#Blacklist .bl-add').click(), true")
        b.eval("document.querySelector('#BlacklistAdd [data-blc=\"Player\"]').checked = true, "
               "document.querySelector('#BlacklistAdd [data-blv=\"Player\"]').value = %s, "
               "document.querySelector('#BlacklistAdd .bl-note').value = 'from the console', "
               "document.querySelector('#BlacklistAdd .bl-ok').click(), true" % json.dumps(player))

    def blacklist_rows(self):
        with sqlite3.connect(os.path.join(self.inst.data, "Blacklist.db")) as db:
            return db.execute("SELECT Player, IP, PC, Match, Note FROM Blacklist").fetchall()

    @family("admin-page", "admin-login", "admin-lists")
    def test_the_blacklist_add_dialog_writes_blacklist_db(self):
        self.start()
        b = self.logged_in()
        self.blacklist_add(b, "eve")
        want = ("eve", "", "", "Any", "from the console")
        deadline = time.time() + 20
        while want not in self.blacklist_rows() and time.time() < deadline:
            time.sleep(0.2)
        self.assertIn(want, self.blacklist_rows())

    @family("admin-page", "admin-login", "admin-lists", "admin-blacklist-push")
    def test_an_added_entry_reaches_the_open_blacklist(self):
        self.start()
        b = self.logged_in()
        self.blacklist_add(b, "eve")
        b.wait("Array.from(document.querySelectorAll('#Blacklist .bl-player')).some(e => e.textContent === 'eve')")

    @family("admin-page", "admin-login", "admin-languages")
    def test_a_language_edit_reaches_language_db_and_the_grid(self):
        self.start()
        b = self.logged_in()
        b.eval("document.querySelector('#TabBar [data-tab=\"Lang\"]').click(), true")
        b.eval("Array.from(document.querySelectorAll('#LangContent .grid-row'))"
               ".find(r => r.textContent.startsWith('Built-in language name')).click(), "
               "document.querySelector('.toolbar[data-toolbar=\"Lang\"] [data-tool=\"Edit\"]').click(), true")
        b.wait("window.adminTest.dialogs().indexOf('LanguageEdit') >= 0")
        b.eval("document.querySelector('#LanguageEdit .lang-v[data-n=\"1\"]').value = 'Sprache', "
               "Array.from(document.querySelectorAll('#LanguageEdit button')).find(x => x.textContent === 'OK').click(), true")
        # the server's LanguageUpdate redraws the row
        b.wait("Array.from(document.querySelectorAll('#LangContent .grid-row')).some(r => "
               "r.children[0].textContent === 'Built-in language name' && r.children[2].textContent === 'Sprache')")
        with sqlite3.connect(os.path.join(self.inst.data, "Language.db")) as db:
            self.assertEqual(db.execute("SELECT Lang1 FROM Language WHERE Property = 'LanguageTitle'").fetchall(),
                             [("Sprache",)])

    @family("admin-page", "admin-login", "admin-init")
    def test_the_fixture_fields_equal_the_real_init_replies(self):
        self.start()
        b = self.logged_in()
        real = b.eval("""(() => { const d = window.adminTest.stores();
            return { acct: d.accounts.fields, ring: d.ringGames.fields, trny: d.tournaments.fields,
                     conn: d.connections.headers, admin: d.adminConnections.headers,
                     lang: d.language.rows.map((r) => [r.Key, r.Desc, r.Help, r.Values[0]]) }; })()""")
        fixture = json.loads(subprocess.run(
            ["node", "--input-type=module", "-e",
             "import * as f from './console_fixture.mjs'; const c = (x) => x.map((y) => y.field);"
             "console.log(JSON.stringify({ acct: c(f.accountColumns), ring: c(f.ringColumns), trny: c(f.tourneyColumns),"
             " conn: f.connectionHeaders, admin: f.adminConnectionHeaders,"
             " lang: f.languageRows().map((r) => [r.Key, r.Desc, r.Help, r.Value]) }));"],
            cwd=HERE, check=True, capture_output=True, text=True).stdout)
        self.assertEqual(real, fixture)

    def sql(self, db, query):
        return service_e2e.sqlite(os.path.join(self.inst.data, db), query).strip()

    @family("admin-page", "admin-login")
    def test_setting_editors_store_in_system_db_and_reach_a_second_console(self):
        # the second console: a player account with a profile that may read the setting
        seed_accounts.seed(self.inst.data, [{"Player": "Clara", "Password": "pw1", "AdminProfile": "Reader"}])
        self.sql("Accounts.db", """INSERT INTO Admin (Name, Value) VALUES ('Reader', '{"sysSiteName":"ReadOnly"}');""")
        self.start()
        a = self.logged_in()
        b = self.browser()
        b.login("pw1", name="Clara")
        b.wait(READY)
        a.eval("window.adminTest.cmd.SystemEditRequest({Key: 'SiteName'}), true")
        a.visible("#SystemEditText")
        a.fill("#SystemEditText .edit-value", "Console Site \u00e9")
        a.click("#SystemEditText .dlg-buttons button")
        self.assertTrue(service_e2e.wait_for(lambda: self.inst.setting("SiteName") == "Console Site \u00e9"))
        b.wait("window.adminTest.stores().settings.byKey.get('sitename').Value === 'Console Site \u00e9'")
        # the hash editor: a hash made in the browser, stored as APIHash
        a.eval("window.adminTest.cmd.SystemEditRequest({Key: 'APIHash'}), true")
        a.visible("#SystemEditHash")
        a.fill("#SystemEditHash .h-password", "api \u00e9 pw")
        a.click("#SystemEditHash .h-create")
        shown = a.eval("document.querySelector('#SystemEditHash .h-hash').value")
        a.click("#SystemEditHash .h-ok")
        self.assertTrue(service_e2e.wait_for(lambda: self.inst.setting("APIHash") == shown))
        salt, digest = shown.split("-")
        self.assertEqual(digest, sha256_hex(sha256_hex("api \u00e9 pw" + salt)))

    @family("admin-page", "admin-login")
    def test_rights_editor_saves_a_profile_and_deletes_another(self):
        self.sql("Accounts.db", "INSERT INTO Admin (Name, Value) VALUES ('Old', '{}');")
        self.start()
        b = self.logged_in()
        b.click('.toolbar[data-toolbar="System"] [data-tool="Admin"]')
        b.visible("#SystemAdmin")
        b.wait("document.querySelectorAll('#SystemAdmin .rights-profiles option').length === 1")
        b.click("#SystemAdmin .rights-delete")
        b.click("#SystemAdmin .rights-new")
        b.visible("#RightsProfileName")
        b.fill("#RightsProfileName .query-text", "Clerk")
        b.click("#RightsProfileName .dlg-buttons button")
        b.click('#SystemAdmin .rights-area[data-area="Log"]')
        b.wait("Array.from(document.querySelectorAll('#SystemAdmin .grid-row')).some(r => r.textContent.indexOf('Event') >= 0)")
        b.eval("Array.from(document.querySelectorAll('#SystemAdmin .grid-row')).filter(r => r.style.display !== 'none')"
               ".forEach(r => r.click()), true")
        b.click('#SystemAdmin .rights-set[data-right="ReadOnly"]')
        keys = b.eval("window.adminTest.state.data.rights.LogKey")
        b.click("#SystemAdmin .rights-ok")
        self.assertTrue(service_e2e.wait_for(lambda: self.sql("Accounts.db", "SELECT Name FROM Admin ORDER BY Name;") == "Clerk"))
        stored = json.loads(self.sql("Accounts.db", "SELECT Value FROM Admin WHERE Name = 'Clerk';"))
        self.assertEqual(stored, {k: "ReadOnly" for k in keys})

    @family("admin-page", "admin-login")
    def test_colour_theme_saves_an_edited_colour(self):
        self.start()
        b = self.logged_in()
        b.click('.toolbar[data-toolbar="System"] [data-tool="Help"]')
        b.click('[data-help="ColorTheme"]')
        b.visible("#ColorTheme")
        b.wait("document.querySelectorAll('#ColorTheme .grid-row').length >= 16")
        self.assertEqual(b.eval("document.querySelector('#ColorTheme .grid-row').children[1].textContent"),
                         self.inst.setting("ClientColorBackground"))
        b.click("#ColorTheme .grid-row")
        b.click("#ColorTheme .theme-edit")
        b.visible("#SystemEditColor")
        b.fill("#SystemEditColor .c-hex", "#12ab9f")
        b.click("#SystemEditColor .c-ok")
        b.click("#ColorTheme .theme-save")
        self.assertTrue(service_e2e.wait_for(lambda: self.inst.setting("ClientColorBackground") == "#12AB9F"))

    @family("admin-page", "admin-login")
    def test_grid_settings_hide_a_column_and_are_kept_in_admin_data(self):
        self.start()
        b = self.logged_in()
        b.wait("window.adminTest.stores().accounts.fields.length > 1")
        b.click('#TabBar [data-tab="Acct"]')
        b.click("#AcctContent .selbar button:last-child")
        b.visible("#GridConfig")
        b.wait("document.querySelectorAll('#GridConfig .grid-row').length > 1")
        b.eval("document.querySelectorAll('#GridConfig .grid-row')[1].click(), true")
        hidden = b.eval("document.querySelectorAll('#GridConfig .grid-row')[1].children[0].textContent")
        b.click("#GridConfig .gc-toggle")
        b.click("#GridConfig .gc-ok")
        b.wait("Array.from(document.querySelectorAll('#AcctContent .grid-hcell')).every(h => h.textContent.indexOf(%s) !== 0)"
               % json.dumps(hidden))
        self.assertIn(hidden + "|No|125", self.sql("AdminData.db", "SELECT Value FROM Settings WHERE Admin = 'Administrator';"))


    # ---- the ring-game, account and e-mail screens

    @family("admin-page", "admin-login", "admin-ring", "admin-accounts")
    def test_the_editor_fixtures_equal_the_real_answers(self):
        """fixtures/console_games.json against a new recording: the same members in order and the same
        property keys, labels, types and pick lists. DV_REFRESH=1 writes the fixture from the recording."""
        seed_ring_games.seed(self.inst.data, [{"GameID": g} for g in ("Alpha", "Beta", "Gamma")])
        seed_accounts.seed(self.inst.data, [{"Player": "alice", "Password": "secret"}])
        self.db("Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('Sunday', '{\"GameID\":\"Sunday\"}');")
        self.start()
        r = subprocess.run(["node", os.path.join(HERE, "record_console_games.mjs"), self.inst.reg_value("WSPort"), "pw"],
                           cwd=HERE, capture_output=True, text=True, timeout=2 * service_e2e.HANG)
        self.assertEqual(r.returncode, 0, r.stderr)
        real = json.loads(r.stdout)
        for m in real.values():
            m.pop("_at", None)
        path = os.path.join(HERE, "fixtures", "console_games.json")
        if os.environ.get("DV_REFRESH") == "1":
            with open(path, "w", encoding="utf-8") as f:
                json.dump(real, f, indent=1)
        with open(path, encoding="utf-8") as f:
            fixture = json.load(f)
        self.assertEqual(list(real), list(fixture))
        for name, m in real.items():
            self.assertEqual(list(m), list(fixture[name]), name)
            for k in ("Command", "Action", "Tables", "Accounts", "Online", "Key", "Prop", "Type", "Pick", "Edit"):
                self.assertEqual(m.get(k), fixture[name].get(k), name + " " + k)

    def click(self, b, selector):
        b.eval("document.querySelector(%s).click(), true" % json.dumps(selector))

    def find_row(self, box, text, then):
        """An expression that scrolls the grid to the row whose first cell is text and gives then(r)."""
        return ("(() => { const body = document.querySelector(%s + ' .grid-body');"
                " for (let t = 0; t < 20000; t += 100) { body.scrollTop = t; body.dispatchEvent(new Event('scroll'));"
                " const r = Array.from(document.querySelectorAll(%s + ' .grid-row')).find(r => r.style.display !== 'none' &&"
                " r.firstChild && r.firstChild.textContent === %s);"
                " if (r) return (%s)(r); } return false; })()" % (json.dumps(box), json.dumps(box), json.dumps(text), then))

    def click_row(self, b, box, text, double=False):
        """Clicks (twice for a double click) the grid row whose first cell is text, scrolling the grid to it."""
        b.wait(self.find_row(box, text, "r => { r.click(); if (%s) r.click(); return true; }" % ("true" if double else "false")))

    def row_value(self, b, box, text):
        """The second cell of the grid row whose first cell is text."""
        return b.eval(self.find_row(box, text, "r => r.children[1].textContent"))

    def answer(self, b, dialog, text):
        """Types into a question box and presses its OK."""
        b.wait("document.querySelector('#%s')" % dialog)
        b.eval("document.querySelector('#%s .ask-text, #%s .pv').value = %s, true" % (dialog, dialog, json.dumps(text)))
        self.click(b, "#%s .dlg-buttons button" % dialog)

    def set_text(self, b, label, value):
        """A property editor's text row set through its value editor."""
        self.click_row(b, "#PropertyEditor", label, double=True)
        self.answer(b, "PropertyText", value)

    def editor_ok(self, b):
        """OK, and the server's EditOk closing the editor (a refusal's text fails the test)."""
        self.click(b, "#PropertyEditor .prop-ok")
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') < 0 || document.querySelector('.msgbox .msg-text')")
        refused = b.eval("Array.from(document.querySelectorAll('.msgbox .msg-text')).map(e => e.textContent).join('|')")
        self.assertEqual(refused, "")
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') < 0")

    def press(self, b, tab, button):
        """A toolbar button of a tab."""
        self.click(b, '#TabBar [data-tab="%s"]' % tab)
        self.click(b, '.toolbar[data-toolbar="%s"] [data-tool="%s"]' % (tab, button))

    def menu(self, b, dialog, caption):
        b.eval("Array.from(document.querySelectorAll('#%s .menu button')).find(x => x.textContent === %s).click(), true"
               % (dialog, json.dumps(caption)))

    def db(self, name, sql):
        return service_e2e.sqlite(os.path.join(self.inst.data, name), sql)

    @family("admin-page", "admin-login", "admin-ring")
    def test_a_ring_game_made_in_the_editor_is_stored_and_shown_in_a_second_console(self):
        self.start()
        b = self.logged_in()
        self.press(b, "Ring", "Add")
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') >= 0")
        self.assertEqual(b.eval("document.querySelector('#PropertyEditor > .dlg-head .dlg-title').textContent"), "New Ring Game")
        self.set_text(b, "Name", "Made Here")
        self.editor_ok(b)
        service_e2e.wait_for(lambda: "Made Here" in self.db("RingGames.db", "SELECT GameID FROM Games;"))
        second = self.logged_in()
        second.wait("!!window.adminTest.stores().ringGames.get('Made Here')")
        # a rename through Edit leaves one row
        self.click(second, '#TabBar [data-tab="Ring"]')
        self.click_row(second, "#RingContent", "Made Here", double=True)
        second.wait("window.adminTest.dialogs().indexOf('PropertyEditor') >= 0")
        self.set_text(second, "Name", "Renamed")
        self.editor_ok(second)
        service_e2e.wait_for(lambda: "Renamed" in self.db("RingGames.db", "SELECT GameID FROM Games;"))
        self.assertNotIn("Made Here", self.db("RingGames.db", "SELECT GameID FROM Games;"))

    @family("admin-page", "admin-login", "admin-accounts")
    def test_an_account_made_in_the_editor_is_stored_and_chips_set_moves_the_balance_into_transactions(self):
        seed_accounts.seed(self.inst.data, [{"Player": "alice", "Password": "secret", "Balance": "100"}])
        self.start()
        b = self.logged_in()
        self.press(b, "Acct", "Add")
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') >= 0")
        self.set_text(b, "Player", "newbie")
        self.set_text(b, "Email", "newbie@example.org")
        self.click_row(b, "#PropertyEditor", "Password hash", double=True)
        # the hash editor where it is built in, else a text line
        b.wait("document.querySelector('#PropertyText') || (document.querySelector('#SystemEditHash') && "
               "document.querySelector('#SystemEditHash').style.display !== 'none')")
        if b.eval("!!document.querySelector('#PropertyText')"):
            self.answer(b, "PropertyText", stored_hash("secret"))
        else:
            b.eval("document.querySelector('#SystemEditHash .h-password').value = 'secret', true")
            self.click(b, "#SystemEditHash .h-create")
            self.click(b, "#SystemEditHash .h-ok")
        self.editor_ok(b)
        service_e2e.wait_for(lambda: "newbie" in self.db("Accounts.db", "SELECT Player FROM Players;"))
        self.click_row(b, "#AcctContent", "alice")
        self.press(b, "Acct", "Chips")
        self.menu(b, "AccountChips", "Set")
        self.answer(b, "ChipsAmount", "150")
        balance = lambda: self.db("Accounts.db", "SELECT Balance FROM Players WHERE Player='alice';").strip()
        service_e2e.wait_for(lambda: balance() == "150")
        # Increment by Enter in the amount adds it once: a later Increment of 1
        # by OK, taken in order, shows whether it came twice
        for amount, enter in (("25", True), ("1", False)):
            self.press(b, "Acct", "Chips")
            self.menu(b, "AccountChips", "Increment")
            b.wait("document.querySelector('#ChipsAmount .ask-text')")
            b.fill("#ChipsAmount .ask-text", amount)
            if enter:
                b.press("#ChipsAmount .ask-text", "Enter")
                b.wait("!document.querySelector('#ChipsAmount')")
            else:
                self.click(b, "#ChipsAmount .dlg-buttons button")
        service_e2e.wait_for(lambda: balance() in ("176", "201"))
        self.assertEqual(balance(), "176")
        # the balance and its transaction line go to two stores, each written on its own writer's pass
        service_e2e.wait_for(lambda: "alice" in self.db("PlayerData.db", "SELECT Player FROM Transactions;"))
        self.press(b, "Acct", "Transactions")
        self.click(b, "#AccountTransactions .trans-refresh")
        b.wait("/^Records: [1-9]/.test(document.querySelector('#AccountTransactions .trans-count').textContent)")
        self.assertTrue(b.eval("Array.from(document.querySelectorAll('#AccountTransactions .grid-row')).some(r => "
                               "r.children[1] && r.children[1].textContent === 'alice')"))

    @family("admin-page", "admin-login", "admin-ring")
    def test_a_seated_player_shows_on_the_board_and_eject_unseats_him(self):
        seed_ring_games.seed(self.inst.data, [{"GameID": "Board", "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1",
                                               "BigBlind": "2", "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200",
                                               "SmallestChip": "1"}])
        seed_accounts.seed(self.inst.data, [{"Player": "Bob", "Password": "secret", "Balance": "1000"}])
        self.inst.set_settings(AllowDupeIPs="Yes")
        b = self.game_server_runs()
        players = seating_e2e.Players(self.inst.reg_value("WSPort"))
        try:
            self.seat(players, "Bob", "Board", 2, 150)
            self.click(b, '#TabBar [data-tab="Ring"]')
            self.click_row(b, "#RingContent", "Board")
            self.press(b, "Ring", "View")
            rows = "Array.from(document.querySelectorAll('#RingBoard .board-players .grid-row')).filter(r => r.style.display !== 'none')"
            b.wait(rows + ".some(r => r.children[0].textContent === 'Bob' && r.children[1].textContent === '150')")
            self.click_row(b, "#RingBoard .board-players", "Bob")
            self.click(b, '#RingBoard [data-board="EjectSeated"]')
            self.assertIn("Eject Bob from Board?", b.eval("Array.from(document.querySelectorAll('.msgbox .msg-text')).map(e => e.textContent)"))
            b.eval("Array.from(document.querySelectorAll('.msgbox button')).find(x => x.textContent === 'OK').click(), true")
            b.wait("!" + rows + ".some(r => r.children[0].textContent === 'Bob')")
        finally:
            players.close()

    def confirm(self, b, text):
        """Waits for the message box of that text and presses its OK."""
        box = ("Array.from(document.querySelectorAll('.msgbox')).find(d => d.style.display !== 'none' && "
               "d.querySelector('.msg-text').textContent === %s)" % json.dumps(text))
        b.wait(box)
        b.eval("Array.from(%s.querySelectorAll('button')).find(x => x.textContent === 'OK').click(), true" % box)

    def game_server_runs(self):
        # the game server starts by itself only with a site name
        self.inst.set_settings(SiteName="Dorvik Test", SitePassword="")
        self.start()
        b = self.logged_in()
        b.wait("window.adminTest.state.serverStatus.running")
        return b

    def seat(self, players, who, table, seat, buy_in):
        """A player client logged in as who, seated at the ring table with that buy-in."""
        players.login(who, who)
        players.send(who, Response="OpenTable", **seating_e2e.ring(table))
        players.send(who, Response="RequestSeat", Seat=str(seat), Password="", **seating_e2e.ring(table))
        self.assertIsNotNone(players.wait(who, "Invite"))
        players.mark(who)  # the login's own TablesSitting is not the seat's
        players.send(who, Response="RSVP", BuyIn=str(buy_in), AutoRebuy="No", **seating_e2e.ring(table))
        self.assertIsNotNone(players.wait(who, "TablesSitting"))

    def action(self, b, tab, name, caption):
        """The Action menu's entry for the one game of that name."""
        self.click(b, '#TabBar [data-tab="%s"]' % tab)
        self.click_row(b, "#%sContent" % tab, name)
        self.press(b, tab, "Action")
        self.menu(b, "RingAction" if tab == "Ring" else "TourneyAction", caption)

    @family("admin-page", "admin-login", "admin-ring")
    def test_ring_game_online_then_start_then_offline_now_through_the_action_menu(self):
        # two seated players and a start minimum of three: the table waits until Start
        seed_ring_games.seed(self.inst.data, [{"GameID": "Alpha", "AutoStart": "No", "Seats": "6", "StartMin": "3", "SmallBlind": "1",
                                               "BigBlind": "2", "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200",
                                               "SmallestChip": "1"}])
        seed_accounts.seed(self.inst.data, [{"Player": p, "Password": "secret", "Balance": "1000"} for p in ("Amy", "Bob")])
        self.inst.set_settings(AllowDupeIPs="Yes")
        b = self.game_server_runs()
        status = "window.adminTest.stores().ringGames.get('Alpha').Status"
        b.wait(status + " === 'Offline'")
        self.action(b, "Ring", "Alpha", "Put online")
        b.wait(status + ".startsWith('Waiting: ')")
        players = seating_e2e.Players(self.inst.reg_value("WSPort"))
        try:
            for seat, who in enumerate(("Amy", "Bob"), start=1):
                self.seat(players, who, "Alpha", seat, 100)
            b.wait(status + " === 'Waiting: 2/3'")
            self.action(b, "Ring", "Alpha", "Start")
            b.wait(status + " === 'Playing: 2'")
            self.action(b, "Ring", "Alpha", "Take offline (now)")
            b.wait(status + " === 'Offline'")
        finally:
            players.close()
        refused = b.eval("Array.from(document.querySelectorAll('.msgbox .msg-text')).map(e => e.textContent).join('|')")
        self.assertEqual(refused, "")
        # the closed table gave the chips back: no money made or lost
        total = lambda: float(self.db("Accounts.db", "SELECT SUM(Balance) FROM Players;").strip() or 0)
        service_e2e.wait_for(lambda: total() == 2000)
        self.assertEqual(total(), 2000)

    def browse_to(self, b, name):
        """In the open file browser: the default folder, the name typed, OK; the folder's path."""
        b.wait("window.adminTest.dialogs().indexOf('SystemEditBrowse') >= 0")
        b.wait("document.querySelector('#SystemEditBrowse .browse-path').textContent !== ''")
        folder = b.eval("document.querySelector('#SystemEditBrowse .browse-path').textContent")
        b.fill("#SystemEditBrowse .browse-name", name)
        self.click(b, "#SystemEditBrowse .browse-ok")
        return folder

    @family("admin-page", "admin-login", "admin-ring", "admin-files")
    def test_ring_game_export_then_import_through_the_browser_round_trips(self):
        seed_ring_games.seed(self.inst.data, [{"GameID": "Alpha", "Creator": "Administrator", "AutoStart": "No", "Seats": "6",
                                               "Note": "a, \"quoted\" note"}])
        self.start()
        stored = lambda: self.db("RingGames.db", "SELECT Settings FROM Games WHERE GameID = 'Alpha';").strip()
        before = stored()
        b = self.logged_in()
        self.click(b, '#TabBar [data-tab="Ring"]')
        self.click_row(b, "#RingContent", "Alpha")
        self.press(b, "Ring", "Export")
        folder = self.browse_to(b, "alpha.txt")
        exported = lambda name: (pathlib.Path(folder, name).read_bytes() if os.path.exists(os.path.join(folder, name)) else b"")
        service_e2e.wait_for(lambda: exported("alpha.txt") != b"")
        self.assertTrue(exported("alpha.txt").startswith(b"\xef\xbb\xbf"))
        self.press(b, "Ring", "Delete")
        self.confirm(b, "Delete Alpha?")
        service_e2e.wait_for(lambda: stored() == "")
        self.assertEqual(stored(), "")
        self.press(b, "Ring", "Import")
        self.browse_to(b, "alpha.txt")
        service_e2e.wait_for(lambda: stored() != "")
        # the seeded values came back, and a second export writes the same file
        self.assertEqual({k: v for k, v in json.loads(stored()).items() if k in json.loads(before)}, json.loads(before))
        b.wait("!!window.adminTest.stores().ringGames.get('Alpha')")
        # the grid may draw the imported row once more after it is selected and
        # drop the selection; then Export says none is selected: select again.
        # Each press ends in one of the two, waited for as such.
        browsing = "window.adminTest.dialogs().indexOf('SystemEditBrowse') >= 0"
        boxes = "Array.from(document.querySelectorAll('.msgbox')).filter(d => d.style.display !== 'none')"
        for _ in range(5):
            self.click_row(b, "#RingContent", "Alpha")
            self.press(b, "Ring", "Export")
            b.wait("%s || %s.length > 0" % (browsing, boxes))
            if b.eval(browsing):
                break
            b.eval(boxes + ".forEach(d => { const k = d.querySelector('button'); if (k) k.click(); }), true")
            b.wait("%s.length === 0" % boxes)
        else:
            self.fail("Export found no selection five times over")
        self.browse_to(b, "again.txt")
        service_e2e.wait_for(lambda: exported("again.txt") != b"")
        self.assertEqual(exported("again.txt"), exported("alpha.txt"))

    @family("admin-page", "admin-login", "admin-tournaments", "admin-accounts")
    def test_a_tournament_made_with_the_blinds_and_payout_editors_takes_registrations_through_chips(self):
        seed_accounts.seed(self.inst.data, [{"Player": p, "Password": "secret", "Balance": "5000"} for p in ("ann", "bob")])
        b = self.game_server_runs()
        self.press(b, "Trny", "Add")
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') >= 0")
        self.set_text(b, "Name", "Weekly")
        self.click_row(b, "#PropertyEditor", "Blinds schedule", double=True)
        b.wait("window.adminTest.dialogs().indexOf('PropertyBlinds') >= 0")
        self.click(b, '#PropertyBlinds [data-def="1"]')
        self.menu_ok(b, "PropertyBlinds")
        self.click_row(b, "#PropertyEditor", "Payout structure", double=True)
        b.wait("window.adminTest.dialogs().indexOf('PropertyPayout') >= 0")
        self.click(b, '#PropertyPayout [data-le="add"]')
        b.wait("window.adminTest.dialogs().indexOf('PropertyPayoutRow') >= 0")
        b.fill('#PropertyPayoutRow .fd[data-i="0"]', "40")
        b.fill('#PropertyPayoutRow .fd[data-i="1"]', "30, 20, 12.5x4")
        self.menu_ok(b, "PropertyPayoutRow")
        self.menu_ok(b, "PropertyPayout")
        shown = {k: self.row_value(b, "#PropertyEditor", label) for k, label in (("Blinds", "Blinds schedule"),
                                                                                  ("Payout", "Payout structure"))}
        self.assertIn("40, 30.00, 20.00, 12.50x4", shown["Payout"])
        self.editor_ok(b)
        service_e2e.wait_for(lambda: "Weekly" in self.db("Tournaments.db", "SELECT GameID FROM Games;"))
        settings = json.loads(self.db("Tournaments.db", "SELECT Settings FROM Games WHERE GameID = 'Weekly';"))
        self.assertEqual((settings["Blinds"], settings["Payout"]), (shown["Blinds"], shown["Payout"]))

        self.action(b, "Trny", "Weekly", "Put online")
        self.click(b, '#TabBar [data-tab="Acct"]')
        b.wait("window.adminTest.stores().accounts.count() === 2")
        b.eval("Array.from(document.querySelectorAll('#AcctContent .selbar button')).find(x => x.textContent === 'All').click(), true")
        self.press(b, "Acct", "Chips")
        self.menu(b, "AccountChips", "Register for tournament")
        b.wait("Array.from(document.querySelectorAll('#TourneyPick option')).some(o => o.value === 'Weekly')")
        b.fill("#TourneyPick .pick-list", "Weekly")
        self.menu_ok(b, "TourneyPick")
        b.wait("Array.from(document.querySelectorAll('.msgbox .msg-text')).some(e => /^Register .* for Weekly\\?$/.test(e.textContent))")
        b.eval("Array.from(document.querySelectorAll('.msgbox')).filter(d => d.style.display !== 'none' && "
               "/^Register /.test(d.querySelector('.msg-text').textContent)).pop().querySelector('.dlg-buttons button').click(), true")
        balance = lambda p: self.db("Accounts.db", "SELECT Balance FROM Players WHERE Player = '%s';" % p).strip()
        service_e2e.wait_for(lambda: balance("ann") == "3500" and balance("bob") == "3500")

        self.click(b, '#TabBar [data-tab="Trny"]')
        self.click_row(b, "#TrnyContent", "Weekly")
        self.press(b, "Trny", "View")
        waiting = ("Array.from(document.querySelectorAll('#TourneyBoard .board-waiting .grid-row'))"
                   ".filter(r => r.style.display !== 'none').map(r => r.children[0].textContent).sort().join(',')")
        b.wait(waiting + " === 'ann,bob'")
        b.eval("Array.from(document.querySelectorAll('#TourneyBoard .board-waiting .grid-row'))"
               ".filter(r => r.style.display !== 'none').forEach(r => r.click()), true")
        self.click(b, '#TourneyBoard [data-board="Unregister"]')
        self.confirm(b, "Unregster 2 players from Weekly waiting list?")
        b.wait(waiting + " === ''")
        service_e2e.wait_for(lambda: balance("ann") == "5000" and balance("bob") == "5000")
        self.assertEqual((balance("ann"), balance("bob")), ("5000", "5000"))

    def menu_ok(self, b, dialog):
        """A dialog's OK button."""
        b.eval("Array.from(document.querySelectorAll('#%s button')).find(x => x.textContent === 'OK').click(), true" % dialog)

    @family("admin-page", "admin-login", "admin-lists")
    def test_house_inc_rake_and_log_write_the_audit_lines(self):
        self.start()
        b = self.logged_in()
        self.press(b, "Acct", "House")
        b.wait("document.querySelector('#AccountHouse .hb[data-b=\"Rake\"]').textContent !== '?'")
        b.eval("document.querySelector('#AccountHouse .ha[data-a=\"Rake\"]').value = '10', true")
        b.eval("document.querySelector('#AccountHouse .ha[data-a=\"Rake\"]').parentNode.querySelector('[data-op=\"Inc\"]').click(), true")
        b.wait("/^10(\\.0+)?$/.test(document.querySelector('#AccountHouse .hb[data-b=\"Rake\"]').textContent)")
        b.eval("Array.from(document.querySelectorAll('#AccountHouse button')).find(x => x.textContent === 'Log').click(), true")
        b.wait("window.adminTest.stores().eventLog.lines.some(l => /\\|Audit\\|Rake Account balance is 10(\\.0+)?$/.test(l))")
        b.wait("window.adminTest.stores().eventLog.lines.some(l => l.indexOf('|Audit|Total House balance is') >= 0)")

    @family("admin-page", "admin-login", "admin-lists")
    def test_compose_separate_messages_to_a_list_of_two_sends_two_mails(self):
        record = os.path.join(self.tmp, "smtp.txt")
        # the system's python has aiosmtpd (scripts/install-deps.sh)
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        sink = subprocess.Popen([python, SMTP_SINK, record], stdout=subprocess.PIPE, text=True)
        try:
            port = int(sink.stdout.readline())
            self.inst.set_settings(SMTPHost="127.0.0.1", SMTPPort=str(port), SMTPFrom="room@example.com")
            self.db("EMailLists.db", "INSERT OR REPLACE INTO Emails VALUES('Two', '[\"a@example.org\",\"b@example.org\"]');")
            self.start()
            b = self.logged_in()
            self.press(b, "Acct", "Lists")
            self.menu(b, "AccountLists", "View email list")
            b.wait("Array.from(document.querySelectorAll('#EMailLists .el-names option')).some(o => o.value === 'Two')")
            b.eval("(() => { const s = document.querySelector('#EMailLists .el-names'); s.value = 'Two';"
                   " s.dispatchEvent(new Event('change', { bubbles: true })); return true; })()")
            self.click(b, '#EMailLists [data-el="Compose"]')
            b.eval("document.querySelector('#EMailCompose .ec-subject').value = 'News',"
                   " document.querySelector('#EMailCompose .ec-body').value = 'Hello', true")
            self.click(b, "#EMailCompose .ec-send")
            b.wait("Array.from(document.querySelectorAll('.msgbox .msg-text')).some(e => e.textContent === 'Emails sent: 2')")
            with open(record, encoding="utf-8") as f:
                self.assertEqual(sum(1 for line in f if line.rstrip("\n") == "M"), 2)
        finally:
            sink.terminate()
            sink.wait(10)

    @family("admin-page", "admin-login", "admin-lists")
    def test_an_email_list_built_in_the_dialog_and_add_to_blacklist_are_stored(self):
        seed_accounts.seed(self.inst.data, [{"Player": "mallory", "Password": "secret"}])
        self.start()
        b = self.logged_in()
        self.click(b, '#TabBar [data-tab="Acct"]')
        self.click_row(b, "#AcctContent", "mallory")
        self.press(b, "Acct", "Lists")
        self.menu(b, "AccountLists", "Add to blacklist")
        self.answer(b, "BlacklistNote", "spam")
        service_e2e.wait_for(lambda: "mallory|spam" in self.db("Blacklist.db", "SELECT Player, Note FROM Blacklist;"))
        self.press(b, "Acct", "Lists")
        self.menu(b, "AccountLists", "View email list")
        self.click(b, '#EMailLists [data-el="New"]')
        self.answer(b, "EMailListName", "Club")
        # the server does not push EMailListsUpdate yet: the stored row is the check
        service_e2e.wait_for(lambda: "Club" in self.db("EMailLists.db", "SELECT Name FROM Emails;"))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: console_real_e2e.py PATH/TO/DVService")
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    service_e2e.run_tests(__name__)
