// A connection to the PostgreSQL server that keeps a GnuCash book, named by
// a libpq URI (postgresql:// or postgres://). libpq's parameters, service
// file, password file and environment apply as they do for psql. The
// password, when the URI holds one, is handed to libpq and nothing else: it
// is in no description and no name this class gives out.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

namespace halyard::gnucash {

// Whether a company source names a server book rather than a file.
bool IsServerBookName(std::string_view name);

// The book's name for people and records: "postgresql://HOST:PORT/DB" as the
// URI gives them, without user, password or parameters.
std::string ServerBookName(const std::string& uri);

// libpq waits this long for a server when the URI and $PGCONNECT_TIMEOUT set
// nothing (libpq's own default is to wait for ever).
inline constexpr std::string_view kDefaultConnectTimeout = "10";

class ServerConnection {
 public:
  // Throws velcom::CallFailure (E_FAIL) naming host, port and database when the
  // server cannot be reached or refuses the login.
  explicit ServerConnection(const std::string& uri);

  PGconn* get() const { return conn_.get(); }
  // "host 127.0.0.1, port 5432, database books", as libpq resolved them.
  std::string Where() const;
  // Runs a statement that returns no rows; throws velcom::CallFailure.
  void Exec(const char* sql) const;
  // A text of libpq or the server on one line, with the password taken out.
  std::string Scrubbed(std::string_view text) const;
  [[noreturn]] void Fail(std::string_view why) const;

 private:
  struct Finish {
    void operator()(PGconn* c) const { PQfinish(c); }
  };
  std::string uri_;
  std::string password_;  // only to take it out of what libpq says
  std::unique_ptr<PGconn, Finish> conn_;
};

struct ClearResult {
  void operator()(PGresult* r) const { PQclear(r); }
};
using UniqueResult = std::unique_ptr<PGresult, ClearResult>;

}  // namespace halyard::gnucash
