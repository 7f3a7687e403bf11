// Writes tiny workbooks made by the engine itself, as seeds of xlsx_fuzzer:
//   make_xlsx_seeds DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/excel/cells/cell.h"
#include "platform/excel/cells/workbook.h"

// Builds each workbook in memory, then saves it into DIR: one with a single empty sheet, one with
// text, number, boolean and error cells plus two defined names. Text is interned in the book's
// string table first, and its cell refers to it by id.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_xlsx_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  using velexcel::Cell;
  {
    const std::vector<std::string> names = {"Sheet1"};
    velexcel::Workbook::Create(names)->Save(dir / "empty.xlsx");
  }
  {
    const std::vector<std::string> names = {"Data", "Company"};
    auto book = velexcel::Workbook::Create(names);
    velexcel::Sheet& data = book->sheet(0);
    data.Put(0, Cell::Text(0, book->strings().Intern("Name"), 0));
    // The ampersand and angle brackets need escaping in the sheet XML.
    data.Put(0, Cell::Text(1, book->strings().Intern("Amount & <tax>"), 0));
    data.Put(1, Cell::Text(0, book->strings().Intern("Caf\xC3\xA9"), 0));
    data.Put(1, Cell::Number(1, 12.5, 0));
    data.Put(2, Cell::Bool(0, true, 0));
    data.Put(2, Cell::Error(1, velexcel::CellError::kNA, 0));
    // Rows and columns count from 0, so row 2, column 1 is B3, where CompanyName points.
    book->sheet(1).Put(2, Cell::Text(1, book->strings().Intern("Acme Ltd"), 0));
    book->AddName("CompanyName", "Company!$B$3");
    book->AddName("Local", "Data!$A$1:$B$2", 0);
    book->Save(dir / "cells-and-names.xlsx");
  }
  return 0;
}
