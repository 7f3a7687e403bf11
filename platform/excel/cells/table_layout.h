// The look a person gives a sheet of records under a header row: the header
// bold and frozen in place, an autofilter over the records, and each column
// as wide as its content in the first rows. Meant for sheets of a workbook
// this engine created; a file's own sheets keep the formatting they have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/excel/cells/workbook.h"

namespace velexcel {

// Rows whose content sets the column widths.
inline constexpr std::uint32_t kWidthSampleRows = 100;

// Does nothing for a sheet without cells.
void LayOutTable(Workbook& workbook, std::size_t sheet);

}  // namespace velexcel
