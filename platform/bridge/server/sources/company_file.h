// The source of a company file that $HALYARD_COMPANY names by its path.
#pragma once

#include <string>

#include "platform/bridge/server/sources/company_source.h"

namespace halyard {

class CompanyFileSource final : public CompanySource {
 public:
  explicit CompanyFileSource(std::string path) : path_(std::move(path)) {}
  // Throws velcom::CallFailure for a path that names no file.
  std::unique_ptr<CompanyModel> Open() override;

 private:
  std::string path_;
};

}  // namespace halyard
