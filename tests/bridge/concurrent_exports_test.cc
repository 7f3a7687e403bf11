// Several exports of one user at the same moment, each with its own query:
// the options travel to the bridge through one per-user store, so each export
// must get the query it asked for, not a neighbour's.
#include <fstream>
#include <thread>

#include "tests/support/bridge_environment.h"

namespace {

using testing_support::BuildPath;
using testing_support::RunProcess;

class ConcurrentExports : public testing_support::BridgeEnvironment {};

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST_F(ConcurrentExports, EachExportGetsTheQueryItAskedFor) {
  UseDemoCompany(3, 30);
  ASSERT_EQ(RunProcess({BuildPath("bin/velmora"), "register"}).exit_status, 0);
  const std::vector<std::string> queries = {"kvCOA", "kvTerms", "kvClasses", "kvPayrollItems",
                                            "kvSalesItems", "kvPaySchedules", "kvEmployees", "kvTimeRecords"};
  auto export_to = [&](const std::string& query, const std::string& out) {
    return RunProcess({BuildPath("bin/velmora"), "text", "--from", "2025-01-01", "--to", "2025-12-31", "--query",
                       query, "--out", out});
  };
  // Each query's header, exported alone.
  std::map<std::string, std::string> header;
  for (const auto& q : queries) {
    ASSERT_EQ(export_to(q, dir_ / (q + ".csv")).exit_status, 0);
    header[q] = FirstLine(dir_ / (q + ".csv"));
  }
  constexpr int kRounds = 4;
  std::vector<std::thread> threads;
  std::vector<int> status(queries.size() * kRounds, -1);
  for (std::size_t i = 0; i < queries.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round)
        status[i * kRounds + round] =
            export_to(queries[i], dir_ / (queries[i] + "-" + std::to_string(round) + ".csv")).exit_status;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < queries.size(); ++i) {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(status[i * kRounds + round], 0) << queries[i];
      EXPECT_EQ(FirstLine(dir_ / (queries[i] + "-" + std::to_string(round) + ".csv")), header[queries[i]])
          << queries[i] << " round " << round << " got another export's query";
    }
  }
}

}  // namespace
