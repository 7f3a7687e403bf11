// Where RunExport takes its data from: $HALYARD_COMPANY, either the path of a
// company file or "fixture:PATH", else the demo company, made on first use at
// $XDG_DATA_HOME/velmora/demo-company.db (~/.local/share/velmora/...).
#pragma once

#include <string>

namespace halyard {

struct CompanySource {
  enum class Kind { kCompanyFile, kFixture, kGnuCashBook } kind;
  std::string path;
};

CompanySource ResolveCompanySource();
std::string DefaultDemoCompanyPath();

}  // namespace halyard
