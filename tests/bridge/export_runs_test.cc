// A large transaction list is stepped in runs of dates, each on a connection
// of its own: the runs put one after the other must give exactly the rows one
// statement gives, whatever the company file holds and whatever the settings.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/bridge/server/sqlite.h"
#include "tests/bridge/host_environment.h"

namespace bridge_test {
namespace {

class ExportRuns : public HostEnvironment {};

// What a company file in the schema may hold that a demo company does not.
constexpr const char* kOddities[] = {
    "UPDATE transactions SET name_id = NULL WHERE id % 7 = 0",
    "UPDATE transactions SET name_id = 999999, terms_id = 424242 WHERE id % 11 = 0",
    "UPDATE transaction_lines SET class_id = 777, sales_item_id = 888, name_id = 31337 WHERE id % 13 = 0",
    "UPDATE transaction_lines SET account_id = 5555 WHERE id % 17 = 0",
    "UPDATE transaction_lines SET line_no = 1 WHERE line_no = 2 AND transaction_id % 3 = 0",
    "UPDATE transaction_lines SET line_no = 0 WHERE line_no = 1 AND transaction_id % 4 = 0",
    "UPDATE transactions SET date = date || ' 10:00:00' WHERE id % 19 = 0",
    "UPDATE transactions SET date = '2025-6-1' WHERE id % 23 = 0",
    "UPDATE transactions SET date = X'323032352D30352D3031' WHERE id % 31 = 0",
    "UPDATE transactions SET date = '2025-04-04' WHERE id % 9 = 1",
    "UPDATE transactions SET date = '2024-11-01', paid_date = '2025-02-01' WHERE type = 'Invoice' AND id % 3 = 1",
    "UPDATE transactions SET paid_date = NULL WHERE type = 'Bill' AND id % 2 = 0",
    "UPDATE transaction_lines SET quantity = 'abc' WHERE id % 41 = 0",
};

TEST_F(ExportRuns, RunsGiveTheRowsOfOneStatement) {
  const std::string company = UseDemoCompany(5, 120);
  {
    halyard::Database db(company, halyard::Database::Mode::kReadWriteCreate);
    for (const char* sql : kOddities) db.Exec(sql);
  }
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--query", "kvTransactionListGeneralCashBasis"},
      {"--query", "kvPayrollList"},
      {"--fields", "Trans ID,Date,Week Start,Is Source,Name,Detail Name,Terms,Class,Quantity,Debit,Credit",
       "--dow-start", "3"},
      {"--detail", "detailOnly", "--subset", "allSalesDetail", "--name-type-filter", "customer"},
      {"--query", "kvTransactionListGeneralCashBasis", "--source-account-filter", "checking"},
      {"--subtotal", "summaryRows", "--fields", "Account", "--sum-fields", "Amount"},
      // Ranges within the company's dates: the first and the last run end
      // where the range does.
      {"--from", "2025-03-15", "--to", "2025-09-14"},
      {"--from", "2025-04-04", "--to", "2025-08-20", "--query", "kvPayrollList"},
      {"--from", "2025-02-01", "--to", "2025-10-31", "--query", "kvTransactionListGeneralCashBasis"},
  };
  const std::string log = dir_ / "spills.log";
  const char* asan = std::getenv("ASAN_OPTIONS");
  int n = 0;
  for (const auto& settings : cases) {
    std::vector<std::string> args = {"text"};
    if (std::ranges::find(settings, "--from") == settings.end())
      args.insert(args.end(), {"--from", "2025-01-01", "--to", "2025-12-31"});
    args.insert(args.end(), settings.begin(), settings.end());
    std::string label;
    for (const std::string& a : settings) label += a + " ";
    auto run = [&](const std::string& runs, const std::string& out, const std::map<std::string, std::string>& env) {
      std::vector<std::string> with_out = args;
      with_out.insert(with_out.end(), {"--out", out});
      std::map<std::string, std::string> all = env;
      all["HALYARD_EXPORT_RUNS"] = runs;
      auto r = Velmora(with_out, all);
      EXPECT_EQ(r.exit_status, 0) << label << r.err;
      return ReadAll(out);
    };
    const std::string one = run("1", dir_ / ("one-" + std::to_string(n) + ".csv"), {});
    EXPECT_GT(one.size(), 200u) << label;
    // Spills counted through the named files they fall back to, one a line.
    std::filesystem::remove(log);
    const std::string seven = run("7", dir_ / ("seven-" + std::to_string(n) + ".csv"),
                                  {{"LD_PRELOAD", testing_support::BuildPath("tests/libno_unnamed_files.so")},
                                   {"NO_UNNAMED_FILES_LOG", log},
                                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
    EXPECT_EQ(seven, one) << label;
    std::ifstream spills(log);
    const auto count = std::count(std::istreambuf_iterator<char>(spills), {}, '\n');
    // A list of subtotals is one statement; the lists are parted.
    if (label.find("summaryRows") == std::string::npos) {
      EXPECT_GT(count, 3) << label;
    }
    EXPECT_EQ(run("40", dir_ / ("forty-" + std::to_string(n) + ".csv"), {}), one) << label;
    ++n;
  }
  // Nothing is left beside the record files.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}

}  // namespace
}  // namespace bridge_test
