"""The driver of run.sh: see there. GnuCash's engine writes a bulk book of
5,000 transactions (its time grows with the square of the transactions one
session enters); its transactions, splits and their slots are then repeated
under new guids up to the size asked for, and the rows go into the empty
schema GnuCash makes on the server, in the file's order."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tests", "gnucash")
sys.path.insert(0, TESTS)
import pg_server  # noqa: E402

SEED = 5000


def grow(path, transactions):
    db = sqlite3.connect(path)
    bulk = db.execute("SELECT COUNT(*) FROM transactions").fetchone()[0]
    copies = max(0, -(-transactions // bulk) - 1)
    for _ in range(copies):
        db.executescript("""
            DROP TABLE IF EXISTS temp.m;
            CREATE TEMP TABLE m AS SELECT guid AS old, lower(hex(randomblob(16))) AS new FROM transactions
              WHERE guid IN (SELECT guid FROM transactions ORDER BY rowid LIMIT %d);
            INSERT INTO transactions SELECT m.new, currency_guid, num, post_date, enter_date, description
              FROM transactions t JOIN m ON m.old = t.guid ORDER BY t.rowid;
            INSERT INTO splits SELECT lower(hex(randomblob(16))), m.new, account_guid, memo, action, reconcile_state,
              reconcile_date, value_num, value_denom, quantity_num, quantity_denom, lot_guid
              FROM splits s JOIN m ON m.old = s.tx_guid ORDER BY s.rowid;
            INSERT INTO slots (obj_guid, name, slot_type, int64_val, string_val, double_val, timespec_val, guid_val,
              numeric_val_num, numeric_val_denom, gdate_val) SELECT m.new, name, slot_type, int64_val, string_val,
              double_val, timespec_val, guid_val, numeric_val_num, numeric_val_denom, gdate_val
              FROM slots s JOIN m ON m.old = s.obj_guid ORDER BY s.rowid;
        """ % bulk)
    db.commit()
    db.close()


def main():
    build, transactions = sys.argv[1], int(sys.argv[2])
    work = tempfile.mkdtemp(prefix="velmora-bench-")
    pg = pg_server.PgServer(tempfile.mkdtemp(prefix="velmora-pg-", dir="/tmp"))
    env = dict(os.environ, VELCOM_REGISTRY=work + "/registry", VELMORA_SETTINGS=work + "/settings.ini",
               TMPDIR=work, XDG_CACHE_HOME=work + "/cache", XDG_DATA_HOME=work + "/data")
    try:
        pg.start()
        for args in ([build + "/bin/halyard", "--regserver"], [build + "/bin/velmora", "register",
                                                                build + "/lib/libvelmora.so"]):
            subprocess.run(args, env=env, check=True, capture_output=True)
        book = os.path.join(work, "book.gnucash")
        tool = ["/usr/bin/python3", os.path.join(TESTS, "gnucash_book.py"), "make"]
        subprocess.run(tool + ["--kind", "sqlite", "--out", book, "--bulk", str(min(SEED, transactions))],
                       check=True, capture_output=True)
        grow(book, transactions)
        pg.sql("CREATE ROLE bench LOGIN PASSWORD 'bench'; CREATE DATABASE books OWNER bench;")
        uri = pg.uri("bench", "bench", "books")
        subprocess.run(tool + ["--kind", "postgres", "--out", pg.uri("bench", "bench", "books", "postgres")],
                       check=True, capture_output=True)
        pg_server.copy_sqlite_book(book, pg, "books")
        pg.sql("VACUUM ANALYZE;", db="books")
        inspect = subprocess.run([build + "/bin/halyard", "inspect", uri], env=env, check=True,
                                 capture_output=True, text=True).stdout
        print(inspect.strip())
        out = os.path.join(work, "out.csv")

        def export(company):
            return ("HALYARD_COMPANY=%s %s/bin/velmora text --from 2024-01-01 --to 2024-12-31 "
                    "--query kvTransactionListGeneral --out %s" % (company, build, out))

        times = os.path.join(work, "times.json")
        subprocess.run(["hyperfine", "--warmup", "1", "--runs", os.environ.get("RUNS", "5"), "--export-json", times,
                        "--prepare", "true", "--prepare", "rm -rf %s/cache/velmora" % work, "--prepare", "true",
                        "-n", "server", export(uri), "-n", "file, first export", export(book),
                        "-n", "file, unchanged", export(book)], env=env, check=True)
        runs = {r["command"]: r["median"] for r in json.load(open(times))["results"]}
        server, first, cached = runs["server"], runs["file, first export"], runs["file, unchanged"]
        print("medians: server %.2f s; SQLite file first export %.2f s (server %.2f x), unchanged %.2f s "
              "(server %.2f x)" % (server, first, server / first, cached, server / cached))
    finally:
        pg.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
