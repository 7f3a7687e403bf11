// The source when $HALYARD_COMPANY is not set: the demo company, made on first
// use at $XDG_DATA_HOME/velmora/demo-company.db (~/.local/share/velmora/...).
#pragma once

#include <string>

#include "platform/bridge/server/sources/company_source.h"

namespace halyard {

class DemoCompanySource final : public CompanySource {
 public:
  std::unique_ptr<CompanyModel> Open() override;
};

std::string DefaultDemoCompanyPath();

}  // namespace halyard
