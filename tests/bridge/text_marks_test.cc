// Hostile texts from a company file through every export, read back by
// independent readers: the saved workbook by openpyxl, the text file by
// Python's csv module, the XML document by ElementTree. Each must give the
// company's text back as text.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/bridge/server/sqlite.h"
#include "tests/support/bridge_environment.h"

namespace {

using testing_support::BuildPath;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// Memos that a spreadsheet would turn into something else, and some it keeps.
const std::vector<std::string> kMemos = {
    "=> see \"Q3\"",
    "10%",
    "'Tis the season",
    "=HYPERLINK(\"http://example.com/x\",\"Click\")",
    "=1+2",
    "+1 555 0100",
    "-5",
    "@SUM(A1:A2)",
    "00123",
    "1,000",
    "$5.00",
    "(12)",
    "1e5",
    "3/4",
    "2025-01-02",
    "1:30 PM",
    "Jan 5",
    "TRUE",
    "false",
    "#N/A",
    " 42 ",
    "=\"x\"",
    "=\"\"",
    "\"",
    "a\"b",
    "3 Main St",
    "",
};

class TextMarks : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    const std::string company = UseDemoCompany(2, 40, 11);
    ASSERT_EQ(Velmora({"register"}).exit_status, 0);
    // Every transaction gets one of the memos, in turn.
    halyard::Database db(company, halyard::Database::Mode::kReadWriteCreate);
    auto ids = db.Prepare("SELECT id FROM transactions ORDER BY id");
    std::vector<std::int64_t> transactions;
    while (ids.Step()) transactions.push_back(ids.Int(0));
    ASSERT_GE(transactions.size(), kMemos.size());
    auto update = db.Prepare("UPDATE transactions SET memo = ?1 WHERE id = ?2");
    for (std::size_t i = 0; i < transactions.size(); ++i) {
      update.Reset();
      update.Bind(1, kMemos[i % kMemos.size()]);
      update.Bind(2, transactions[i]);
      update.Step();
      memo_of_[std::to_string(transactions[i])] = kMemos[i % kMemos.size()];
    }
  }

  ProcessResult Velmora(std::vector<std::string> args) {
    args.insert(args.begin(), BuildPath("bin/velmora"));
    return RunProcess(args);
  }

  // Runs a Python program with the file as sys.argv[1]; its output is JSON.
  static nlohmann::json Python(const std::string& program, const std::string& file) {
    auto r = RunProcess({"/usr/bin/python3", "-c", program, file});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.exit_status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::array();
  }

  // Each [transaction id, memo] pair read back must hold the company's memo.
  void ExpectMemos(const nlohmann::json& pairs, const char* path) {
    std::size_t seen = 0;
    for (const auto& pair : pairs) {
      const auto expected = memo_of_.find(pair[0].get<std::string>());
      ASSERT_NE(expected, memo_of_.end()) << path << ": " << pair.dump();
      EXPECT_EQ(pair[1].get<std::string>(), expected->second) << path << ", transaction " << pair[0];
      ++seen;
    }
    EXPECT_GT(seen, kMemos.size()) << path;
  }

  std::map<std::string, std::string> memo_of_;  // by transaction id
  const std::string from_ = "2025-01-01", to_ = "2025-12-31";
};

TEST_F(TextMarks, NoMemoBecomesAFormulaNumberDateOrTruthValueInASheet) {
  const std::pair<const char*, const char*> settings[] = {{"kvQueryType", "kvTransactionListGeneral"},
                                                          {"fieldList", "Trans ID, Memo"}};
  for (const auto& [key, value] : settings)
    ASSERT_EQ(Velmora({"settings", "set", "VAROZAVU", "Options", key, value}).exit_status, 0);
  const std::string out = dir_ / "memos.xlsx";
  auto r = Velmora({"sheet", "--from", from_, "--to", to_, "--save", out});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // A memo cell is a text, or a formula that is one string literal (which
  // shows its text as the cached value); empty cells are empty memos.
  const auto pairs = Python(R"(
import json, re, sys, openpyxl
formulas = openpyxl.load_workbook(sys.argv[1])["Data"]
values = openpyxl.load_workbook(sys.argv[1], data_only=True)["Data"]
pairs = []
for (tid, memo), (_, shown) in zip(formulas.iter_rows(min_row=2), values.iter_rows(min_row=2)):
    if memo.data_type == "f" and not re.fullmatch(r'="(?:[^"]|"")*"', memo.value):
        pairs.append([str(tid.value), "not a text literal: " + memo.value])
    elif memo.data_type not in ("s", "f", "n") or (memo.data_type == "n" and memo.value is not None):
        pairs.append([str(tid.value), "not a text: " + repr(memo.value)])
    else:
        pairs.append([str(tid.value), shown.value if shown.value is not None else ""])
print(json.dumps(pairs))
)",
                            out);
  ExpectMemos(pairs, "sheet");
}

TEST_F(TextMarks, TheTextAndXmlFilesHoldEachMemoAsItIs) {
  const std::string csv = dir_ / "memos.csv", xml = dir_ / "memos.xml";
  for (const char* command : {"text", "xml"}) {
    auto r = Velmora({command, "--from", from_, "--to", to_, "--query", "kvTransactionListGeneral", "--fields",
                      "Trans ID, Memo", "--out", command == std::string("text") ? csv : xml});
    ASSERT_EQ(r.exit_status, 0) << command << ": " << r.err;
  }
  ExpectMemos(Python(R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == ["TRANS_ID", "MEMO"], rows[0]
print(json.dumps(rows[1:]))
)",
                     csv),
              "text");
  ExpectMemos(Python(R"(
import json, sys, xml.etree.ElementTree as ET
records = [e for e in ET.parse(sys.argv[1]).iter() if e.find("TRANS_ID") is not None]
pairs = [[e.findtext("TRANS_ID"), e.findtext("MEMO")] for e in records]
print(json.dumps(pairs))
)",
                     xml),
              "xml");
}

TEST_F(TextMarks, AOneColumnQueryKeepsEmptyValuesEmpty) {
  const std::string csv = dir_ / "memo.csv";
  auto r = Velmora(
      {"text", "--from", from_, "--to", to_, "--query", "kvTransactionListGeneral", "--fields", "Memo", "--out", csv});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // One value a line (an empty line for an empty memo), read back by csv.
  const auto rows = Python(R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    print(json.dumps([row[0] if row else "" for row in csv.reader(f, strict=True)]))
)",
                           csv);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "MEMO");
  std::vector<std::string> read(rows.begin() + 1, rows.end());
  // The memos of every line of the year, from the company file itself.
  std::vector<std::string> expected;
  halyard::Database db(std::getenv("HALYARD_COMPANY"), halyard::Database::Mode::kReadOnly);
  auto lines = db.Prepare("SELECT t.id FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id");
  while (lines.Step()) expected.push_back(memo_of_.at(std::to_string(lines.Int(0))));
  std::ranges::sort(read);
  std::ranges::sort(expected);
  EXPECT_EQ(read, expected);
  EXPECT_GT(std::ranges::count(read, ""), 0);
}

}  // namespace
