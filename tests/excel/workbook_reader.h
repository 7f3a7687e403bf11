// A saved workbook as an independent reader (Python's zipfile and openpyxl)
// sees it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace excel_test {

// The JSON of tests/excel/read_workbook.py; fails the test when the reader does.
nlohmann::json ReadWorkbook(const std::string& path, int max_cells_per_sheet = 5000);

// Runs a Python script (text) with the Debian interpreter that has openpyxl;
// its stdout, and the test fails when it exits non-zero.
std::string RunPython(const std::string& script, const std::vector<std::string>& args);

// A cell of ReadWorkbook's JSON: [value, data type, number format].
const nlohmann::json& CellOf(const nlohmann::json& book, const std::string& sheet, const std::string& cell);

}  // namespace excel_test
