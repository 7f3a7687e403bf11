// What reading a workbook may cost at most. A hostile file (a zip bomb, a
// sheet of a billion empty cells) fails with an error once it passes these.
#pragma once

#include <cstdint>

namespace velexcel {

// A sheet of 1,048,576 rows by 20 short texts is about 1 GiB of XML and 21
// million cells; the defaults leave room for several of those.
struct ReadLimits {
  std::uint64_t max_total_bytes = std::uint64_t{8} << 30;        // every part read, inflated
  std::uint64_t max_sheet_bytes = std::uint64_t{4} << 30;        // one sheet's XML
  std::uint64_t max_strings_bytes = std::uint64_t{2} << 30;      // the shared strings part
  std::uint64_t max_small_part_bytes = std::uint64_t{64} << 20;  // workbook, styles, relationships
  std::uint64_t max_markup_bytes = std::uint64_t{64} << 20;      // a sheet's markup around its cells
  std::uint64_t max_cells = 200'000'000;                         // cells in all sheets together
  std::uint64_t max_strings = 64'000'000;                        // distinct shared strings
  std::uint64_t max_text_bytes = std::uint64_t{1} << 20;         // one cell text or formula
  std::uint64_t max_row_markup_bytes = 4096;                     // one row's own attributes
};

}  // namespace velexcel
