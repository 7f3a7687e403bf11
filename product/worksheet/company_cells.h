// The workbook's company-information named cells, filled from the company
// record (record 1 of the record file).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/interfaces.h"

namespace velmora::worksheet {

// The names of fields 2 to 23 of the company record, in field order.
extern const std::string_view kCompanyCellNames[22];
// The names field 10's version parts go to.
extern const std::string_view kVersionCellNames[3];

// Writes fields 2 to 23 into the named cells (Application.Range(name).Value),
// field 10 also split into its version parts; names the workbook lacks and
// failing writes are skipped. Returns field 1, the number of data records
// (0 when it is not a number).
std::int32_t WriteCompanyNamedRanges(velcom::IDispatch* application, std::string_view record);

}  // namespace velmora::worksheet
