// Where RunExport takes its company's data from. A source opens its data for
// one call and hands the queries their model: a database in the company
// schema for the SQL sources (company_database.h), the fixed records of a
// fixture for the fixture source. Each source is a file of its own in this
// folder; $HALYARD_COMPANY chooses one.
#pragma once

#include <memory>
#include <string>

#include "platform/bridge/server/query/options.h"
#include "platform/sys/env.h"

namespace halyard {

// One RunExport: the options the settings store held for it, its dates and
// the record file it names.
struct ExportCall {
  const SettingsMap& settings;
  double low_date;
  double high_date;
  const std::string& record_file;
};

// What the queries of one call run over.
class CompanyModel {
 public:
  virtual ~CompanyModel() = default;
  // Writes the call's record file: the company record, the header and the
  // rows of the query the settings ask for. Throws velcom::CallFailure.
  virtual void WriteRecords(velsys::Env& env, const ExportCall& call) = 0;
};

class CompanySource {
 public:
  virtual ~CompanySource() = default;
  // Opens the data for one call. Throws velcom::CallFailure when it cannot.
  virtual std::unique_ptr<CompanyModel> Open() = 0;
};

// The source $HALYARD_COMPANY names: "fixture:PATH" a fixture,
// "postgresql://..." (or "postgres://...") a GnuCash book on a server, another value
// the path of a company file; unset or empty, the demo company.
std::unique_ptr<CompanySource> ResolveCompanySource();

}  // namespace halyard
