/*
 * Reads a book over libpq by giving ReadSqlBook a PostgreSQL form of the table and row interfaces
 * it works on. ReadServerBook connects, begins one read-only transaction, streams the book into
 * the sink, then asks for the schema versions and the latest entry inside the same transaction, so
 * that those facts describe the very data just read. The helpers only borrow: the tables refer to
 * the connection, and a row refers to a result that is cleared once its callback returns.
 */
#include <charconv>

#include "platform/bridge/server/sources/gnucash/book_text.h"
#include "platform/bridge/server/sources/gnucash/server_book.h"
#include "platform/bridge/server/sources/gnucash/server_connection.h"
#include "platform/bridge/server/sources/gnucash/sql_book_reader.h"

namespace halyard::gnucash {
namespace {

// A row of a result in libpq's text form.
class ServerRow final : public SqlRow {
 public:
  void Set(const PGresult* r) { r_ = r; }
  bool IsNull(int column) const override { return PQgetisnull(r_, 0, column) != 0; }
  std::string_view Text(int column) const override {
    return {PQgetvalue(r_, 0, column), static_cast<std::size_t>(PQgetlength(r_, 0, column))};
  }
  std::int64_t Int(int column) const override { return Number<std::int64_t>(column); }
  double Real(int column) const override { return Number<double>(column); }

 private:
  template <typename T>
  T Number(int column) const {
    // For a NULL libpq gives an empty text, from_chars parses nothing and value keeps its 0, which
    // is what SqlRow promises.
    const std::string_view text = Text(column);
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  }
  const PGresult* r_ = nullptr;
};

class ServerBookTables final : public SqlBookTables {
 public:
  explicit ServerBookTables(const ServerConnection& c) : c_(c) {}

  bool HasTable(std::string_view name) override {
    const std::string text(name);
    const char* params[] = {text.c_str()};
    // to_regclass answers NULL for an unknown name rather than raising an error, which would abort
    // the transaction that the later reads need. Results come in text form, so true is the letter
    // t.
    UniqueResult r(
        PQexecParams(c_.get(), "SELECT to_regclass($1) IS NOT NULL", 1, nullptr, params, nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) c_.Fail(PQresultErrorMessage(r.get()));
    return PQntuples(r.get()) == 1 && PQgetvalue(r.get(), 0, 0)[0] == 't';
  }

  // Row by row (libpq's single-row mode): no result is held whole.
  void Select(const std::string& sql, const std::function<void(const SqlRow&)>& row) override {
    if (!PQsendQuery(c_.get(), sql.c_str())) c_.Fail(PQerrorMessage(c_.get()));
    if (!PQsetSingleRowMode(c_.get())) c_.Fail("cannot read the rows one by one");
    ServerRow current;
    std::string error;
    // libpq accepts no new command until PQgetResult has returned null, so the loop goes on after
    // an error and keeps the first message. Rows that came before the error have already reached
    // the callback. The PGRES_TUPLES_OK that ends a good query carries no row.
    while (PGresult* raw = PQgetResult(c_.get())) {
      const UniqueResult r(raw);
      const ExecStatusType status = PQresultStatus(raw);
      if (status == PGRES_SINGLE_TUPLE && error.empty()) {
        current.Set(raw);
        row(current);
      } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && error.empty()) {
        error = PQresultErrorMessage(raw);
      }
    }
    if (!error.empty()) c_.Fail(error);
  }

  std::string StorageOrder(std::string_view alias) const override {
    return alias.empty() ? "ctid" : std::string(alias) + ".ctid";
  }
  std::string DateText(std::string_view column) const override {
    return "to_char(" + std::string(column) + ", 'YYYYMMDD')";
  }
  [[noreturn]] void Fail(const std::string& why) const override { c_.Fail(why); }

  std::string Value(const char* sql) const {
    UniqueResult r(PQexec(c_.get(), sql));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) c_.Fail(PQresultErrorMessage(r.get()));
    return PQntuples(r.get()) ? PQgetvalue(r.get(), 0, 0) : "";
  }

 private:
  const ServerConnection& c_;
};

}  // namespace

ServerBookFacts ReadServerBook(const std::string& uri, BookSink& sink) {
  const ServerConnection connection(uri);
  ServerBookTables tables(connection);
  // If anything below throws, COMMIT is skipped and closing the connection ends the transaction.
  // SET LOCAL has an effect only inside a transaction, so it has to follow this line.
  connection.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
  // Time stamps read as GnuCash's SQLite books write them.
  connection.Exec("SET LOCAL DateStyle = 'ISO, YMD'");
  ServerBookFacts facts{tables.Value("SHOW server_version"), "", 0};
  ReadSqlBook(tables, sink);
  facts.schema = SchemaVersions(tables);
  // MAX over an empty table gives one row with a NULL, which Value returns as empty text; a text
  // that ParseInstant cannot read counts as 0.
  facts.latest_entry = ParseInstant(tables.Value("SELECT MAX(enter_date) FROM transactions")).value_or(0);
  connection.Exec("COMMIT");
  return facts;
}

}  // namespace halyard::gnucash
