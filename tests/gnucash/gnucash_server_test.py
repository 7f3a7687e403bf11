#!/usr/bin/python3
"""GnuCash books on a PostgreSQL server, through the host as a user runs it.

The test starts a private server (pg_server.py) and lets GnuCash's own engine
write the books onto it (gnucash_book.py); the bridge reads them as a role
with nothing but SELECT. Skips (exit 77) without PostgreSQL's server binaries
or GnuCash's Python bindings.

    gnucash_server_test.py BUILD_DIR
"""
import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pg_server  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.environ.get("VELMORA_BUILD_DIR", "build")
BOOK_TOOL = os.path.join(HERE, "gnucash_book.py")
VELMORA = os.path.join(BUILD, "bin", "velmora")
HALYARD = os.path.join(BUILD, "bin", "halyard")

OWNER_PASSWORD = "Keeper-Pw-83k"
PASSWORD = "Rd-Secret-7f3kQz9"
TEXT_QUERIES = ["kvTransactionListGeneral", "kvTransactionListGeneralCashBasis", "kvCOA", "kvNames",
                "kvCustomerNames", "kvVendorNames", "kvEmployeeNames", "kvTerms", "kvCoInfo"]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def book_tool(*args):
    r = run(["/usr/bin/python3", BOOK_TOOL, *args])
    assert r.returncode == 0, r.stderr
    return r.stdout


