#include "platform/bridge/server/sources/gnucash_server.h"

#include <algorithm>

#include "platform/bridge/server/bridge_error.h"
#include "platform/bridge/server/output/record_export.h"
#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/sources/gnucash/book_source.h"
#include "platform/bridge/server/sources/gnucash/company_loader.h"
#include "platform/bridge/server/sources/gnucash/server_book.h"
#include "platform/bridge/server/sources/gnucash/server_connection.h"
#include "platform/bridge/server/sources/schema.h"

namespace halyard {
namespace {

// The loader, noting the latest time a transaction was entered: the lists'
// modification time, where a book file has the file's.
class StampingLoader final : public gnucash::BookSink {
 public:
  void OnBook(gnucash::BookInfo b) override { loader.OnBook(std::move(b)); }
  void OnCommodity(gnucash::Commodity c) override { loader.OnCommodity(std::move(c)); }
  void OnAccount(gnucash::Account a) override { loader.OnAccount(std::move(a)); }
  void OnLot(gnucash::Lot l) override { loader.OnLot(std::move(l)); }
  void OnTransaction(gnucash::Transaction t) override {
    latest_entry = std::max(latest_entry, t.entered);
    loader.OnTransaction(std::move(t));
  }
  void OnOwner(gnucash::Owner o) override { loader.OnOwner(std::move(o)); }
  void OnJob(gnucash::Job j) override { loader.OnJob(std::move(j)); }
  void OnInvoice(gnucash::Invoice i) override { loader.OnInvoice(std::move(i)); }
  void OnBillTerm(gnucash::BillTerm t) override { loader.OnBillTerm(std::move(t)); }

  gnucash::CompanyLoader loader;
  gnucash::Instant latest_entry = 0;
};

class GnuCashServerModel final : public CompanyModel {
 public:
  explicit GnuCashServerModel(const std::string& uri) : uri_(uri), name_(gnucash::ServerBookName(uri)) {}

  void WriteRecords(velsys::Env& env, const ExportCall& call) override {
    const QueryOptions options = ReadQueryOptions(call.settings, call.low_date, call.high_date);
    if (gnucash::IsUnkeptQuery(options.query_type))
      throw BridgeError(velcom::E_INVALIDARG, "The query " + options.query_type +
                                                  " asks for payroll data, which the GnuCash book " + name_ +
                                                  " does not keep");
    EmptiedOnFailure(env, call.record_file, [&] {
      StampingLoader book;
      gnucash::ReadServerBook(uri_, book);
      Database db(":memory:", Database::Mode::kReadWriteCreate);
      db.Exec("BEGIN");
      db.Exec(kCompanySchema);
      book.loader.Write(db, name_, book.latest_entry);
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
