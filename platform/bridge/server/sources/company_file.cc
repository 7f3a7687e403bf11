#include "platform/bridge/server/sources/company_file.h"

#include <filesystem>

#include "platform/bridge/server/sources/company_database.h"
#include "platform/bridge/server/sources/gnucash_book.h"
#include "platform/com/call_failure.h"

namespace halyard {

std::unique_ptr<CompanyModel> CompanyFileSource::Open() {
  if (!std::filesystem::is_regular_file(path_))
    throw velcom::CallFailure(velcom::E_FAIL, "The company file " + path_ + " does not exist");
  // A GnuCash book is told from its first bytes; a file of no known kind fails here.
  if (const gnucash::FileKind kind = gnucash::DetectFileKind(path_); kind != gnucash::FileKind::kCompanyFile)
    return GnuCashBookSource(path_, kind).Open();
  return std::make_unique<CompanyDatabase>(path_);
}

}  // namespace halyard
