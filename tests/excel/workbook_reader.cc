/*
 * Hands saved workbooks to Python in a child process and turns what it prints into JSON or text
 * for the tests. A non-zero exit is recorded as a test failure, but control still returns to the
 * caller.
 */
#include "tests/excel/workbook_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace excel_test {

namespace {
constexpr char kPython[] = "/usr/bin/python3";  // the interpreter with openpyxl
}

nlohmann::json ReadWorkbook(const std::string& path, int max_cells_per_sheet) {
  const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/excel/read_workbook.py";
  const auto run = testing_support::RunProcess({kPython, script, path, std::to_string(max_cells_per_sheet)});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Output of a failed run may not parse, and parse would throw. CellOf answers "missing" for this
  // empty object.
  if (run.exit_status != 0) return nlohmann::json::object();
  return nlohmann::json::parse(run.out);
}

std::string RunPython(const std::string& script, const std::vector<std::string>& args) {
  testing_support::TempDir dir;
  const std::string file = dir / "script.py";
  // The temporary stream closes at the end of this statement, so the script is complete before
  // Python starts.
  std::ofstream(file) << script;
  std::vector<std::string> argv = {kPython, file};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = testing_support::RunProcess(argv);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

const nlohmann::json& CellOf(const nlohmann::json& book, const std::string& sheet, const std::string& cell) {
  // Static because callers get a reference, which must outlive the call.
  static const nlohmann::json kMissing = {nullptr, "missing", ""};
  const auto sheets = book.find("sheets");
  if (sheets == book.end() || !sheets->contains(sheet)) return kMissing;
  const auto& cells = sheets->at(sheet).at("cells");
  const auto it = cells.find(cell);
  return it == cells.end() ? kMissing : *it;
}

}  // namespace excel_test
