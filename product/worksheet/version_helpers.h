// The spreadsheet application's version: its major number from the version
// text, and the release name users know for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::worksheet {

// Keeps the digits and full stops of the text and reads them as a number,
// rounding half to even ("12.0" gives 12, "12.0a" gives 12); 0 when that is
// not one number ("14.0.4760") or nothing is left.
std::int32_t MajorVersionFromText(std::string_view version_text);

// "97" for 8, "2000", "2002", "2003", "2007" for 9 to 12; the number in
// decimal for any other.
std::string VersionString(std::int32_t app_num);

}  // namespace velmora::worksheet
