/*
 * Writes ISO dates straight into the caller's buffer and returns the position after the last
 * character, or nullptr when there is no date. Text in the fixed slash form is checked and its
 * digits are rearranged without any conversion. Other text is parsed to an automation date, split
 * into calendar parts and written digit by digit. No terminating NUL is added, and the caller
 * provides the room: 10 characters, or 19 with the time.
 */
#include "product/xmlexport/date_text.h"

#include <cstring>
#include <optional>

namespace velmora::xmlexport {
namespace {

char* WriteDigits(char* out, int value, int digits) {
  // Filled from the right, which gives the leading zeros: 7 in two digits puts '7' in out[1], then
  // '0' in out[0].
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

char* WriteCivil(char* out, const velsys::CivilDateTime& when, bool with_time) {
  out = WriteDigits(out, when.year, 4);
  *out++ = '-';
  out = WriteDigits(out, when.month, 2);
  *out++ = '-';
  out = WriteDigits(out, when.day, 2);
  if (with_time) {
    *out++ = 'T';
    out = WriteDigits(out, when.hour, 2);
    *out++ = ':';
    out = WriteDigits(out, when.minute, 2);
    *out++ = ':';
    out = WriteDigits(out, when.second, 2);
  }
  return out;
}

// The value of `count` digits at text[at], or -1 when one is not a digit.
int DigitsAt(std::string_view text, std::size_t at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    // There is no bounds check here; the caller must have checked the text's length first.
    const char c = text[at + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must be 1 to 12 already.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "MM/DD/YYYY" or "MM/DD/YYYY hh:mm:ss" with every field in range; nullopt
// for any other text, which then goes the general way.
std::optional<velsys::CivilDateTime> BridgeDate(std::string_view text) {
  // The length is tested first, so that the fixed positions read after it exist.
  if ((text.size() != 10 && text.size() != 19) || text[2] != '/' || text[5] != '/') return std::nullopt;
  velsys::CivilDateTime when;
  when.month = DigitsAt(text, 0, 2);
  when.day = DigitsAt(text, 3, 2);
  when.year = DigitsAt(text, 6, 4);
  // The -1 of a non-digit fails these lower bounds too. The month is tested before DaysInMonth
  // uses it; "02/29/2023" fails there, as 29 is over 28.
  if (when.month < 1 || when.month > 12 || when.year < 100 || when.day < 1 ||
      when.day > DaysInMonth(when.year, when.month)) {
    return std::nullopt;
  }
  when.hour = when.minute = when.second = 0;
  if (text.size() == 19) {
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    when.hour = DigitsAt(text, 11, 2);
    when.minute = DigitsAt(text, 14, 2);
    when.second = DigitsAt(text, 17, 2);
    if (when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59 || when.second < 0 || when.second > 59) {
      return std::nullopt;
    }
  }
  return when;
}

// A date BridgeDate accepts, written from its own digits: they are already
// the ISO form's, with the zeros in front.
char* WriteBridgeDate(char* out, std::string_view text, bool with_time) {
  // "03/07/2024 09:05:00" becomes "2024-03-07T09:05:00"; a text without a time gets midnight when
  // one is asked for.
  const char* const digits = text.data();
  std::memcpy(out, digits + 6, 4);  // YYYY
  out[4] = '-';
  std::memcpy(out + 5, digits, 2);  // MM
  out[7] = '-';
  std::memcpy(out + 8, digits + 3, 2);  // DD
  if (!with_time) return out + 10;
  out[10] = 'T';
  if (text.size() == 19) {
    std::memcpy(out + 11, digits + 11, 8);  // hh:mm:ss
  } else {
    std::memcpy(out + 11, "00:00:00", 8);
  }
  return out + 19;
}

}  // namespace

char* WriteIsoDate(char* out, velsys::AutomationDate date, bool with_time) {
  const auto when = velsys::FromAutomationDate(date);
  return when ? WriteCivil(out, *when, with_time) : nullptr;
}

char* WriteIsoDateOfText(char* out, std::string_view text, bool with_time) {
  // Only whether it matched matters here; the parsed value is dropped because the digits are
  // copied from the text.
  if (BridgeDate(text)) return WriteBridgeDate(out, text, with_time);
  const auto date = velsys::ParseDate(text);
  return date ? WriteIsoDate(out, *date, with_time) : nullptr;
}

}  // namespace velmora::xmlexport
