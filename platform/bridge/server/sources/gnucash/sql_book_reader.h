// GnuCash's SQL schema, whichever database keeps it: the SQLite file of a
// book or a PostgreSQL server. The tables and columns are the same in both;
// what differs (how rows are fetched, the order the database keeps them in,
// how a column of dates reads as text) is the tables' business, and the
// mapping from rows to a book's entities is written once, here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/bridge/server/sources/gnucash/book_sink.h"

namespace halyard::gnucash {

// One row of a query, as the database hands it over. A NULL reads as "" and 0.
class SqlRow {
 public:
  virtual ~SqlRow() = default;
  virtual bool IsNull(int column) const = 0;
  virtual std::string_view Text(int column) const = 0;
  virtual std::int64_t Int(int column) const = 0;
  virtual double Real(int column) const = 0;
};

class SqlBookTables {
 public:
  virtual ~SqlBookTables() = default;
  virtual bool HasTable(std::string_view name) = 0;
  // Runs a query and hands each row to `row` as it comes; no other query
  // runs until it is done. Throws velcom::CallFailure.
  virtual void Select(const std::string& sql, const std::function<void(const SqlRow&)>& row) = 0;
  // The order the database keeps a table's rows in ("rowid" of SQLite,
  // "ctid" of PostgreSQL), prefixed by `alias` and "." when not empty:
  // GnuCash has no column of its own for the order it wrote them in.
  virtual std::string StorageOrder(std::string_view alias) const = 0;
  // A `date` column as text "YYYYMMDD", the form of GnuCash's SQLite books.
  virtual std::string DateText(std::string_view column) const = 0;
  // Throws velcom::CallFailure (E_FAIL): "The GnuCash book ... cannot be read: WHY".
  [[noreturn]] virtual void Fail(const std::string& why) const = 0;
};

// Streams the book into `sink`: the caller holds whatever transaction makes
// the reads one consistent view. Fails for a database without GnuCash's
// tables, and for tables of a version newer than this reader knows.
void ReadSqlBook(SqlBookTables& tables, BookSink& sink);

// "books 1, accounts 1, transactions 4, ..." as GnuCash's `versions` table
// has them, with "Gnucash" (the version of GnuCash that wrote the book) first.
std::string SchemaVersions(SqlBookTables& tables);

}  // namespace halyard::gnucash
