// The company-information record (record 1 of every record file) as one
// name-and-value line per field.
#pragma once

#include <string_view>

#include "product/textexport/text_lines.h"

namespace velmora::textexport {

// Field 1 (the data-record count) is skipped; fields 2 to 23 are written in
// order, as far as the record goes, each under its name. The registration
// number is also written split into its product code and version parts, and
// the company file's creation time (seconds since 1970) also as a date and
// time when it is a number. Fields after the 23rd are not written.
void WriteCompanyTextLines(std::string_view record, TextLineWriter& lines);

}  // namespace velmora::textexport
