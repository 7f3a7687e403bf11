/*
 * Answers each query on a server's book by reading the book into a CompanyLoader, writing that to
 * a new SQLite database in memory and exporting from there. The options and the query type are
 * checked first, so a query the book cannot answer is turned down before the server is read.
 */
#include "platform/bridge/server/sources/gnucash_server.h"

#include "platform/bridge/server/output/record_export.h"
#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/sources/gnucash/book_source.h"
#include "platform/bridge/server/sources/gnucash/company_loader.h"
#include "platform/bridge/server/sources/gnucash/server_book.h"
#include "platform/bridge/server/sources/gnucash/server_connection.h"
#include "platform/bridge/server/sources/schema.h"

namespace halyard {
namespace {

class GnuCashServerModel final : public CompanyModel {
 public:
  explicit GnuCashServerModel(const std::string& uri) : uri_(uri), name_(gnucash::ServerBookName(uri)) {}

  void WriteRecords(velsys::Env& env, const ExportCall& call) override {
    const QueryOptions options = ReadQueryOptions(call.settings, call.low_date, call.high_date);
    gnucash::RefuseUnkeptQuery(options.query_type, name_);
    EmptiedOnFailure(env, call.record_file, [&] {
      gnucash::CompanyLoader book;
      // The lists' modification time, where a book file has the file's.
      const gnucash::Instant modified = gnucash::ReadServerBook(uri_, book).latest_entry;
      Database db(":memory:", Database::Mode::kReadWriteCreate);
      // One transaction covers the schema and all rows, which spares a commit per statement. The
      // schema has to run before Write, which needs its tables, and the commit comes before the
      // export.
      db.Exec("BEGIN");
      db.Exec(kCompanySchema);
      book.Write(db, name_, modified);
      db.Exec("COMMIT");
      ExportQuery(env, db, options, call.record_file);
    });
  }

 private:
  std::string uri_;
  std::string name_;
};

}  // namespace

std::unique_ptr<CompanyModel> GnuCashServerSource::Open() { return std::make_unique<GnuCashServerModel>(uri_); }

}  // namespace halyard
