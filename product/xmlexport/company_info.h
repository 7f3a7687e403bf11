// The company-information record (record 1 of every record file) as the
// "<kvAppInfo>" and "<kvCoInfo>" elements.
#pragma once

#include <cstdint>
#include <string_view>

#include "product/xmlexport/document_output.h"

namespace velmora::xmlexport {

// Writes both elements, one line per element, and returns field 1 (the count
// of data records) as a whole number, 0 when it is none. Missing fields
// (a record of fewer than 23) are empty.
std::int32_t WriteAppAndCompanyInfo(std::string_view record, DocumentOutput& out);

}  // namespace velmora::xmlexport
