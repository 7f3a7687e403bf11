// Dates written into a document as "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss",
// digit by digit: the record writer rewrites two or three dates of every
// record, so this stays off the formatted-printing path.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/convert.h"

namespace velmora::xmlexport {

// The longest text written: "YYYY-MM-DDThh:mm:ss".
inline constexpr std::size_t kIsoDateTimeSize = 19;

// Writes the date (with the time of day when with_time); nullptr, having
// written nothing, for a date outside the calendar.
char* WriteIsoDate(char* out, velsys::AutomationDate date, bool with_time);

// Writes the date a text reads as (velsys::ParseDate), nullptr when it reads
// as none. The forms the bridge writes, "MM/DD/YYYY" and "MM/DD/YYYY
// hh:mm:ss", are read here directly, to the same result.
char* WriteIsoDateOfText(char* out, std::string_view text, bool with_time);

}  // namespace velmora::xmlexport
