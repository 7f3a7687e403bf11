// The data records of a query: each row of a statement as one record of its
// values (value_format.h), into a spill (spill_file.h) that waits for the
// count; for a large query on several threads at once, a run of its rows
// (query/row_runs.h) per spill, each run on a connection of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bridge/server/output/spill_file.h"
#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/query/sql.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/sys/codepage.h"

namespace halyard {

struct SpilledRows {
  std::vector<std::unique_ptr<SpillFile>> spills;  // in the order of the rows
  std::int64_t count = 0;
};

// Steps `query` over `db` and spills its rows in `directory`. Throws
// velcom::CallFailure or SqliteError.
SpilledRows SpillRows(Database& db, const BuiltQuery& query, const QueryOptions& options, const std::string& directory,
                      const velsys::CodePage& page);

// Appends the spills to `out` in order, each closed once it is copied.
// Returns the first failure.
std::error_code CopySpills(SpilledRows& rows, int out);

}  // namespace halyard
