#!/usr/bin/env python3
"""The browser admin console against a real DVService, where it once went
wrong: the rake dialog's OK keeping the table's rake, a console re-attached after a restart getting its
grids, layouts and live lines again, the Connections grid selecting several
connections (bar and Ctrl/Shift) for one Terminate, the big dialogs
resizable, and the log and connection dates readable on a phone.

Usage: console_faults_e2e.py PATH/TO/DVService
Browser: tests/e2e/console_real.mjs (headless Chromium, playwright-core).
"""
import json
import os
import sys
import unittest

import console_real_e2e
import seed_accounts
import seed_ring_games
import service_e2e
from console_real_e2e import READY, Browser


class ConsoleFaults(console_real_e2e.ConsoleReal):
    """Only the tests below run; the helpers are the real-console suite's."""

    def settings_of(self, game):
        text = self.db("RingGames.db", "SELECT Settings FROM Games WHERE GameID = '%s';" % game).strip()
        return json.loads(text)

    def open_rake(self, b, table):
        self.click(b, '#TabBar [data-tab="Ring"]')
        self.click_row(b, "#RingContent", table, double=True)
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') >= 0")
        self.click_row(b, "#PropertyEditor", "Rake percent", double=True)
        b.wait("window.adminTest.dialogs().indexOf('PropertyRake') >= 0")

    def rake_fields(self, b):
        return b.eval("[Array.from(document.querySelectorAll('#PropertyRake .rk-p')).map(e => e.value),"
                      " Array.from(document.querySelectorAll('#PropertyRake .rk-c')).map(e => e.value)]")

    def rake_ok(self, b):
        self.menu_ok(b, "PropertyRake")
        b.wait("window.adminTest.dialogs().indexOf('PropertyRake') < 0")

    def test_the_rake_dialog_keeps_the_rake(self):
        seed_ring_games.seed(self.inst.data, [{"GameID": "Raked", "AutoStart": "No", "RakePercent": "5", "RakeCap": "3"}])
        self.start()
        b = self.logged_in()
        # OK, OK without a change: the table keeps 5 % capped at 3
        self.open_rake(b, "Raked")
        self.assertEqual(self.rake_fields(b), [["5"] * 9, ["3"] * 9])
        self.rake_ok(b)
        self.editor_ok(b)
        stored = self.settings_of("Raked")
        self.assertEqual((stored["RakePercent"], stored["RakeCap"]), ("5", "3"))
        # nine typed values are stored in their short form
        self.open_rake(b, "Raked")
        b.eval("Array.from(document.querySelectorAll('#PropertyRake .rk-p')).forEach((e, i) => e.value = "
               "['5','5','4','4','4','4','4','4','4'][i]), true")
        self.rake_ok(b)
        self.editor_ok(b)
        service_e2e.wait_for(lambda: self.settings_of("Raked")["RakePercent"] == "5,5,4")
        self.assertEqual(self.settings_of("Raked")["RakeCap"], "3")

    def test_a_reconnect_after_a_restart_reads_the_grids_again_and_gets_live_lines(self):
        seed_ring_games.seed(self.inst.data, [{"GameID": "Before", "AutoStart": "No"}])
        self.start()
        b = self.logged_in()
        fields = b.eval("window.adminTest.stores().accounts.fields")
        self.assertTrue(fields)
        self.inst.stop(self.proc)
        # a table added while the service was down: only a fresh RingGamesInit shows it
        seed_ring_games.seed(self.inst.data, [{"GameID": "During", "AutoStart": "No"}])
        self.start(password=None)
        b.wait("window.adminTest.state.connected && window.adminTest.dialogs().indexOf('RetryMsg') < 0")
        self.assertNotIn("Login", b.eval("window.adminTest.dialogs()"))
        sid = b.eval("window.adminTest.state.sessionID")
        b.wait("!!window.adminTest.stores().ringGames.get('During')")
        # the accounts grid has its columns again
        b.wait("window.adminTest.stores().accounts.fields.length === %d" % len(fields))
        # the event log is live: a line logged after the reconnect arrives
        b.wait("window.adminTest.stores().eventLog.lines.some(l => l.indexOf('reconnects into session %s') >= 0)" % sid)
        self.assertNotIn("Loading", b.eval("window.adminTest.dialogs()"))
        # and a later change of the server pushes into it
        self.press(b, "Ring", "Add")
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') >= 0")
        self.set_text(b, "Name", "After")
        self.editor_ok(b)
        b.wait("!!window.adminTest.stores().ringGames.get('After')")
        b.wait("window.adminTest.stores().eventLog.lines.some(l => l.indexOf('After created (Administrator)') >= 0)")

    def players_on_grid(self, b, names):
        rows = "Array.from(document.querySelectorAll('#ConnPlayersContent .grid-row')).filter(r => r.style.display !== 'none')"
        self.click(b, '#TabBar [data-tab="Conn"]')
        b.wait("%s.filter(r => %s.indexOf(r.children[2].textContent) >= 0).length === %d" % (rows, json.dumps(names), len(names)))
        return rows

    def click_conn(self, b, rows, player, **keys):
        """A click on the player's row, with the modifier keys given (ctrlKey, shiftKey)."""
        b.eval("%s.find(r => r.children[2].textContent === %s).dispatchEvent(new MouseEvent('click', Object.assign("
               "{ bubbles: true }, %s))), true" % (rows, json.dumps(player), json.dumps(keys)))

    def selected_players(self, b):
        return sorted(b.eval("window.adminTest.views.connections.model.selected().map(r => r.Player)"))

    def test_the_connections_grid_selects_several_and_terminate_ends_them_all(self):
        names = ["Ann", "Bob", "Cy"]
        seed_accounts.seed(self.inst.data, [{"Player": n, "Password": "secret", "Balance": "10"} for n in names])
        b = self.game_server_runs()
        pages = {}
        for n in names:
            p = Browser(self.tmp)
            self.browsers.append(p)
            p.open_player("http://127.0.0.1:%s/?LoginName=%s&LoginPassword=secret" % (self.inst.reg_value("HTTPPort"), n))
            pages[n] = p
        rows = self.players_on_grid(b, names)
        bar = "#ConnPlayersContent .selbar"
        self.assertEqual(b.eval("Array.from(document.querySelectorAll('%s button')).map(x => x.textContent)" % bar),
                         ["Single", "Toggle", "Range", "All"])
        # Ctrl toggles, Shift takes the range (the rows sort by session, in
        # the order the pages logged in), a plain click one row again; no row
        # twice in a row, which would be a double click
        self.click_conn(b, rows, "Ann")
        self.click_conn(b, rows, "Cy", ctrlKey=True)
        self.assertEqual(self.selected_players(b), ["Ann", "Cy"])
        self.click_conn(b, rows, "Ann", ctrlKey=True)
        self.assertEqual(self.selected_players(b), ["Cy"])
        self.click_conn(b, rows, "Bob")
        self.assertEqual(self.selected_players(b), ["Bob"])
        self.click_conn(b, rows, "Cy", shiftKey=True)
        self.assertEqual(self.selected_players(b), ["Bob", "Cy"])
        # the bar's Toggle mode adds a row; Single, then All
        self.click(b, bar + ' [data-mode="Toggle"]')
        self.click_conn(b, rows, "Ann")
        self.assertEqual(self.selected_players(b), names)
        self.click(b, bar + ' [data-mode="Single"]')
        self.click_conn(b, rows, "Bob")
        self.assertEqual(self.selected_players(b), ["Bob"])
        b.eval("Array.from(document.querySelectorAll('%s button')).find(x => x.textContent === 'All').click(), true" % bar)
        self.assertEqual(self.selected_players(b), names)
        # the plural question, and every page is told
        self.conn_tool(b, "Terminate")
        self.confirm(b, "Terminate 3 selected connections?")
        for n in names:
            pages[n].wait("document.body.innerText.indexOf('Connection terminated by Administrator') >= 0")
        b.wait("%s.length === 0" % rows)

    def test_the_transactions_property_and_email_dialogs_resize(self):
        seed_ring_games.seed(self.inst.data, [{"GameID": "Alpha", "AutoStart": "No"}])
        self.start()
        b = self.logged_in()
        self.click(b, '#TabBar [data-tab="Ring"]')
        self.click_row(b, "#RingContent", "Alpha", double=True)
        b.wait("window.adminTest.dialogs().indexOf('PropertyEditor') >= 0")
        # the window core's record of each: resizable, with the dialog's own minimum size
        got = b.eval("['PropertyEditor', 'AccountTransactions', 'EMailLists'].map(id => {"
                     " const d = document.getElementById(id);"
                     " return [d.getAttribute('data-resize'), +d.getAttribute('data-minw'), +d.getAttribute('data-minh')]; })")
        self.assertEqual(got, [["yes", 420, 360], ["yes", 750, 507], ["yes", 560, 380]])
        self.assertTrue(b.eval("!!document.querySelector('#PropertyEditor .dlg-grip')"))
        # a drag on the lower right corner makes it larger
        size = "(() => { const r = document.querySelector('#PropertyEditor').getBoundingClientRect(); return [r.width, r.height]; })()"
        w0, h0 = b.eval(size)
        b.ask(op="drag", selector="#PropertyEditor", dx=80, dy=60)
        w1, h1 = b.eval(size)
        self.assertGreater(w1, w0 + 40)
        self.assertGreater(h1, h0 + 30)


    def clipped(self, b, box, columns):
        """The texts of the cells in those columns (0-based) of the grid in box that are cut off."""
        return b.eval("Array.from(document.querySelectorAll('%s .grid-row')).filter(r => r.style.display !== 'none')"
                      ".flatMap(r => %s.map(i => r.children[i]).filter(c => c && c.classList.contains('clip'))"
                      ".map(c => c.textContent))" % (box, json.dumps(columns)))

    def test_on_a_phone_the_log_and_connection_dates_are_whole(self):
        seed_accounts.seed(self.inst.data, [{"Player": "Ann", "Password": "secret", "Balance": "10"}])
        self.inst.set_settings(SiteName="Dorvik Test", SitePassword="")
        self.start()
        player = Browser(self.tmp)
        self.browsers.append(player)
        player.open_player("http://127.0.0.1:%s/?LoginName=Ann&LoginPassword=secret" % self.inst.reg_value("HTTPPort"))
        b = Browser(self.tmp)
        self.browsers.append(b)
        b.ask(op="open", url=self.url(), dir=b.dir, phone=[844, 390])
        b.login("pw")
        b.wait(READY)
        self.assertTrue(b.eval("window.adminTest.state.mobile"))
        self.click(b, '#TabBar [data-tab="Logs"]')
        b.wait("document.querySelectorAll('#EventLogBox .grid-row').length > 3")
        b.ask(op="shot", path=os.path.join(self.tmp, "..", "phone-logs.png"))
        self.assertEqual(self.clipped(b, "#EventLogBox", [0]), [])
        self.assertEqual(self.clipped(b, "#ErrorLogBox", [0]), [])
        self.click(b, '#TabBar [data-tab="Conn"]')
        b.wait("Array.from(document.querySelectorAll('#ConnPlayersContent .grid-row')).some(r => r.children[2].textContent === 'Ann')")
        b.ask(op="shot", path=os.path.join(self.tmp, "..", "phone-conn.png"))
        # Created, Logged In and Last Action
        self.assertEqual(self.clipped(b, "#ConnPlayersContent", [7, 8, 9]), [])


def load_tests(loader, tests, pattern):
    return unittest.TestSuite(ConsoleFaults(n) for n in sorted(vars(ConsoleFaults)) if n.startswith("test_"))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: console_faults_e2e.py PATH/TO/DVService")
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    console_real_e2e.service_e2e.DVSERVICE = service_e2e.DVSERVICE
    unittest.main(verbosity=2)
