// Writes a changed sheet's part: the kept markup around a <sheetData>
// generated from the cells, with the dimension brought up to date.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/excel/cells/sheet.h"
#include "platform/excel/package/part_deflater.h"

namespace velexcel {

// How text ids become shared-string indexes in the saved file: ids of the
// file's own shared strings stay; later ids map through `added`.
struct SharedStringIndex {
  std::uint32_t original = 0;
  std::span<const std::uint32_t> added;

  std::uint32_t operator()(std::uint32_t id) const { return id < original ? id : original + added[id - original]; }
};

// `stale` flags the extended records whose formulas lose their cached value.
void WriteSheetPart(const Sheet& sheet, const SharedStringIndex& index, const std::vector<bool>& stale,
                    PartDeflater& out);

}  // namespace velexcel
