// Which formulas' cached values the changes may have made stale: those that
// refer, directly, through defined names or through other such formulas, to
// a cell whose value changed. Their values are dropped on saving, so that
// any application computes them when it opens the file, whether it honours
// fullCalcOnLoad or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/excel/cells/workbook.h"

namespace velexcel {

class StaleFormulas {
 public:
  explicit StaleFormulas(const Workbook& workbook);

  // The sheet holds a formula whose cached value is stale.
  bool any(std::size_t sheet) const { return sheet < stale_.size() && !stale_[sheet].empty(); }
  // The formula in the sheet's extended record `record` is stale.
  bool stale(std::size_t sheet, std::uint32_t record) const {
    return any(sheet) && record < stale_[sheet].size() && stale_[sheet][record];
  }
  // Per extended record of the sheet; empty when none is stale.
  const std::vector<bool>& of(std::size_t sheet) const { return stale_[sheet]; }

 private:
  std::vector<std::vector<bool>> stale_;
};

}  // namespace velexcel
