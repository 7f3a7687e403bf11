// The source of a GnuCash book (XML, gzip-compressed or plain, or SQLite)
// that $HALYARD_COMPANY names by its path. The book is read once into a
// company file in the company schema, kept in the cache folder while the book
// is unchanged, and the queries run over that; the book itself is opened
// read-only and never locked or changed.
#pragma once

#include <string>

#include "platform/bridge/server/sources/company_source.h"
#include "platform/bridge/server/sources/gnucash/book_source.h"

namespace halyard {

class GnuCashBookSource final : public CompanySource {
 public:
  GnuCashBookSource(std::string path, gnucash::FileKind kind) : path_(std::move(path)), kind_(kind) {}
  std::unique_ptr<CompanyModel> Open() override;

 private:
  std::string path_;
  gnucash::FileKind kind_;
};

}  // namespace halyard