class GnuCashServerBooks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velmora-gnucash-server-")
        # The server runs as nobody when the test runs as root: its folder is in /tmp, not in ours.
        cls.pg = pg_server.PgServer(tempfile.mkdtemp(prefix="velmora-pg-", dir="/tmp"))
        try:
            cls.pg.start()
            cls.make_books()
        except BaseException:
            cls.tearDownClass()
            raise
        env = dict(os.environ)
        for key in ("HALYARD_COMPANY", "HALYARD_LOG") + tuple(k for k in env if k.startswith("PG")):
            env.pop(key, None)
        env.update({"VELCOM_REGISTRY": os.path.join(cls.tmp, "registry"),
                    "VELMORA_SETTINGS": os.path.join(cls.tmp, "settings.ini"),
                    "XDG_DATA_HOME": os.path.join(cls.tmp, "data"),
                    "XDG_CACHE_HOME": os.path.join(cls.tmp, "cache"),
                    "HALYARD_LOG": os.path.join(cls.tmp, "calls.log"),
                    "HOME": os.path.join(cls.tmp, "home"),
                    "TMPDIR": os.path.join(cls.tmp, "tmp"), "TZ": "Europe/London"})
        os.makedirs(env["TMPDIR"])
        os.makedirs(env["HOME"])
        cls.env = env
        for args in ([HALYARD, "--regserver"], [VELMORA, "register", os.path.join(BUILD, "lib", "libvelmora.so")]):
            r = run(args, env=env)
            assert r.returncode == 0, r.stderr

    @classmethod
    def make_books(cls):
        pg = cls.pg
        pg.sql("CREATE ROLE keeper LOGIN PASSWORD '%s';" % OWNER_PASSWORD)
        for db in ("books", "pair", "busy", "future", "plain"):
            pg.sql("CREATE DATABASE %s OWNER keeper;" % db)
        # The book GnuCash keeps on the server, and its own figures for it.
        book_tool("make", "--kind", "postgres", "--out", pg.uri("keeper", OWNER_PASSWORD, "books", "postgres"))
        cls.figures = json.loads(book_tool("figures", pg.uri("keeper", OWNER_PASSWORD, "books", "postgres"),
                                           "--high", "2024-06-30"))
        # The same book as an SQLite file and on the server: GnuCash writes the
        # file, and its rows go into the empty schema GnuCash makes on the server.
        cls.sqlite_book = os.path.join(cls.tmp, "pair.gnucash")
        book_tool("make", "--kind", "sqlite", "--out", cls.sqlite_book)
        for db in ("pair", "busy", "future"):
            subprocess.run(["/usr/bin/python3", "-c", "import gnucash; from gnucash import Session, SessionOpenMode; "
                            "s = Session(%r, SessionOpenMode.SESSION_NEW_OVERWRITE); s.end(); s.destroy()"
                            % pg.uri("keeper", OWNER_PASSWORD, db, "postgres")], check=True, capture_output=True)
            pg_server.copy_sqlite_book(cls.sqlite_book, pg, db)
        pg.sql("UPDATE versions SET table_version = 99 WHERE table_name = 'splits';", db="future")
        # The bridge's role: SELECT on the book's tables, nothing more.
        pg.sql("CREATE ROLE reader LOGIN PASSWORD '%s';" % PASSWORD)
        for db in ("books", "pair", "busy", "future", "plain"):
            pg.sql("GRANT CONNECT ON DATABASE %s TO reader; GRANT USAGE ON SCHEMA public TO reader; "
                   "GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader;" % db, db=db)
        pg.sql("ALTER ROLE reader SET log_statement = 'all';")

    @classmethod
    def tearDownClass(cls):
        cls.pg.remove()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def uri(self, db, **kw):
        return self.pg.uri(kw.get("user", "reader"), kw.get("password", PASSWORD), db, kw.get("scheme", "postgresql"))

    def velmora(self, company, *args, env=None):
        return run([VELMORA, *args], env=dict(env or self.env, HALYARD_COMPANY=company), cwd=self.tmp)

    def export_file(self, company, command, query, out, *more, low="2024-01-01", high="2024-12-31"):
        r = self.velmora(company, command, "--from", low, "--to", high, "--query", query, "--out", out, *more)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn(PASSWORD, r.stdout + r.stderr)
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
        return data

    def export(self, company, query, *more, low="2024-01-01", high="2024-12-31"):
        out = os.path.join(self.tmp, "out-%d-%s.csv" % (threading.get_ident(), query))
        text = self.export_file(company, "text", query, out, *more, low=low, high=high).decode("utf-8")
        return list(csv.DictReader(text.splitlines()))

    def rows(self, db):
        """Every table's rows, as the server holds them."""
        tables = self.pg.sql("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1", db=db).split()
        return {t: self.pg.sql("SELECT md5(COALESCE(string_agg(x::text, '|' ORDER BY x::text), '')) FROM %s x" % t,
                               db=db) for t in tables}

    def test_figures_agree_with_gnucash(self):
        book = self.uri("books", scheme="postgres")
        lines = self.export(book, "kvTransactionListGeneral")
        balances = {r["NAME"]: float(r["BALANCE"]) for r in self.export(book, "kvCOA", high="2024-06-30")}
        self.assertEqual(set(balances), set(self.figures))
        for account, want in self.figures.items():
            mine = [r for r in lines if r["ACCOUNT"] == account]
            self.assertEqual(len(mine), want["lines"], account)
            self.assertAlmostEqual(sum(float(r["AMOUNT"]) for r in mine), want["amount"], places=2, msg=account)
            self.assertAlmostEqual(balances[account], want["balance"], places=2, msg=account)

    def test_same_exports_as_the_sqlite_form(self):
        # A server book's lists were last changed when its latest transaction was entered; give the file that time.
        latest = self.pg.sql("SELECT EXTRACT(EPOCH FROM MAX(enter_date))::bigint FROM transactions", db="pair")
        os.utime(self.sqlite_book, (int(latest), int(latest)))
        server = self.uri("pair")
        cases = [(q, "text", ()) for q in TEXT_QUERIES] + [
            ("kvNames", "text", ("--fields", "NAME,NAME_TYPE,COMPANY_NAME,LAST_MODIFIED")),
            ("kvCOA", "text", ("--fields", "NAME,TYPE,BALANCE,LAST_MODIFIED")),
            ("kvTransactionListGeneral", "text", ("--subtotal", "summaryRows", "--fields", "ACCOUNT,AMOUNT",
                                                  "--sum-fields", "AMOUNT")),
            ("kvTransactionListGeneral", "xml", ()), ("kvCOA", "xml", ()), ("kvCustomerNames", "xml", ())]
        for query, command, more in cases:
            with self.subTest(query=query, command=command, more=more):
                out = os.path.join(self.tmp, "pair." + ("csv" if command == "text" else command))
                mine = self.export_file(server, command, query, out, *more)
                theirs = self.export_file(self.sqlite_book, command, query, out, *more)
                # The company record's file name names the source: the file's path, the server's URI.
                theirs = theirs.replace(self.sqlite_book.encode(), ("postgresql://127.0.0.1:%d/pair"
                                                                    % self.pg.port).encode())
                self.assertEqual(mine, theirs)

    def test_the_bridge_reads_in_one_read_only_repeatable_read_transaction(self):
        before = self.rows("pair")
        for query in ("kvTransactionListGeneral", "kvCOA", "kvNames"):
            self.export(self.uri("pair", user="keeper", password=OWNER_PASSWORD), query)
            self.export(self.uri("pair"), query)
        self.assertEqual(self.rows("pair"), before)
        self.assertEqual(self.pg.sql("SELECT COUNT(*) FROM gnclock", db="pair").strip(), "0")
        # What the SELECT-only role sent, as the server logged it: reads inside
        # READ ONLY, REPEATABLE READ transactions, nothing else.
        with open(os.path.join(self.pg.folder, "server.log"), errors="replace") as f:
            statements = [line.split(": ", 2)[2].strip() for line in f
                          if line.startswith("reader|") and ("LOG:  statement: " in line or "LOG:  execute" in line)]
        self.assertIn("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", statements)
        for s in statements:
            self.assertRegex(s, r"^(BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY|SET LOCAL DateStyle|SHOW |"
                                r"SELECT |COMMIT$)")

    def test_inspect_shows_server_and_schema(self):
        r = run([HALYARD, "inspect"], env=dict(self.env, HALYARD_COMPANY=self.uri("books")))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn(PASSWORD, r.stdout + r.stderr)
        seen = dict(line.split(": ", 1) for line in r.stdout.splitlines())
        self.assertEqual(seen["file"], "postgresql://127.0.0.1:%d/books" % self.pg.port)
        self.assertEqual(seen["kind"], "GnuCash book on a PostgreSQL server")
        self.assertRegex(seen["server"], r"^PostgreSQL 15\.")
        self.assertRegex(seen["schema"], r"^Gnucash \d+, Gnucash-Resave \d+; books 1, .*splits 5")
        self.assertEqual(seen["company"], "Quill & Harbour Consulting")
        self.assertEqual(int(seen["accounts"]), len(self.figures))
        self.assertEqual(int(seen["lines"]), sum(f["lines"] for f in self.figures.values()))
        self.assertEqual(seen["dates"], "2024-01-02 to 2024-12-30")

    def test_failures_name_host_port_and_database(self):
        down = pg_server.free_port()
        cases = [
            ("server down", self.pg.uri("reader", PASSWORD, "books").replace(str(self.pg.port), str(down)),
             "port %d, database books" % down, "Connection refused"),
            ("login refused", self.uri("books", password="not-" + PASSWORD), "database books",
             "password authentication failed"),
            ("no such database", self.uri("ledger"), "database ledger", 'database "ledger" does not exist'),
            ("no GnuCash book", self.uri("plain"), "database plain", "no GnuCash book"),
            ("unknown schema", self.uri("future"), "database future", "splits is of version 99"),
        ]
        for name, company, where, why in cases:
            with self.subTest(name):
                out = os.path.join(self.tmp, "failed.csv")
                r = self.velmora(company, "text", "--from", "2024-01-01", "--to", "2024-12-31", "--out", out,
                                 "--query", "kvTransactionListGeneral")
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertIn("host 127.0.0.1, ", r.stderr)
                self.assertIn(where, r.stderr)
                self.assertIn(why, r.stderr)
                self.assertNotIn(PASSWORD, r.stdout + r.stderr)
                self.assertFalse(os.path.exists(out))

    def test_password_file_and_service_as_psql_takes_them(self):
        home_pgpass = os.path.join(self.env["HOME"], ".pgpass")
        passfile = os.path.join(self.tmp, "pgpass")
        for path in (home_pgpass, passfile):
            with open(path, "w") as f:
                f.write("127.0.0.1:%d:*:reader:%s\n" % (self.pg.port, PASSWORD))
            os.chmod(path, 0o600)
        services = os.path.join(self.tmp, "services.conf")
        with open(services, "w") as f:
            f.write("[books]\nhost=127.0.0.1\nport=%d\ndbname=books\nuser=reader\nsslmode=disable\n"
                    % self.pg.port)
        env = dict(self.env, PGSERVICEFILE=services)
        try:
            cases = [("postgresql://reader@127.0.0.1:%d/books?sslmode=prefer" % self.pg.port, {}),
                     ("postgresql:///?service=books", {"PGPASSFILE": passfile}),
                     ("postgres://", {"PGSERVICE": "books", "PGPASSFILE": passfile})]
            self.check_connections(cases, env)
        finally:
            os.remove(home_pgpass)

    def check_connections(self, cases, env):
        for company, more in cases:
            with self.subTest(company=company, env=more):
                out = os.path.join(self.tmp, "pgpass.csv")
                r = self.velmora(company, "text", "--from", "2024-01-01", "--to", "2024-12-31", "--out", out,
                                 "--query", "kvCOA", env=dict(env, **more))
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(out, newline="") as f:
                    self.assertEqual(len(list(csv.DictReader(f))), len(self.figures))

    def test_exports_beside_a_writer_see_whole_transactions(self):
        writer = self.pg.psql("busy")
        stop = threading.Event()
        entered = [0]
        seen_cmdlines, locks = set(), set()

        def enter_transactions():
            # Balanced transactions of three splits, each committed on its own; the
            # third goes to an account made in the same commit, so a read that
            # took the accounts before the commit and the splits after it
            # would lose that line.
            currency = self.pg.sql("SELECT currency_guid FROM transactions LIMIT 1", db="busy").strip()
            root = self.pg.sql("SELECT root_account_guid FROM books", db="busy").strip()
            accounts = self.pg.sql("SELECT a.guid FROM accounts a WHERE a.commodity_guid = '%s' AND "
                                   "a.account_type IN ('BANK', 'EXPENSE') ORDER BY a.name" % currency,
                                   db="busy").split()
            i = 0
            while not stop.is_set():
                i += 1
                tx, account = "%032x" % (0xfeed0000 + i), "%032x" % (0xacc0000 + i)
                cents = [1000 + i * 37 % 9000, 500 + i * 11 % 700]
                values = [cents[0], cents[1], -(cents[0] + cents[1])]
                rows = ",".join("('%032x', '%s', '%s', 'w', '', 'n', NULL, %d, 100, %d, 100, NULL)"
                                % (0xbeef000000 + i * 3 + k, tx, a, v, v)
                                for k, (a, v) in enumerate(zip([accounts[0], accounts[-1], account], values)))
                writer.stdin.write(
                    "BEGIN; INSERT INTO accounts VALUES ('%s', 'Sundry %d', 'INCOME', '%s', 100, 0, '%s', '', '', 0, 0);"
                    "\nINSERT INTO transactions VALUES ('%s', '%s', 'W-%d', '2024-03-0%d 10:59:00', "
                    "now()::timestamp(0), 'written meanwhile');\nSELECT pg_sleep(0.002);\n"
                    "INSERT INTO splits VALUES %s; COMMIT;\n" % (account, i, currency, root, tx, currency, i, 1 + i % 9,
                                                               rows))
                writer.stdin.flush()
                entered[0] = i

        def watch():
            # No process shows the password in its arguments, and no gnclock row appears.
            while not stop.is_set():
                for pid in os.listdir("/proc"):
                    try:
                        with open("/proc/%s/cmdline" % pid, "rb") as f:
                            if PASSWORD.encode() in f.read():
                                seen_cmdlines.add(pid)
                    except OSError:
                        pass
                locks.add(self.pg.sql("SELECT COUNT(*) FROM gnclock", db="busy").strip())

        results = {}

        def export(n):
            try:
                results[n] = self.export(self.uri("busy"), "kvTransactionListGeneral")
            except AssertionError as e:
                results[n] = e

        threads = [threading.Thread(target=enter_transactions), threading.Thread(target=watch)]
        try:
            for t in threads:
                t.start()
            while entered[0] < 20:
                time.sleep(0.01)
            exporters = [threading.Thread(target=export, args=(n,)) for n in range(8)]
            for t in exporters:
                t.start()
            for t in exporters:
                t.join()
        finally:
            stop.set()
            for t in threads:
                t.join()
            writer.stdin.close()
            errors = writer.stderr.read()
            writer.stderr.close()
            writer.wait()
        self.assertEqual(writer.returncode, 0, errors)
        counts = []
        for n in range(8):
            rows = results[n]
            self.assertIsInstance(rows, list, rows)
            sums = defaultdict(float)
            for r in rows:
                sums[r["TRANS_ID"]] += float(r["AMOUNT"])
            for trans, total in sums.items():
                self.assertAlmostEqual(total, 0.0, places=2, msg="transaction %s of export %d" % (trans, n))
            counts.append(len(sums))
        self.assertGreater(max(counts), 14)  # some exports saw what the writer entered
        self.assertEqual(seen_cmdlines, set())
        self.assertEqual(locks, {"0"})

    def test_password_is_kept_nowhere(self):
        # Runs last: every file the earlier tests left, the call log among them.
        self.export(self.uri("books"), "kvCOA")
        for folder in (self.tmp, os.path.join(self.pg.folder, "server.log")):
            paths = [folder] if os.path.isfile(folder) else [os.path.join(d, n) for d, _, names in os.walk(folder)
                                                              for n in names]
            for path in paths:
                if os.path.basename(path) in ("pgpass", ".pgpass"):
                    continue
                with open(path, "rb") as f:
                    self.assertNotIn(PASSWORD.encode(), f.read(), path)
        self.assertTrue(os.path.getsize(self.env["HALYARD_LOG"]) > 0)


def load_tests(loader, tests, pattern):
    # In this order: the password check reads what the others left.
    names = sorted(loader.getTestCaseNames(GnuCashServerBooks), key=lambda n: n == "test_password_is_kept_nowhere")
    return unittest.TestSuite(GnuCashServerBooks(n) for n in names)


if __name__ == "__main__":
    # ctest ends a test that runs too long with SIGTERM: the server goes with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if not pg_server.available():
        print("SKIP: PostgreSQL's server binaries are not installed in " + pg_server.BIN)
        sys.exit(77)
    if run(["/usr/bin/python3", "-c", "import gnucash"]).returncode != 0:
        print("SKIP: GnuCash's Python bindings (python3-gnucash) are not installed")
        sys.exit(77)
    unittest.main(verbosity=2)
