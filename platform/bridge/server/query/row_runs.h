// Runs of a query's rows: ranges of its run key (catalog.h) that part the
// rows into runs of about one size, which follow each other in the query's
// order, so that several connections can each step and write one run and the
// runs, put one after the other, are the rows of the whole query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/query/sql.h"
#include "platform/bridge/server/sqlite.h"

namespace halyard {

// The keys of one run: at least `from` (when set) and below `before` (when set).
struct RowRun {
  std::optional<std::string> from;
  std::optional<std::string> before;
};

// Up to `wanted` runs of about `least_rows` rows or more each (as the run
// samples estimate them); a single run of every row when the query has no
// run key or is too small to part. The boundaries are key values as the
// company file holds them, in its own order, so the runs never overlap nor
// leave a row out, whatever the samples.
std::vector<RowRun> PlanRuns(Database& db, const BuiltQuery& query, const QueryOptions& options, int wanted,
                             std::int64_t least_rows);

// The select of a run with its bindings and its range bound.
Statement PrepareRun(Database& db, const BuiltQuery& query, const RowRun& run);

}  // namespace halyard
