// The peer of the worksheet benchmark: writes the cells of a record file's
// header and data records into a new workbook with libxlsxwriter in its
// constant-memory mode (numbers as numbers, everything else as text).
// Usage: sheet_xlsxwriter_peer RECORD_FILE OUT.xlsx
#include <xlsxwriter.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/sys/env.h"
#include "product/acquire/record_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sheet_xlsxwriter_peer RECORD_FILE OUT.xlsx\n";
    return 2;
  }
  using namespace velmora::acquire;
  int error = 0;
  auto reader = RecordFileReader::Open(velsys::Env::Default(), argv[1], error);
  if (!reader) return 4;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(argv[2], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
  std::string record, field;
  reader->ReadRecord(record);  // the company record goes to named cells, not rows
  lxw_row_t row = 0;
  while (reader->ReadRecord(record) == 0) {
    lxw_col_t column = 0;
    for (std::size_t start = 1;;) {
      const Field f = NextField(record, start);
      field.assign(f.text);
      char* end = nullptr;
      const double number = std::strtod(field.c_str(), &end);
      if (!field.empty() && end && *end == '\0')
        worksheet_write_number(sheet, row, column, number, nullptr);
      else
        worksheet_write_string(sheet, row, column, field.c_str(), nullptr);
      ++column;
      if (f.next == 0) break;
      start = f.next;
    }
    ++row;
  }
  return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 4;
}
