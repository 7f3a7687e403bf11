// The source of a GnuCash book on a PostgreSQL server, which
// $HALYARD_COMPANY names by a libpq URI (postgresql:// or postgres://).
// GnuCash's schema holds no stamp of its last change, so no copy of the book
// could be shown to be current: every call reads the book afresh, in one
// consistent transaction, into a company database in memory, and the
// queries run over that. Nothing of the book outlives the call.
#pragma once

#include <string>

#include "platform/bridge/server/sources/company_source.h"

namespace halyard {

class GnuCashServerSource final : public CompanySource {
 public:
  explicit GnuCashServerSource(std::string uri) : uri_(std::move(uri)) {}
  std::unique_ptr<CompanyModel> Open() override;

 private:
  std::string uri_;
};

}  // namespace halyard
