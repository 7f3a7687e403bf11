// A GnuCash book on a PostgreSQL server (GnuCash's multi-user back end),
// read over GnuCash's SQL schema like an SQLite book. Each read is one
// READ ONLY, REPEATABLE READ transaction: a transaction someone enters in
// GnuCash meanwhile is seen whole or not at all, and nothing is written (no
// gnclock row, no table). SELECT on the book's tables is all it needs.
#pragma once

#include <string>

#include "platform/bridge/server/sources/gnucash/book_sink.h"

namespace halyard::gnucash {

struct ServerBookFacts {
  std::string server_version;  // "15.20 (Debian 15.20-0+deb12u1)"
  std::string schema;          // SchemaVersions() of the book
  // When a transaction was last entered (scheduled transactions' templates
  // too): GnuCash's schema keeps no other trace of when the book changed.
  Instant latest_entry = 0;
};

// Streams the book that `uri` names into `sink`. Throws velcom::CallFailure (E_FAIL)
// naming host, port and database.
ServerBookFacts ReadServerBook(const std::string& uri, BookSink& sink);

}  // namespace halyard::gnucash
