// A database file in the company schema (schema.h), the model of every SQL
// source: the company file as it is, or a cache that a source of another
// format loads its book into. Each call opens it read-only; the queries
// (query/) run over it as SQL and their rows go to the record file as they
// come (output/record_export.h).
#pragma once

#include <string>

#include "platform/bridge/server/sources/company_source.h"

namespace halyard {

class CompanyDatabase final : public CompanyModel {
 public:
  explicit CompanyDatabase(std::string path) : path_(std::move(path)) {}

  // Checks the options first: a value the bridge does not know leaves the
  // record file as it is. A database that cannot be opened or is of another
  // schema version fails the call with the record file empty.
  void WriteRecords(velsys::Env& env, const ExportCall& call) override;

 private:
  std::string path_;
};

}  // namespace halyard
