"""A private PostgreSQL server for the tests: initdb into a scratch folder, a
port and a socket folder of its own, ended by its process id on every path.

    with PgServer(folder) as pg:
        pg.sql("CREATE DATABASE books")
        uri = pg.uri("ada", "secret", "books")

initdb refuses to run as root: as root the server runs as `nobody`, which
then owns the scratch folder. The superuser `postgres` reaches the server
only through its socket (trust); every other role logs in over TCP on
127.0.0.1 with a password (scram-sha-256).
"""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import time

BIN = "/usr/lib/postgresql/15/bin"


def available():
    return all(os.access(os.path.join(BIN, name), os.X_OK) for name in ("initdb", "postgres", "psql"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PgServer:
    def __init__(self, folder):
        self.folder = folder
        self.data = os.path.join(folder, "data")
        self.sockets = os.path.join(folder, "sockets")
        self.port = free_port()
        self.process = None

    def _as_owner(self):
        if os.geteuid() != 0:
            return []
        return ["runuser", "-u", "nobody", "--"]

    def start(self):
        os.makedirs(self.sockets, exist_ok=True)
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for path in (self.folder, self.sockets):
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
        subprocess.run(self._as_owner() + [os.path.join(BIN, "initdb"), "-D", self.data, "-U", "postgres",
                                           "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8",
                                           "--locale=C.UTF-8", "--no-sync"],
                       check=True, capture_output=True, cwd="/")
        log = open(os.path.join(self.folder, "server.log"), "wb")
        self.process = subprocess.Popen(
            self._as_owner() + [os.path.join(BIN, "postgres"), "-D", self.data, "-p", str(self.port),
                                "-k", self.sockets, "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off",
                                "-c", "max_connections=60",
                                "-c", "log_line_prefix=%u|"],
            stdout=subprocess.DEVNULL, stderr=log, cwd="/", start_new_session=True)
        log.close()
        deadline = time.monotonic() + 30
        while True:
            r = subprocess.run([os.path.join(BIN, "psql"), "-h", self.sockets, "-p", str(self.port), "-U", "postgres",
                                "-d", "postgres", "-Atc", "SELECT 1"], capture_output=True, text=True)
            if r.returncode == 0:
                return self
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("the PostgreSQL server did not start: " + r.stderr)
            time.sleep(0.1)

    def stop(self):
        # runuser passes the signal on to the server; SIGINT is its fast shutdown.
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGINT)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def sql(self, text, db="postgres", user="postgres", check=True):
        """Runs SQL as `user` through the socket; returns psql's unaligned output."""
        r = subprocess.run([os.path.join(BIN, "psql"), "-h", self.sockets, "-p", str(self.port), "-U", user,
                            "-d", db, "-v", "ON_ERROR_STOP=1", "-At", "-F", "\t", "-f", "-"],
                           input=text, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise RuntimeError("psql: " + r.stderr)
        return r.stdout

    def psql(self, db="postgres"):
        """A psql that reads SQL on its stdin (for a writer that keeps going)."""
        return subprocess.Popen([os.path.join(BIN, "psql"), "-h", self.sockets, "-p", str(self.port), "-U",
                                 "postgres", "-d", db, "-v", "ON_ERROR_STOP=1", "-q", "-At"],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def uri(self, user, password, db, scheme="postgresql"):
        return "%s://%s:%s@127.0.0.1:%d/%s" % (scheme, user, password, self.port, db)

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def _copy_field(value):
    if value is None:
        return "\\N"
    if isinstance(value, bytes):
        value = value.decode("utf-8")
    return (str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r"))


def copy_sqlite_book(sqlite_path, pg, db):
    """Copies every row of an SQLite book into the schema that GnuCash made
    in database `db` (the same tables and columns), in the SQLite book's row
    order, in place of what was there."""
    import sqlite3
    src = sqlite3.connect("file:%s?mode=ro" % sqlite_path, uri=True)
    tables = [r[0] for r in src.execute("SELECT name FROM sqlite_master WHERE type = 'table' "
                                        "AND name NOT LIKE 'sqlite_%' ORDER BY name")]
    script = ["BEGIN;", "TRUNCATE %s;" % ", ".join(tables)]
    for table in tables:
        cursor = src.execute("SELECT * FROM %s ORDER BY rowid" % table)
        columns = [d[0] for d in cursor.description]
        script.append("COPY %s (%s) FROM STDIN;" % (table, ", ".join(columns)))
        script.extend("\t".join(_copy_field(v) for v in row) for row in cursor)
        script.append("\\.")
    script.append("SELECT setval('slots_id_seq', (SELECT COALESCE(MAX(id), 0) + 1 FROM slots), false);")
    script.append("COMMIT;")
    src.close()
    pg.sql("\n".join(script) + "\n", db=db)
