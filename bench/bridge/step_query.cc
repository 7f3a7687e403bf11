// The floor for the bridge's benchmark: opens the company file and only steps
// through the rows of the very SQL RunExport runs for the same settings.
// Usage: bridge_step_query COMPANY_FILE QUERY_TYPE YYYY-MM-DD YYYY-MM-DD
#include <cstdio>
#include <iostream>

#include "platform/bridge/server/query/sql.h"
#include "platform/sys/convert.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: bridge_step_query COMPANY_FILE QUERY_TYPE LOW HIGH\n";
    return 2;
  }
  auto day = [](const char* iso) {
    int y = 0, m = 0, d = 0;
    std::sscanf(iso, "%d-%d-%d", &y, &m, &d);
    return velsys::ToAutomationDate({y, m, d}).value_or(0);
  };
  halyard::SettingsMap settings{{"kvQueryType", argv[2]}};
  const auto options = halyard::ReadQueryOptions(settings, day(argv[3]), day(argv[4]));
  halyard::Database db(argv[1], halyard::Database::Mode::kReadOnly);
  const auto query = halyard::BuildQuery(db, options);
  auto rows = db.Prepare(query.select_sql);
  halyard::BindAll(rows, query.bindings);
  long n = 0;
  while (rows.Step()) ++n;
  std::cout << n << " rows\n";
  return 0;
}
