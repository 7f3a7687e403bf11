// The .xlsx reader (what Excel::Open reads a file with) on any bytes, with
// limits small enough that no input can make it inflate or store much. A
// package that opens has its sheets, cells and names looked at, is saved,
// and opens again. Everything stays in memory: no file per input.
//
// An input that starts with "PK" is the package itself. Any other is its
// parts, packed here so that the mutations reach the parts' XML rather than
// the zip's checksums: parts separated by 0x1E, each its name, 0x1F, its bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/excel/cells/workbook.h"
#include "platform/excel/package/package_builder.h"
#include "platform/excel/package/workbook_error.h"

namespace {

velexcel::ReadLimits SmallLimits() {
  velexcel::ReadLimits limits;
  limits.max_total_bytes = 8 << 20;
  limits.max_sheet_bytes = 2 << 20;
  limits.max_strings_bytes = 1 << 20;
  limits.max_small_part_bytes = 1 << 20;
  limits.max_markup_bytes = 256 << 10;
  limits.max_cells = 20000;
  limits.max_strings = 5000;
  limits.max_text_bytes = 32 << 10;
  limits.max_row_markup_bytes = 1024;
  return limits;
}

void LookAt(const velexcel::Workbook& book) {
  for (std::size_t s = 0; s < book.sheet_count(); ++s) {
    const velexcel::Sheet& sheet = book.sheet(s);
    (void)book.FindSheet(sheet.name());
    (void)sheet.UsedArea();
    for (std::uint32_t r = 0; r < sheet.row_slots(); ++r) {
      for (const velexcel::Cell& cell : sheet.row(r)) {
        if (cell.kind() == velexcel::CellKind::kText) (void)book.strings().Get(cell.text_id());
        FUZZ_CHECK(sheet.Find(r, cell.column()) != nullptr);
      }
    }
  }
  for (const velexcel::DefinedName& name : book.names()) (void)book.ResolveName(name.name, name.local_sheet);
  (void)book.memory_bytes();
}

std::string PackageOf(std::string_view input) {
  if (input.starts_with("PK")) return std::string(input);
  std::vector<velexcel::PackagePart> parts;
  for (std::size_t begin = 0; begin <= input.size();) {
    const std::size_t end = std::min(input.find('\x1E', begin), input.size());
    const std::string_view part = input.substr(begin, end - begin);
    const std::size_t split = part.find('\x1F');
    if (split != std::string_view::npos && split > 0) {
      parts.emplace_back(std::string(part.substr(0, split)), std::string(part.substr(split + 1)));
    }
    begin = end + 1;
  }
  return velexcel::BuildPackage(parts, velexcel::PartCompression::kStore);
}

}  // namespace

// libzip stamps every entry it writes with the local time; with no TZ,
// glibc reads /etc/localtime again for each one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC0", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string package;
  try {
    package = PackageOf(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const velexcel::WorkbookError&) {
    return 0;  // no parts, or two of one name: nothing to pack
  }
  std::unique_ptr<velexcel::Workbook> book;
  try {
    book = velexcel::Workbook::OpenBytes(std::move(package), SmallLimits());
  } catch (const velexcel::WorkbookError&) {
    return 0;  // not a workbook this engine reads
  }
  LookAt(*book);

  // Saved, it opens again with the same sheets.
  velexcel::ReadLimits larger = SmallLimits();
  larger.max_total_bytes *= 4;
  larger.max_sheet_bytes *= 4;
  larger.max_strings_bytes *= 4;
  larger.max_small_part_bytes *= 4;
  larger.max_markup_bytes *= 4;
  const auto reopened = velexcel::Workbook::OpenBytes(book->SaveBytes("saved.xlsx"), larger);
  FUZZ_CHECK(reopened->sheet_count() == book->sheet_count());
  return 0;
}
