// Conversions between texts, numbers and automation dates, with the semantics
// of the automation platform's own conversion functions under the US English
// locale (1033). Texts are UTF-8 throughout.
//
// An automation date is a double: whole days since 1899-12-30 00:00, the
// fraction the time of day. Before 1899-12-30 the whole part counts days
// backwards while the fraction still counts the time forwards (-1.25 is
// 1899-12-29 06:00), as the platform defines it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velsys {

using AutomationDate = double;

struct CivilDateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Calendar date and time to an automation date. Empty when a field is out of
// range (years 100 to 9999, real months and days, 24-hour times).
std::optional<AutomationDate> ToAutomationDate(const CivilDateTime& when);

// Automation date to calendar date and time, rounded to the nearest second.
// Empty outside the platform's range (years 100 to 9999).
std::optional<CivilDateTime> FromAutomationDate(AutomationDate date);

// Reads a text as a date or date and time: M/D/Y, Y-M-D or Y/M/D with an
// optional time (h:mm or h:mm:ss, optional AM/PM), or a time alone. Blanks
// around the text are allowed. Two-digit years 00-29 are 2000-2029 and 30-99
// are 1930-1999. Empty when the text is not a date.
std::optional<AutomationDate> ParseDate(std::string_view text);

// "YYYY-MM-DD" and "YYYY-MM-DDThh:mm:ss" (24-hour clock). Empty for a date
// outside the platform's range.
std::string FormatIsoDate(AutomationDate date);
std::string FormatIsoDateTime(AutomationDate date);

// Seconds since 1970-01-01 00:00 as an automation date, without any time-zone
// shift: seconds / 86400 + 25569.
AutomationDate DateFromUnixSeconds(double seconds);

// Reads a number as the locale does: blanks around it, an optional sign,
// digits with optional "," thousands separators, an optional "." fraction and
// an optional exponent. Empty when the text is not a number.
std::optional<double> ParseNumber(std::string_view text);

// A double to a 32-bit integer, halves going to the even neighbour
// (2.5 gives 2, 3.5 gives 4). Empty when the result is outside 32 bits.
std::optional<std::int32_t> RoundToInt32(double value);

// The trimmed text as a 32-bit integer, rounding half to even; 0 when it is not
// a number or does not fit.
std::int32_t TextToInt32OrZero(std::string_view text);

// The "#,##0" format: rounded half to even, "," every three digits, a leading
// "-" for negative values (1234567 gives "1,234,567").
std::string FormatThousands(double value);

}  // namespace velsys
