#!/usr/bin/python3
"""GnuCash books as the company source, through the host as a user runs it.

The books are written by GnuCash's own engine (gnucash_book.py), and every
figure is checked against what GnuCash computes for the same book. Skips
(exit 77) where GnuCash's Python bindings are not installed.

    gnucash_export_test.py BUILD_DIR
"""
import csv
import gzip
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.environ.get("VELMORA_BUILD_DIR", "build")
BOOK_TOOL = os.path.join(HERE, "gnucash_book.py")
VELMORA = os.path.join(BUILD, "bin", "velmora")
HALYARD = os.path.join(BUILD, "bin", "halyard")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def snapshot(folder):
    """Every file in the folder with the SHA-256 of its bytes."""
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


def settle(book):
    """The book as a user's book is: last changed a while ago (an hour)."""
    then = time.time_ns() - 3600 * 10**9
    os.utime(book, ns=(then, then))


class ExportCase(unittest.TestCase):
    """A private registry, settings store and cache; exports through the host."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velmora-gnucash-")
        env = dict(os.environ)
        for key in ("HALYARD_COMPANY", "HALYARD_LOG"):
            env.pop(key, None)
        env.update({"VELCOM_REGISTRY": os.path.join(cls.tmp, "registry"),
                    "VELMORA_SETTINGS": os.path.join(cls.tmp, "settings.ini"),
                    "XDG_DATA_HOME": os.path.join(cls.tmp, "data"),
                    "XDG_CACHE_HOME": os.path.join(cls.tmp, "cache"),
                    "TMPDIR": os.path.join(cls.tmp, "tmp"), "TZ": "Europe/London"})
        os.makedirs(env["TMPDIR"])
        cls.env = env
        for args in ([HALYARD, "--regserver"], [VELMORA, "register", os.path.join(BUILD, "lib", "libvelmora.so")]):
            r = run(args, env=env)
            assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def velmora(self, book, *args):
        return run([VELMORA, *args], env=dict(self.env, HALYARD_COMPANY=book), cwd=self.tmp)

    def export(self, book, query, low="2024-01-01", high="2024-12-31", *more):
        out = os.path.join(self.tmp, "out", query + ".csv")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        r = self.velmora(book, "text", "--from", low, "--to", high, "--query", query, "--out", out, *more)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        os.remove(out)
        return rows


class GnuCashBooks(ExportCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = cls.env
        cls.books = {}
        cls.figures = {}
        for kind in ("xml", "sqlite"):
            folder = os.path.join(cls.tmp, kind)
            os.makedirs(folder)
            book = os.path.join(folder, "books.gnucash")
            r = run([BOOK_TOOL, "make", "--kind", kind, "--out", book], env=env)
            assert r.returncode == 0, r.stderr
            r = run([BOOK_TOOL, "figures", book, "--high", "2024-06-30"], env=env)
            assert r.returncode == 0, r.stderr
            cls.books[kind] = book
            cls.figures[kind] = json.loads(r.stdout)

    def test_figures_agree_with_gnucash(self):
        for kind, book in self.books.items():
            with self.subTest(kind=kind):
                gnucash = self.figures[kind]
                lines = self.export(book, "kvTransactionListGeneral")
                balances = {row["NAME"]: float(row["BALANCE"])
                            for row in self.export(book, "kvCOA", "2024-01-01", "2024-06-30")}
                self.assertEqual(set(balances), set(gnucash))
                for account, want in gnucash.items():
                    mine = [row for row in lines if row["ACCOUNT"] == account]
                    self.assertEqual(len(mine), want["lines"], account)
                    self.assertAlmostEqual(sum(float(r["AMOUNT"]) for r in mine), want["amount"], places=2,
                                           msg=account)
                    # BALANCE is in the account's commodity: shares, euros, dollars.
                    self.assertAlmostEqual(balances[account], want["balance"], places=2, msg=account)

    def test_business_documents_and_names(self):
        for kind, book in self.books.items():
            with self.subTest(kind=kind):
                lines = self.export(book, "kvTransactionListGeneral")
                kinds = {(r["TYPE"], r["NAME"], r["NAME_TYPE"]) for r in lines}
                self.assertLessEqual({("Invoice", "Harbour Lights Ltd", "Customer"),
                                      ("Payment", "Harbour Lights Ltd", "Customer"),
                                      ("Bill", "Paper & Ink Co", "Vendor"),
                                      ("Bill Payment", "Paper & Ink Co", "Vendor"),
                                      ("Bill", "Ada Quill", "Employee"),
                                      ("Bill Payment", "Ada Quill", "Employee"),
                                      ("General Journal", "", "")}, kinds)
                self.assertNotIn("Rent (template)", {r["MEMO"] for r in lines})
                voided = [r for r in lines if r["NUM"] == "V-1"]
                self.assertEqual([r["AMOUNT"] for r in voided], ["0.00", "0.00"])
                self.assertIn("Entered twice", voided[0]["MEMO"])
                customers = self.export(book, "kvCustomerNames")
                self.assertEqual(len(customers), 1)
                c = customers[0]
                self.assertEqual((c["NAME_STREET_1"], c["NAME_STREET_2"], c["NAME_CITY"], c["NAME_STATE"]),
                                 ("Billing Dept", "12 Quay Street", "Portsmouth PO1 3AB", "United Kingdom"))
                self.assertEqual((c["NAME_SHIP_STREET_1"], c["PHONE"], c["EMAIL"], c["TERMS"]),
                                 ("Goods In", "+44 23 9200 0000", "accounts@harbour.example", "Net 30"))
                self.assertEqual((c["CF01_ID"], c["CF02_Fax"]), ("C-001", "+44 23 9200 0001"))

    def test_amounts_in_the_transactions_currency_balances_in_the_accounts_commodity(self):
        # (description, account): AMOUNT (the transaction's currency), QUANTITY (the account's commodity)
        lines_want = {
            ("Transfer to Berlin", "Assets:Euro Account"): ("1085.50", "1000"),  # a USD transaction, EUR account
            ("Hotel in Munich", "Expenses:Travel"): ("240.00", "261.6"),  # an EUR transaction, USD account
            ("Hotel in Munich", "Assets:Euro Account"): ("-240.00", ""),
            ("Buy ACME", "Assets:Brokerage:ACME"): ("5125.00", "25"),  # shares
            ("Buy index fund", "Assets:Brokerage:Index Fund"): ("1000.00", "12.3456"),  # units of a fund
        }
        balances_want = {"Assets:Euro Account": "760.00", "Assets:Brokerage:ACME": "25.00",
                         "Expenses:Travel": "350.80", "Assets:Checking": "19192.50"}
        for kind, book in self.books.items():
            with self.subTest(kind=kind):
                lines = {(r["MEMO"], r["ACCOUNT"]): (r["AMOUNT"], r["QUANTITY"])
                         for r in self.export(book, "kvTransactionListGeneral")}
                self.assertEqual({key: lines.get(key) for key in lines_want}, lines_want)
                balances = {r["NAME"]: r["BALANCE"] for r in self.export(book, "kvCOA", "2024-01-01", "2024-06-30")}
                self.assertEqual({name: balances.get(name) for name in balances_want}, balances_want)

    def test_company_information_in_xml(self):
        book = self.books["xml"]
        out = os.path.join(self.tmp, "company.xml")
        r = self.velmora(book, "xml", "--from", "2024-01-01", "--to", "2024-12-31", "--query", "kvCoInfo",
                         "--out", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        text = ET.tostring(ET.parse(out).getroot(), encoding="unicode")
        for value in ("Quill &amp; Harbour Consulting", "1 Chapel Row", "Bath BA1 1AA", "GB 123 4567 89"):
            self.assertIn(value, text)

    def test_book_is_left_as_it_was_while_gnucash_holds_it(self):
        # GnuCash's locks: a .LCK file beside an XML book, a gnclock row in an SQLite book.
        for kind, book in self.books.items():
            with self.subTest(kind=kind):
                folder = os.path.join(self.tmp, "locked-" + kind)
                os.makedirs(folder)
                held = os.path.join(folder, "held.gnucash")
                shutil.copyfile(book, held)
                if kind == "xml":
                    with open(held + ".LCK", "w") as f:
                        f.write("held by GnuCash\n")
                else:
                    with sqlite3.connect(held) as db:
                        db.execute("INSERT INTO gnclock (Hostname, PID) VALUES ('desk', 4242)")
                    db.close()
                before = snapshot(folder)
                for query in ("kvTransactionListGeneral", "kvCOA", "kvNames"):
                    self.export(held, query)
                self.assertEqual(snapshot(folder), before)

    def test_inspect_shows_what_the_bridge_sees(self):
        for kind, book in self.books.items():
            with self.subTest(kind=kind):
                r = run([HALYARD, "inspect", book], env=self.env)
                self.assertEqual(r.returncode, 0, r.stderr)
                seen = dict(line.split(": ", 1) for line in r.stdout.splitlines())
                self.assertEqual(seen["kind"], "GnuCash SQLite book" if kind == "sqlite"
                                 else "GnuCash XML book (gzip-compressed)")
                self.assertEqual(seen["company"], "Quill & Harbour Consulting")
                self.assertEqual(int(seen["accounts"]), len(self.figures[kind]))
                self.assertEqual(int(seen["lines"]), sum(f["lines"] for f in self.figures[kind].values()))
                self.assertEqual((seen["customers"], seen["vendors"], seen["employees"]), ("1", "1", "1"))
                self.assertEqual(seen["dates"], "2024-01-02 to 2024-12-30")

    def test_payroll_queries_fail_naming_query_and_book(self):
        for query in ("kvPayrollList", "kvPayrollItems", "kvEmployees"):
            with self.subTest(query=query):
                out = os.path.join(self.tmp, "payroll.csv")
                r = self.velmora(self.books["xml"], "text", "--from", "2024-01-01", "--to", "2024-12-31",
                                 "--query", query, "--out", out)
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertIn(query, r.stderr)
                self.assertIn(self.books["xml"], r.stderr)
                self.assertIn("0x80070057", r.stderr)
                self.assertFalse(os.path.exists(out))

    def test_damaged_and_foreign_files_fail_with_what_was_found(self):
        with gzip.open(self.books["xml"]) as f:
            text = f.read()
        with open(self.books["xml"], "rb") as f:
            compressed = f.read()
        laughs = (b'<?xml version="1.0"?><!DOCTYPE gnc-v2 [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
                  b"<gnc-v2><gnc:book>&b;</gnc:book></gnc-v2>")
        # A book that gives two accounts one GUID (the root account is none of the book's accounts).
        start = text.index(b"<gnc:account ")
        while b"<act:type>ROOT" in text[start : text.index(b"</gnc:account>", start)]:
            start = text.index(b"<gnc:account ", start + 1)
        end = text.index(b"</gnc:account>", start) + len(b"</gnc:account>")
        twice = text[:end] + text[start:end] + text[end:]
        cases = [
            ("twice.gnucash", gzip.compress(twice), "two accounts with the GUID"),
            ("truncated.gnucash", compressed[: len(compressed) // 2], "ends early"),
            ("cut-xml.gnucash", gzip.compress(text[: len(text) // 2]), "not well-formed"),
            ("entities.gnucash", laughs, "declares entities"),
            ("deep.gnucash", b"<gnc-v2>" + b"<a>" * 500 + b"</a>" * 500 + b"</gnc-v2>", "nests elements"),
            ("notes.gnucash", b"Dear diary,\n", '"Dear diary,'),
            ("other.gnucash", b'<?xml version="1.0"?><html></html>', "root element is <html>"),
            ("empty.gnucash", b"", "empty"),
            ("zipped-text.gnucash", gzip.compress(b"plain words"), "gzip-compressed"),
        ]
        for name, data, found in cases:
            with self.subTest(name=name):
                path = os.path.join(self.tmp, name)
                with open(path, "wb") as f:
                    f.write(data)
                out = os.path.join(self.tmp, "damaged.csv")
                r = self.velmora(path, "text", "--from", "2024-01-01", "--to", "2024-12-31", "--query",
                                 "kvTransactionListGeneral", "--out", out)
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertIn(found, r.stderr)
                self.assertFalse(os.path.exists(out))

    def test_cache_is_reused_until_the_book_changes(self):
        folder = os.path.join(self.tmp, "cached")
        os.makedirs(folder)
        book = os.path.join(folder, "cached.gnucash")
        shutil.copyfile(self.books["sqlite"], book)
        settle(book)
        cache = os.path.join(self.env["XDG_CACHE_HOME"], "velmora")
        mine = lambda: sorted(n for n in os.listdir(cache) if self.cache_of(n, book))  # noqa: E731
        first = self.export(book, "kvCOA")
        made = mine() if os.path.isdir(cache) else []
        self.assertEqual(len(made), 1)
        self.assertEqual(os.stat(cache).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(os.path.join(cache, made[0])).st_mode & 0o777, 0o600)
        stamp = os.stat(os.path.join(cache, made[0])).st_mtime_ns
        self.assertEqual(self.export(book, "kvCOA"), first)
        self.assertEqual(os.stat(os.path.join(cache, made[0])).st_mtime_ns, stamp)
        # GnuCash enters a transaction: the next export sees it.
        with sqlite3.connect(book) as db:
            db.execute("UPDATE accounts SET code = '9999' WHERE name = 'Checking'")
        db.close()
        numbers = {r["NAME"]: r["ACCOUNT_NUMBER"] for r in self.export(book, "kvCOA")}
        self.assertEqual(numbers["Assets:Checking"], "9999")
        self.assertEqual(len(mine()), 1)
        self.assertNotEqual(mine(), made)

    def test_change_in_the_same_clock_tick_is_seen(self):
        # A change that keeps the book's size and modification time (GnuCash
        # saved it in the tick the bridge read it): a book read so soon after
        # its last change is read again by the next export. Its time is set
        # ahead, so that every read here is "that soon".
        folder = os.path.join(self.tmp, "same-tick")
        os.makedirs(folder)
        book = os.path.join(folder, "book.gnucash")
        shutil.copyfile(self.books["sqlite"], book)
        tick = time.time_ns() + 3600 * 10**9
        os.utime(book, ns=(tick, tick))
        stamp = os.stat(book)
        self.assertEqual({r["NAME"]: r["ACCOUNT_NUMBER"] for r in self.export(book, "kvCOA")}["Assets:Checking"],
                         "1010")
        with sqlite3.connect(book) as db:
            db.execute("UPDATE accounts SET code = '9999' WHERE name = 'Checking'")
        db.close()
        os.utime(book, ns=(tick, tick))
        self.assertEqual((os.stat(book).st_ino, os.stat(book).st_size), (stamp.st_ino, stamp.st_size))
        self.assertEqual({r["NAME"]: r["ACCOUNT_NUMBER"] for r in self.export(book, "kvCOA")}["Assets:Checking"],
                         "9999")

    def test_first_exports_at_once_agree(self):
        # Eight exports of one unchanged book, each of its own settings store,
        # read and load it at the same time: each gets the whole book, and one
        # company file is kept.
        for kind, book in self.books.items():
            with self.subTest(kind=kind):
                folder = os.path.join(self.tmp, "at-once-" + kind)
                os.makedirs(folder)
                copy = os.path.join(folder, "book.gnucash")
                shutil.copyfile(book, copy)
                settle(copy)
                exports = []
                for n in range(8):
                    out = os.path.join(folder, "out-%d.csv" % n)
                    env = dict(self.env, HALYARD_COMPANY=copy,
                               VELMORA_SETTINGS=os.path.join(folder, "settings-%d.ini" % n))
                    exports.append((out, subprocess.Popen(
                        [VELMORA, "text", "--from", "2024-01-01", "--to", "2024-12-31", "--query",
                         "kvTransactionListGeneral", "--out", out], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)))
                outputs = []
                for out, p in exports:
                    _, err = p.communicate(timeout=60)
                    self.assertEqual(p.returncode, 0, err)
                    with open(out, "rb") as f:
                        outputs.append(f.read())
                self.assertEqual(len(set(outputs)), 1)
                self.assertGreater(outputs[0].count(b"\n"), 20)
                cache = os.path.join(self.env["XDG_CACHE_HOME"], "velmora")
                self.assertEqual(len([n for n in os.listdir(cache) if self.cache_of(n, copy)]), 1)
                self.assertEqual([n for n in os.listdir(cache) if n.endswith(".building")], [])

    def cache_of(self, name, book):
        inode = "%x" % os.stat(book).st_ino
        return name.startswith("book-") and ("-%s-" % inode) in name


# SQLite books saved by GnuCash 2.6 and 3.0 (published with piecash's test
# books: samples/README.md). GnuCash 4.13's engine upgrades a copy before it
# reads it, and fails to for the 2.6.4 book ("datatype mismatch"), so that
# book's figures come from its own tables instead.
SAMPLES = [
    # file, high date of the balances, who computes the figures, other checks
    ("gnucash-2.6.4-all-account-types", "2014-12-31", "tables", {}),
    ("gnucash-2.6.1-scheduled", "2016-06-30", "gnucash", {"customers": "13"}),
    ("gnucash-2.6.21-company-options", "2030-12-31", "gnucash", {"company": "Woozie Inc"}),
    ("gnucash-3.0.1-complex", "2017-12-31", "gnucash", {}),
    ("gnucash-3.0.1-investment", "2030-12-31", "gnucash", {}),
    ("gnucash-3.0.5-business", "2030-12-31", "gnucash", {"customers": "1", "vendors": "3"}),
]


def figures_from_tables(path, high):
    """Per account full name: line count, sum of values, sum of quantities up to the high date."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    accounts = {guid: (name, parent, kind) for guid, name, parent, kind
                in db.execute("SELECT guid, name, parent_guid, account_type FROM accounts")}

    def full(guid):
        name, parent, kind = accounts[guid]
        return None if kind == "ROOT" else ":".join(filter(None, [full(parent) if parent else None, name]))

    out = {full(g): {"lines": 0, "amount": 0.0, "balance": 0.0} for g in accounts if full(g) is not None}
    rows = db.execute("SELECT s.account_guid, 1.0 * s.value_num / s.value_denom, "
                      "1.0 * s.quantity_num / s.quantity_denom, t.post_date <= ? "
                      "FROM splits s JOIN transactions t ON t.guid = s.tx_guid", (high.replace("-", "") + "235959",))
    for account, value, quantity, in_range in rows:
        f = out[full(account)]
        f["lines"] += 1
        f["amount"] += value
        f["balance"] += quantity if in_range else 0.0
    db.close()
    return out


