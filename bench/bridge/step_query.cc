// The floor for the bridge's benchmark: opens the company file and only steps
// through the rows of the very SQL RunExport runs for the same settings.
// With --sql it prints that SQL instead, its values bound by the sqlite3
// shell's .parameter commands, for `sqlite3 -csv COMPANY_FILE < script`.
// Usage: bridge_step_query [--sql] COMPANY_FILE QUERY_TYPE YYYY-MM-DD YYYY-MM-DD
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/bridge/server/query/sql.h"
#include "platform/sys/convert.h"

namespace {

// A value as a SQL literal, for the shell's .parameter set.
std::string Literal(const std::variant<std::string, std::int64_t>& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  // The shell takes a double-quoted argument as it is: a SQL text literal.
  std::string out = "\"'";
  for (char c : std::get<std::string>(value)) out += c == '\'' ? "''" : c == '"' ? "\\\"" : std::string(1, c);
  return out + "'\"";
}

}  // namespace

int main(int argc, char** argv) {
  const bool print_sql = argc > 1 && std::strcmp(argv[1], "--sql") == 0;
  if (print_sql) {
    --argc;
    ++argv;
  }
  if (argc != 5) {
    std::cerr << "usage: bridge_step_query [--sql] COMPANY_FILE QUERY_TYPE LOW HIGH\n";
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
  if (print_sql) {
    // The shell's cache and map as the bridge sets them (sqlite.cc).
    std::cout << ".output /dev/null\nPRAGMA cache_size = -131072;\nPRAGMA mmap_size = 1073741824;\n.output\n";
    for (const auto& b : query.bindings) std::cout << ".parameter set " << b.name << " " << Literal(b.value) << "\n";
    std::cout << query.select_sql << ";\n";
    return 0;
  }
  auto rows = db.Prepare(query.select_sql);
  halyard::BindAll(rows, query.bindings);
  long n = 0;
  while (rows.Step()) ++n;
  std::cout << n << " rows\n";
  return 0;
}
