/*
 * Runs one export over a database file: it reads the options, opens the file read-only, checks its
 * schema version and writes the query's rows to the record file.
 */
#include "platform/bridge/server/sources/company_database.h"

#include "platform/bridge/server/output/record_export.h"
#include "platform/bridge/server/sources/schema.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/com/call_failure.h"

namespace halyard {
namespace {

Database OpenCompany(const std::string& path) {
  Database db(path, Database::Mode::kReadOnly);
  auto version = db.Prepare("PRAGMA user_version");
  if (!version.Step() || version.Int(0) != kSchemaVersion)
    throw velcom::CallFailure(velcom::E_FAIL, path + " is not a company file of this version");
  return db;
}

}  // namespace

void CompanyDatabase::WriteRecords(velsys::Env& env, const ExportCall& call) {
  const QueryOptions options = ReadQueryOptions(call.settings, call.low_date, call.high_date);
  // Opening the database happens inside the lambda, so that its failures too pass through
  // EmptiedOnFailure; errors in the options are thrown before it.
  EmptiedOnFailure(env, call.record_file, [&] {
    Database db = OpenCompany(path_);
    ExportQuery(env, db, options, call.record_file);
  });
}

}  // namespace halyard
