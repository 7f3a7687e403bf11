/*
 * Reads an SQLite book by lending ReadSqlBook an SQLite form of its table and row interfaces. The
 * file is opened through a read-only URI, and Read wraps the whole mapping in one transaction.
 * SQLite errors thrown on the way are caught there and rethrown through Fail with the book's path,
 * so they look like the mapping's own failures.
 */
#include "platform/bridge/server/sources/gnucash/book_readers.h"
#include "platform/bridge/server/sources/gnucash/sql_book_reader.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/com/call_failure.h"

namespace halyard::gnucash {
namespace {

// The SQLite file name as a read-only URI: the book is never written, and
// its journal is neither made nor rolled back.
std::string ReadOnlyUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    // In a URI a question mark would start the parameters and a hash sign the fragment, so a file
    // named a?b becomes file:a%3Fb?mode=ro. The loop variable is unsigned so that bytes from 0x80
    // up pass the range test and give valid indexes into kHex.
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?mode=ro";
}

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

class SqliteRow final : public SqlRow {
 public:
  explicit SqliteRow(const Statement& s) : s_(s) {}
  bool IsNull(int column) const override { return s_.IsNull(column); }
  std::string_view Text(int column) const override { return s_.Text(column); }
  std::int64_t Int(int column) const override { return s_.Int(column); }
  double Real(int column) const override { return s_.Real(column); }

 private:
  // Refers to the statement itself, so one SqliteRow shows each new row after a Step.
  const Statement& s_;
};

class SqliteBookTables final : public SqlBookTables {
 public:
  explicit SqliteBookTables(const std::string& path) : path_(path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(ReadOnlyUri(path).c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even when opening fails. Taking it over before the check
    // gets it closed and lets the error text be read from it.
    db_.reset(raw);
    if (rc != SQLITE_OK) Fail(raw ? sqlite3_errmsg(raw) : "out of memory");
    // Waits up to 10 seconds for a lock held by another connection before a read fails.
    sqlite3_busy_timeout(raw, 10000);
    // What the book's schema defines runs nothing that could write.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  }

  // One read transaction: a book GnuCash saves meanwhile is seen whole, and
  // the shared lock goes with the transaction's end.
  void Read(BookSink& sink) {
    try {
      // A plain BEGIN takes no lock yet; the first read does. After a throw there is no COMMIT,
      // and closing the database ends the transaction.
      Exec("BEGIN");
      ReadSqlBook(*this, sink);
      Exec("COMMIT");
    } catch (const SqliteError& e) {
      Fail(e.what());
    }
  }

  bool HasTable(std::string_view name) override {
    Statement s(db_.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    s.Bind(1, name);
    return s.Step();
  }
  void Select(const std::string& sql, const std::function<void(const SqlRow&)>& row) override {
    Statement s(db_.get(), sql);
    const SqliteRow current(s);
    while (s.Step()) row(current);
  }
  std::string StorageOrder(std::string_view alias) const override {
    return alias.empty() ? "rowid" : std::string(alias) + ".rowid";
  }
  // Dates are already stored as text in the wanted form, so the column is used as it is.
  std::string DateText(std::string_view column) const override { return std::string(column); }
  [[noreturn]] void Fail(const std::string& why) const override {
    throw velcom::CallFailure(velcom::E_FAIL, "The GnuCash book " + path_ + " cannot be read: " + why);
  }

 private:
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      // The message is copied before it is freed, because SQLite allocated it and the exception
      // outlives it.
      std::string why = message ? message : "SQLite error";
      sqlite3_free(message);
      throw SqliteError(why);
    }
  }

  // Only a reference: the caller's string has to outlive this object, as it does in
  // ReadSqliteBook, where the object is a temporary.
  const std::string& path_;
  std::unique_ptr<sqlite3, CloseDb> db_;
};

}  // namespace

void ReadSqliteBook(const std::string& path, BookSink& sink) { SqliteBookTables(path).Read(sink); }

}  // namespace halyard::gnucash
