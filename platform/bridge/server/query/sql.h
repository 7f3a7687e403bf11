// The SQL of a query: assembled only from the catalog's fixed fragments, with
// every value the settings carry bound as a named parameter.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/bridge/server/query/catalog.h"
#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/sqlite.h"

namespace halyard {

struct Binding {
  std::string name;  // ":low"
  std::variant<std::string, std::int64_t> value;
};

struct BuiltQuery {
  std::string select_sql;
  std::string count_sql;
  std::vector<std::string> captions;
  std::vector<ValueKind> kinds;
  std::vector<Binding> bindings;
  // When the rows can be written in runs (the catalog's run_key): the key,
  // the statement of its samples, and the select in two halves, its
  // conditions and its order, for SelectRun. All empty when not.
  std::string run_key;
  std::string run_samples;
  std::string filtered_sql;
  std::string order_by;
  // Whether the run key is the column of the query's own date range: the
  // runs then bound it by the range where they have no bound of their own.
  bool run_key_is_range_date = false;
};

// Throws velcom::CallFailure for a field the query does not have or a sum over a
// column that is not a number.
BuiltQuery BuildQuery(Database& db, const QueryOptions& options);

// The select of one run of the rows: those whose key is at least :run_from
// (with `from`) and below :run_before (with `before`), in the query's order.
// Runs that part the key's values give, one after the other, the rows of
// select_sql.
std::string SelectRun(const BuiltQuery& query, bool from, bool before);

// Binds every binding the statement uses.
void BindAll(Statement& statement, const std::vector<Binding>& bindings);

}  // namespace halyard
