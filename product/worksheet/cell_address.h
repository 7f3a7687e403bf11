// A1 cell addresses: column letters and the row number ("A1", "AA10", "XFD7").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::worksheet {

// The widest worksheet has 16,384 columns, A to XFD.
inline constexpr int kMaxColumns = 16384;

// Column 1 is "A", 27 "AA", 702 "ZZ", 703 "AAA", 16384 "XFD". Columns outside
// 1 to 16384 have no letters and give "".
std::string CellAddress(int column, std::int32_t row);

// The same written into `out` (room for kCellAddressRoom characters), for a
// loop of puts that builds one address per cell; returns its length.
inline constexpr std::size_t kCellAddressRoom = 16;
std::size_t WriteCellAddress(int column, std::int32_t row, char* out);

}  // namespace velmora::worksheet
