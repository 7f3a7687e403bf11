#include "platform/bridge/server/sources/company_file.h"

#include <filesystem>

#include "platform/com/call_failure.h"
#include "platform/bridge/server/sources/company_database.h"

namespace halyard {

std::unique_ptr<CompanyModel> CompanyFileSource::Open() {
  if (!std::filesystem::is_regular_file(path_))
    throw velcom::CallFailure(velcom::E_FAIL, "The company file " + path_ + " does not exist");
  return std::make_unique<CompanyDatabase>(path_);
}

}  // namespace halyard
