#include "platform/bridge/server/sources/gnucash_book.h"

#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/sources/company_database.h"

namespace halyard {
namespace {

class GnuCashBookModel final : public CompanyModel {
 public:
  GnuCashBookModel(std::string path, gnucash::FileKind kind) : path_(std::move(path)), kind_(kind) {}

  // The options are checked before the book is read, as for a company file;
  // a query whose data a book does not keep is refused before it is read too.
  void WriteRecords(velsys::Env& env, const ExportCall& call) override {
    const QueryOptions options = ReadQueryOptions(call.settings, call.low_date, call.high_date);
    gnucash::RefuseUnkeptQuery(options.query_type, path_);
    CompanyDatabase(gnucash::CompanyFileOfBook(path_, kind_)).WriteRecords(env, call);
  }

 private:
  std::string path_;
  gnucash::FileKind kind_;
};

}  // namespace

std::unique_ptr<CompanyModel> GnuCashBookSource::Open() { return std::make_unique<GnuCashBookModel>(path_, kind_); }

}  // namespace halyard