class PublishedSqliteBooks(ExportCase):
    def test_figures_agree(self):
        for name, high, source, seen_want in SAMPLES:
            with self.subTest(book=name):
                folder = os.path.join(self.tmp, name)
                os.makedirs(folder)
                book = os.path.join(folder, "book.gnucash")
                with gzip.open(os.path.join(HERE, "samples", name + ".gnucash.gz")) as f, open(book, "wb") as out:
                    shutil.copyfileobj(f, out)
                before = snapshot(folder)
                if source == "gnucash":
                    r = run([BOOK_TOOL, "figures", book, "--high", high], env=self.env)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    want = json.loads(r.stdout)
                else:
                    want = figures_from_tables(book, high)
                lines = self.export(book, "kvTransactionListGeneral", "1990-01-01", "2039-12-31")
                balances = {row["NAME"]: float(row["BALANCE"]) for row in self.export(book, "kvCOA", "1990-01-01", high)}
                self.assertEqual(set(balances), set(want))
                for account, w in want.items():
                    mine = [row for row in lines if row["ACCOUNT"] == account]
                    self.assertEqual(len(mine), w["lines"], account)
                    self.assertAlmostEqual(sum(float(r["AMOUNT"]) for r in mine), w["amount"], places=2, msg=account)
                    self.assertAlmostEqual(balances[account], w["balance"], places=2, msg=account)
                r = run([HALYARD, "inspect", book], env=self.env)
                self.assertEqual(r.returncode, 0, r.stderr)
                seen = dict(line.split(": ", 1) for line in r.stdout.splitlines())
                self.assertEqual(seen["kind"], "GnuCash SQLite book")
                self.assertEqual(int(seen["lines"]), sum(w["lines"] for w in want.values()))
                for key, value in seen_want.items():
                    self.assertEqual(seen[key], value, key)
                self.assertEqual(snapshot(folder), before)


if __name__ == "__main__":
    if run(["/usr/bin/python3", "-c", "import gnucash"]).returncode != 0:
        print("SKIP: GnuCash's Python bindings (python3-gnucash) are not installed")
        sys.exit(77)
    unittest.main(verbosity=2)
