#!/usr/bin/env python3
"""End-to-end checks of the console's Language tab against a real DVService,
with tests/e2e/admin_client.mjs: an edit reaches only the consoles that may
read its column; copy, delete and import with their refusals and the
server-running checks; a text with a line break, <, & and " through an export
(its bytes: BOM, CR LF, "&#10;") and an import; the version warning; the rows
in Language.db (sqlite3); and a failed Language.db write answered with the
added error line while the change is still pushed.

Usage: admin_languages_e2e.py PATH/TO/DVService
"""
import json
import os
import subprocess
import sys
import unittest

import service_e2e
import seed_accounts
from admin_e2e import PASSWORD, AdminService, Base, npm_ready

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = 'a <b> & "c"\nline two'


def run(ws_port, steps, **args):
    args.update(wsPort=ws_port, password=PASSWORD, steps=steps)
    r = subprocess.run(["node", os.path.join(HERE, "admin_languages_steps.mjs"), json.dumps(args)],
                       capture_output=True, text=True, timeout=2 * service_e2e.HANG)
    if r.returncode != 0:
        raise AssertionError("steps failed: %s" % r.stderr)
    return json.loads(r.stdout)


def message(reply):
    return reply["Message"] if reply else None


class Languages(Base):
    def start(self, running=True):
        self.svc.start(*([] if running else ["ManualStart"]), running=running)
        return self.svc.port("WSPort")

    def test_language_tab(self):
        self.svc = AdminService(self.tmp, Language1="Yes", Language2="No", Language3="No")
        data = self.svc.inst.data
        seed_accounts.seed(data, [{"Player": "Clara", "Password": "pw1", "AdminProfile": "Clerk"}])
        service_e2e.sqlite(os.path.join(data, "Accounts.db"),
                           "INSERT INTO Admin (Name, Value) VALUES ('Clerk', '{\"lang3\":\"ReadWrite\"}');")
        ws = self.start()
        init = run(ws, [{"send": {"Command": "LanguageInit"}, "reply": "LanguageInit"}])["replies"][0]
        keys = [k for k in init["Key"] if k]
        self.assertEqual(init["Count"], len(init["Key"]))
        self.assertEqual(init["Enable"], ["No", "Yes", "No", "No", "No", "No"])
        k0, k1 = keys[0], keys[1]
        xml = os.path.join(data, "Export", "lang.xml")
        with open(os.path.join(data, "Export", "bad.xml"), "w") as f:
            f.write("<Dorvik_Language_Settings><%s>x</%s></Dorvik_Language_Settings>" % (k0, k0))
        with open(os.path.join(data, "Export", "old.xml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<Dorvik_Language_Settings>\n  <Version>7.00</Version>\n'
                    "  <%s>old</%s>\n</Dorvik_Language_Settings>\n" % (k1, k1))
        r = run(ws, [
            {"send": {"Command": "LanguageEdit", "Key": k0, "Language": "2", "Value": TEXT}, "reply": "LanguageUpdate"},
            {"send": {"Command": "LanguageCopy", "Source": "3", "Destination": "3", "Keys": ["*"]}},
            {"send": {"Command": "LanguageDelete", "Language": "2", "Keys": [k1, "NoSuchKey"]}},
            {"send": {"Command": "LanguageExport", "Language": "2", "File": xml}},
            {"send": {"Command": "LanguageImport", "Language": "1", "File": xml}},
            {"send": {"Command": "LanguageImport", "Language": "3", "File": xml}},
            {"send": {"Command": "LanguageImport", "Language": "3", "File": os.path.join(data, "Export", "bad.xml")}},
            {"send": {"Command": "LanguageImport", "Language": "4", "File": os.path.join(data, "Export", "old.xml")}},
        ], clerk="Clara", clerkPassword="pw1")
        replies = r["replies"]
        self.assertEqual(replies[0], {"Command": "LanguageUpdate", "Keys": [k0], "Values": [TEXT], "Language": 2})
        self.assertEqual(message(replies[1]), ["Destination column must be different than source column"])
        self.assertEqual(message(replies[2]), ["Items deleted: 2"])
        self.assertEqual(message(replies[3]), ["Language 2 settings saved to " + xml])
        self.assertEqual(message(replies[4]), ["Cannot import into active language column while server is online"])
        self.assertEqual(message(replies[5]), ["Language 3 settings imported"])
        self.assertEqual(message(replies[6]), ["Selected file is not a valid Dorvik language settings file"])
        self.assertEqual(message(replies[7]), ["Language 4 settings imported", "Warning: version 7.00 file was imported"])
        # Column 2's pushes reach the administrator only; column 3's the clerk too.
        self.assertEqual(sorted({u["Language"] for u in r["updates"]["admin"]}), [2, 3, 4])
        self.assertEqual(sorted({u["Language"] for u in r["updates"]["clerk"]}), [3])

        dump = subprocess.run(["xxd", xml], capture_output=True, text=True, check=True).stdout
        self.assertTrue(dump.startswith("00000000: efbb bf3c 3f78 6d6c"), dump[:60])
        with open(xml, "rb") as f:
            raw = f.read()
        self.assertIn(("<%s>a &lt;b&gt; &amp; &quot;c&quot;&#10;line two</%s>\r\n" % (k0, k0)).encode(), raw)
        self.assertTrue(raw.endswith(b"</Dorvik_Language_Settings>\r\n"))
        db = os.path.join(data, "Language.db")
        self.assertEqual(service_e2e.sqlite(db, "SELECT Lang3 FROM Language WHERE Property = '%s';" % k0), TEXT + "\n")
        self.assertEqual(service_e2e.sqlite(db, "SELECT Lang4 FROM Language WHERE Property = '%s';" % k1), "old\n")
        self.svc.stop()

        # Stopped: a copy of every row from the defaults fills column 2; a
        # write that Language.db refuses is answered and still pushed.
        ws = self.start(running=False)
        r = run(ws, [
            {"send": {"Command": "LanguageCopy", "Source": "0", "Destination": "2", "Keys": ["*"]},
             "reply": "LanguageUpdate"},
            {"send": {"Command": "LanguageInit"}, "reply": "LanguageInit"},
        ])
        self.assertEqual(len(r["replies"][0]["Keys"]), len(keys))
        init = r["replies"][1]
        self.assertEqual([v for k, v in zip(init["Key"], init["Value2"]) if k],
                         [v for k, v in zip(init["Key"], init["Value0"]) if k])
        self.assertEqual(service_e2e.sqlite(db, "SELECT Lang2 FROM Language WHERE Property = '%s';" % k1),
                         init["Value0"][init["Key"].index(k1)] + "\n")
        # The store keeps its file open (a mode change would not reach it), so
        # its table is taken away underneath it.
        service_e2e.sqlite(db, "DROP TABLE Language;")
        r = run(ws, [{"send": {"Command": "LanguageDelete", "Language": "2", "Keys": [k0]}}])
        lines = message(r["replies"][0])
        self.assertEqual(lines[0], "Items deleted: 1")
        self.assertTrue(lines[1].startswith("Error saving language settings: "), lines)
        self.assertEqual(r["updates"]["admin"], [{"Command": "LanguageUpdate", "Keys": [k0], "Values": [""], "Language": 2}])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    npm_ready()
    unittest.main(verbosity=2)
