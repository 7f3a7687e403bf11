// The record file of a query over a company database: the company record
// (with the number of data records), the header of captions, then one record
// per row of the query the options describe.
#pragma once

#include <functional>
#include <string>

#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/sys/env.h"

namespace halyard {

// Throws velcom::CallFailure or SqliteError on a failure, leaving what it wrote.
void ExportQuery(velsys::Env& env, Database& db, const QueryOptions& options, const std::string& record_file);

// Runs `write`, which writes the record file. When it throws, the file is
// left empty, so that nothing half-written is taken for a whole file, and
// the failure goes on as a velcom::CallFailure.
void EmptiedOnFailure(velsys::Env& env, const std::string& record_file, const std::function<void()>& write);

}  // namespace halyard
