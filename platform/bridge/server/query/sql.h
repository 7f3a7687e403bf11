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
};

// Throws velcom::CallFailure for a field the query does not have or a sum over a
// column that is not a number.
BuiltQuery BuildQuery(Database& db, const QueryOptions& options);

// Binds every binding the statement uses.
void BindAll(Statement& statement, const std::vector<Binding>& bindings);

}  // namespace halyard
