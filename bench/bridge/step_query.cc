// The floor for the bridge's benchmark: opens the company file and only steps
// through the rows of the very SQL RunExport runs for the same settings; or,
// with --sql, prints that SQL as a script for the sqlite3 shell (its
// parameters set first), so that the shell can run it on its own.
// Usage: bridge_step_query [--sql] COMPANY_FILE QUERY_TYPE YYYY-MM-DD YYYY-MM-DD [KEY=VALUE...]
//        (KEY=VALUE: further query options, fieldList="Date, Amount" say)
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bridge/server/query/sql.h"
#include "platform/sys/convert.h"

namespace {

// A text as an SQL literal for the shell's .parameter set.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

void PrintScript(const halyard::BuiltQuery& query) {
  std::cout << ".parameter init\n";
  for (const halyard::Binding& b : query.bindings) {
    std::cout << ".parameter set " << b.name << " ";
    if (const auto* text = std::get_if<std::string>(&b.value)) {
      // The shell reads the value as an SQL expression: a quoted text stays text.
      std::cout << '"' << Quoted(*text) << '"';
    } else {
      std::cout << std::get<std::int64_t>(b.value);
    }
    std::cout << "\n";
  }
  std::cout << query.select_sql << ";\n";
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool sql = argc > 1 && std::string_view(argv[1]) == "--sql";
  if (sql) ++first;
  if (argc - first < 4) {
    std::cerr << "usage: bridge_step_query [--sql] COMPANY_FILE QUERY_TYPE LOW HIGH [KEY=VALUE...]\n";
    return 2;
  }
  auto day = [](const char* iso) {
    int y = 0, m = 0, d = 0;
    std::sscanf(iso, "%d-%d-%d", &y, &m, &d);
    return velsys::ToAutomationDate({y, m, d}).value_or(0);
  };
  halyard::SettingsMap settings{{"kvQueryType", argv[first + 1]}};
  for (int i = first + 4; i < argc; ++i) {
    const std::string_view option = argv[i];
    const std::size_t equals = option.find('=');
    if (equals == std::string_view::npos) {
      std::cerr << "not KEY=VALUE: " << option << "\n";
      return 2;
    }
    settings[std::string(option.substr(0, equals))] = std::string(option.substr(equals + 1));
  }
  const auto options = halyard::ReadQueryOptions(settings, day(argv[first + 2]), day(argv[first + 3]));
  halyard::Database db(argv[first], halyard::Database::Mode::kReadOnly);
  const auto query = halyard::BuildQuery(db, options);
  if (sql) {
    PrintScript(query);
    return 0;
  }
  auto rows = db.Prepare(query.select_sql);
  halyard::BindAll(rows, query.bindings);
  long n = 0;
  while (rows.Step()) ++n;
  std::cout << n << " rows\n";
  return 0;
}
