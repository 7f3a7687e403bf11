/*
 * Wraps SQLite's C calls so that failures to open, prepare, bind, step or execute are thrown as
 * SqliteError. A Database opens the connection and prepares Statements on it; a statement is
 * bound, stepped row by row and read by column, and Reset readies it for new values. Each
 * Statement holds a plain, non-owning pointer to the connection for its error texts, so keep the
 * Database alive while its statements are in use. The connection is opened without SQLite's own
 * mutex, so two threads must not use it at once.
 */
#include "platform/bridge/server/sqlite.h"

namespace halyard {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  // The persistent flag hints that the statement will be kept and reused. With a null tail
  // pointer, only the first statement in the text is compiled.
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
      SQLITE_OK)
    throw SqliteError(std::string("cannot prepare a query: ") + sqlite3_errmsg(db));
  stmt_.reset(raw);
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  if (sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    throw SqliteError(sqlite3_errmsg(db_));
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) throw SqliteError(sqlite3_errmsg(db_));
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  if (sqlite3_bind_double(stmt_.get(), index, value) != SQLITE_OK) throw SqliteError(sqlite3_errmsg(db_));
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) throw SqliteError(sqlite3_errmsg(db_));
  return *this;
}

bool Statement::BindNamed(const char* name, std::string_view text) {
  const int index = sqlite3_bind_parameter_index(stmt_.get(), name);
  if (index == 0) return false;
  Bind(index, text);
  return true;
}

bool Statement::BindNamed(const char* name, std::int64_t value) {
  const int index = sqlite3_bind_parameter_index(stmt_.get(), name);
  if (index == 0) return false;
  Bind(index, value);
  return true;
}

Statement& Statement::BindOptional(int index, std::string_view text) {
  return text.empty() ? BindNull(index) : Bind(index, text);
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  // Stepping again after this would restart the query, so callers stop at the first false.
  if (rc == SQLITE_DONE) return false;
  throw SqliteError(std::string("query failed: ") + sqlite3_errmsg(db_));
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  // The return value only repeats the last step's error, which Step has already thrown. Bindings
  // survive a reset, hence the separate clearing.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
  if (text == nullptr) return {};
  // The length is asked for after the text, so it counts the UTF-8 form just fetched. The view
  // points into SQLite's memory and goes stale at the next Step or Reset.
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))};
}

Database::Database(const std::string& path, Mode mode) {
  sqlite3* raw = nullptr;
  const int flags = mode == Mode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the check, because SQLite usually hands back a handle even when opening fails; it
  // supplies the message and still has to be closed.
  db_.reset(raw);
  if (rc != SQLITE_OK)
    throw SqliteError("cannot open the company file " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_busy_timeout(raw, 10000);
  // A company file is outside input: what its schema defines (views,
  // triggers) runs no functions with side effects, and nothing a statement
  // does can corrupt the file.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Exports walk the whole file in date order: a large page cache and a
  // memory map keep that from turning into random reads.
  if (mode == Mode::kReadOnly) Exec("PRAGMA cache_size = -131072; PRAGMA mmap_size = 1073741824;");
}

void Database::Exec(std::string_view sql) {
  char* message = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied first, since the message is SQLite's allocation and is freed before the throw.
    std::string error = message ? message : "unknown error";
    sqlite3_free(message);
    throw SqliteError(error);
  }
}

}  // namespace halyard
