// Several exports of one user at the same moment, each with its own query:
// the options travel to the bridge through one per-user store, so each export
// must get the query it asked for, not a neighbour's.
#include <fstream>
#include <iterator>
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
  const std::vector<std::string> queries = {"kvCOA",        "kvTerms",        "kvClasses",   "kvPayrollItems",
                                            "kvSalesItems", "kvPaySchedules", "kvEmployees", "kvTimeRecords"};
  auto export_to = [&](const std::string& query, const std::string& out) {
    return RunProcess({BuildPath("bin/velmora"), "text", "--from", "2025-01-01", "--to", "2025-12-31", "--query", query,
                       "--out", out});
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

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Text, XML and worksheet exports of one user at once, each with its own
// options: each writes exactly what it writes alone, and the settings and
// registration stores stay readable.
TEST_F(ConcurrentExports, MixedExportsEachWriteWhatTheyWriteAlone) {
  UseDemoCompany(4, 80);
  ASSERT_EQ(RunProcess({BuildPath("bin/velmora"), "register"}).exit_status, 0);
  struct Request {
    std::string name;
    std::vector<std::string> args;  // after the dates; the output path follows
    std::string out_flag;
  };
  // The worksheet reports write only their own three options and read the
  // rest as the store holds them; the text and XML exports here leave those
  // empty, so that every report reads the same store whatever ran before it.
  const std::vector<Request> requests = {
      {"coa.csv", {"text", "--query", "kvCOA"}, "--out"},
      {"terms.txt", {"text", "--query", "kvTerms", "--delimiter", ";"}, "--out"},
      {"lines.csv", {"text", "--query", "kvTransactionListGeneral"}, "--out"},
      {"company.csv", {"text", "--query", "kvCoInfo"}, "--out"},
      {"classes.xml", {"xml", "--query", "kvClasses"}, "--out"},
      {"employees.xml", {"xml", "--query", "kvEmployees"}, "--out"},
      {"lines.xml", {"xml", "--query", "kvTransactionListGeneral"}, "--out"},
      {"cash.xlsx", {"sheet", "--basis", "optCash", "--subset", "allSalesDetail", "--detail", "detailOnly"}, "--save"},
      {"accrual.xlsx",
       {"sheet", "--basis", "optAccrual", "--subset", "allAccounting", "--detail", "allDetails"},
       "--save"},
      {"summary.xlsx",
       {"sheet", "--basis", "optAccrual", "--subset", "allPurchasesDetail", "--detail", "summaryOnly"},
       "--save"},
  };
  auto run = [&](const Request& request, const std::string& out) {
    std::vector<std::string> args = {
        BuildPath("bin/velmora"), request.args[0], "--from", "2025-01-01", "--to", "2025-12-31"};
    args.insert(args.end(), request.args.begin() + 1, request.args.end());
    args.insert(args.end(), {request.out_flag, out});
    return RunProcess(args);
  };
  std::map<std::string, std::string> alone;
  for (const Request& request : requests) {
    const auto r = run(request, dir_ / ("alone-" + request.name));
    ASSERT_EQ(r.exit_status, 0) << request.name << ": " << r.err;
    alone[request.name] = Bytes(dir_ / ("alone-" + request.name));
    ASSERT_FALSE(alone[request.name].empty()) << request.name;
  }

  constexpr int kRounds = 3;
  std::vector<std::thread> threads;
  std::vector<testing_support::ProcessResult> results(requests.size() * kRounds);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round)
        results[i * kRounds + round] = run(requests[i], dir_ / (std::to_string(round) + "-" + requests[i].name));
    });
  }
  for (auto& t : threads) t.join();
  std::vector<std::string> workbooks;  // each beside its run alone
  for (std::size_t i = 0; i < requests.size(); ++i) {
    for (int round = 0; round < kRounds; ++round) {
      const auto& r = results[i * kRounds + round];
      EXPECT_EQ(r.exit_status, 0) << requests[i].name << " round " << round << ": " << r.err;
      const std::string path = dir_ / (std::to_string(round) + "-" + requests[i].name);
      if (path.ends_with(".xlsx")) {
        workbooks.push_back(path);
        workbooks.push_back(dir_ / ("alone-" + requests[i].name));
        continue;
      }
      EXPECT_TRUE(Bytes(path) == alone[requests[i].name])
          << requests[i].name << " round " << round << " differs from the same export run alone";
    }
  }
  // A workbook's parts, read by an independent zip reader (the archive's own
  // entry times differ from save to save).
  std::vector<std::string> compare = {"/usr/bin/python3", "-c",
                                      "import sys, zipfile\n"
                                      "def parts(p):\n"
                                      "    z = zipfile.ZipFile(p)\n"
                                      "    return {n: z.read(n) for n in z.namelist()}\n"
                                      "a = sys.argv[1:]\n"
                                      "for i in range(0, len(a), 2):\n"
                                      "    if parts(a[i]) != parts(a[i + 1]): print(a[i])\n"};
  compare.insert(compare.end(), workbooks.begin(), workbooks.end());
  const auto differing = RunProcess(compare);
  EXPECT_EQ(differing.exit_status, 0) << differing.err;
  EXPECT_EQ(differing.out, "") << "workbooks that differ from the same export run alone";
  // Both stores still parse, and nothing is left in the temporary directory.
  EXPECT_EQ(RunProcess({BuildPath("bin/velmora"), "settings", "list"}).exit_status, 0);
  EXPECT_EQ(RunProcess({BuildPath("bin/velmora"), "call", "Corvelle.PayrollData", "getAppVerNumber"}).exit_status, 0);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp", ec));
}

}  // namespace
