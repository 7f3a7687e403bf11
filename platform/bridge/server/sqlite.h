// Thin owners of a SQLite connection and its prepared statements. Values
// reach SQL only as bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halyard {

class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  // Parameters are numbered from 1.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, double value);
  Statement& BindNull(int index);
  // Binds a named parameter (":low") if the statement has it; false if not.
  bool BindNamed(const char* name, std::string_view text);
  bool BindNamed(const char* name, std::int64_t value);
  // Binds a text when it is not empty, else NULL.
  Statement& BindOptional(int index, std::string_view text);

  // True while a row is ready; false when the statement is done.
  bool Step();
  void Run();  // steps to the end
  void Reset();

  int columns() const { return sqlite3_column_count(stmt_.get()); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL; }
  std::string_view Text(int column) const;
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_.get(), column); }
  double Real(int column) const { return sqlite3_column_double(stmt_.get(), column); }
  int Type(int column) const { return sqlite3_column_type(stmt_.get(), column); }
  // The column's value as it stands, for reading its type and contents with
  // the sqlite3_value_* calls: one lookup of the column in place of one per
  // call. Good until the next step, and only on the statement's own thread.
  sqlite3_value* Value(int column) const { return sqlite3_column_value(stmt_.get(), column); }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

class Database {
 public:
  enum class Mode { kReadOnly, kReadWriteCreate };
  Database(const std::string& path, Mode mode);

  void Exec(std::string_view sql);
  Statement Prepare(std::string_view sql) { return Statement(db_.get(), sql); }
  sqlite3* get() const { return db_.get(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace halyard
