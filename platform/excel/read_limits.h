// What reading a workbook may cost at most. A hostile file (a zip bomb, a
// sheet of a billion empty cells) fails with an error once it passes these.
#pragma once

#include <cstdint>

namespace velexcel {

struct ReadLimits {
  std::uint64_t max_sheet_bytes = std::uint64_t{8} << 30;      // one sheet's XML, inflated
  std::uint64_t max_strings_bytes = std::uint64_t{4} << 30;    // the shared strings part
  std::uint64_t max_small_part_bytes = std::uint64_t{64} << 20;  // workbook, styles, relationships
  std::uint64_t max_cells = 200'000'000;                       // cells in all sheets together
  std::uint64_t max_text_bytes = std::uint64_t{1} << 20;       // one cell text or formula
};

}  // namespace velexcel
