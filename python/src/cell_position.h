// A one-cell address, "B12" or "$B$12", as the worksheet's Range takes it.
#pragma once

#include <optional>
#include <string_view>

namespace velcom_python {

struct CellPosition {
  long row, column;  // 1-based
};

// Nothing for any other text (a range, a name).
std::optional<CellPosition> ParseCellPosition(std::string_view text);

}  // namespace velcom_python
