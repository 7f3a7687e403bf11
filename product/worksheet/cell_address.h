// A1 cell addresses: column letters and the row number ("A1", "AA10", "XFD7").
#pragma once

#include <cstdint>
#include <string>

namespace velmora::worksheet {

// The widest worksheet has 16,384 columns, A to XFD.
inline constexpr int kMaxColumns = 16384;

// Column 1 is "A", 27 "AA", 702 "ZZ", 703 "AAA", 16384 "XFD". Columns outside
// 1 to 16384 have no letters and give "".
std::string CellAddress(int column, std::int32_t row);

}  // namespace velmora::worksheet
