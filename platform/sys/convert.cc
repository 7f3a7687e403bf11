/*
 * Converts dates and numbers between text, calendar fields and plain numeric values. A date is a
 * double: whole days from 1899-12-30, with the time of day as the fraction. ParseDate scans text
 * into a CivilDateTime, which ToAutomationDate checks and converts; the ISO formatters go the
 * other way through FromAutomationDate. Number text passes through ParseNumber, and RoundToInt32
 * narrows the result for integer callers. Input that cannot be converted gives an empty optional,
 * an empty string or zero, depending on the function.
 */
#include "platform/sys/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velsys {
namespace {

constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
constexpr double kSecondsPerDay = 86400.0;
// Day 0 of the automation calendar, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kEpochShift = 25569;

// Days since 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's
// algorithm, exact for every year the platform allows).
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so that a leap day falls at the end of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080. Then 4 *
  // 146097 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

struct YearMonthDay {
  std::int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil. Day 0 leads to doy 306 and mp 10, which is January counted from
// March, so the year moves up by one to 1970.
constexpr YearMonthDay CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {era * 400 + yoe + (month <= 2), month, day};
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1.0;
  // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// A small cursor over the text being parsed as a date.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  std::size_t Position() const { return pos_; }
  void Rewind(std::size_t pos) { pos_ = pos; }

  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  bool SkipBlanks() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
    return pos_ != start;
  }

  // Up to max_digits decimal digits; the count read goes to *digits.
  bool Number(int max_digits, int* value, int* digits = nullptr) {
    int count = 0;
    int result = 0;
    while (!AtEnd() && IsDigit(text_[pos_]) && count < max_digits) {
      result = result * 10 + (text_[pos_] - '0');
      ++pos_;
      ++count;
    }
    // A digit left over means the number is longer than allowed, so "123" fails where two digits
    // are the limit. The position has moved by then; a caller that wants to try another form must
    // rewind.
    if (count == 0 || (!AtEnd() && IsDigit(text_[pos_]))) return false;
    *value = result;
    if (digits) *digits = count;
    return true;
  }

  // "AM" or "PM" in any letter case; 0 for none, 1 for AM, 2 for PM.
  int Meridiem() {
    if (text_.size() - pos_ < 2) return 0;
    // Setting bit 0x20 turns an ASCII capital into its small letter.
    const char first = static_cast<char>(text_[pos_] | 0x20);
    const char second = static_cast<char>(text_[pos_ + 1] | 0x20);
    if (second != 'm' || (first != 'a' && first != 'p')) return 0;
    pos_ += 2;
    return first == 'a' ? 1 : 2;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

int ExpandYear(int year, int digits) {
  if (digits > 2) return year;
  // Two-digit years run from 1930 to 2029: 29 gives 2029 and 30 gives 1930. A year written with
  // more digits is kept, so "0050" stays 50.
  return year < 30 ? 2000 + year : 1900 + year;
}

// "Y-M-D", "Y/M/D" or "M/D/Y".
bool ScanDate(DateScanner& in, CivilDateTime& when) {
  int first = 0, first_digits = 0, second = 0, third = 0, third_digits = 0;
  if (!in.Number(4, &first, &first_digits)) return false;
  const char separator = in.Peek();
  if (separator != '-' && separator != '/') return false;
  in.Take(separator);
  if (!in.Number(2, &second)) return false;
  if (!in.Take(separator)) return false;
  if (!in.Number(4, &third, &third_digits)) return false;
  // A "-" means year first. With "/", a first number of three or four digits is the year, so
  // "2024/3/5" and "3/5/2024" give the same date.
  const bool year_first = separator == '-' || first_digits > 2;
  if (year_first) {
    when.year = ExpandYear(first, first_digits);
    when.month = second;
    when.day = third;
    // A long last number cannot be a day, which refuses "3-5-2024". The fields are already written
    // then, so `when` holds no usable date after a false return.
    return third_digits <= 2;
  }
  if (first_digits > 2) return false;
  when.month = first;
  when.day = second;
  when.year = ExpandYear(third, third_digits);
  return true;
}

// "h:mm" or "h:mm:ss", optionally followed by AM or PM.
bool ScanTime(DateScanner& in, CivilDateTime& when) {
  int hour = 0, minute = 0, second = 0;
  if (!in.Number(2, &hour) || !in.Take(':') || !in.Number(2, &minute)) return false;
  // A second ":" commits to seconds: "10:30:" fails instead of being read as 10:30.
  if (in.Take(':') && !in.Number(2, &second)) return false;
  const std::size_t before_meridiem = in.Position();
  in.SkipBlanks();
  const int meridiem = in.Meridiem();
  if (meridiem == 0) {
    // Gives back the blanks too, so the caller sees whatever follows the time.
    in.Rewind(before_meridiem);
  } else {
    if (hour > 12) return false;
    // 12 counts as 0 before the PM shift: 12:30 AM is 0:30 and 12:30 PM is 12:30.
    if (hour == 12) hour = 0;
    if (meridiem == 2) hour += 12;
  }
  when.hour = hour;
  when.minute = minute;
  when.second = second;
  return true;
}

std::string FormatCivil(const CivilDateTime& when, bool with_time) {
  char buffer[32];
  if (with_time) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                  when.minute, when.second);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", when.year, when.month, when.day);
  }
  return buffer;
}

}  // namespace

std::optional<AutomationDate> ToAutomationDate(const CivilDateTime& when) {
  if (when.year < kMinYear || when.year > kMaxYear) return std::nullopt;
  if (when.month < 1 || when.month > 12) return std::nullopt;
  if (when.day < 1 || when.day > DaysInMonth(when.year, when.month)) return std::nullopt;
  if (when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59 || when.second < 0 || when.second > 59) {
    return std::nullopt;
  }
  // With the shift, 1899-12-30 is 0 and 1970-01-01 is 25569. For 1899-12-29 06:00 the day is -1
  // and the time 0.25, giving -1.25.
  const auto days = static_cast<double>(DaysFromCivil(when.year, when.month, when.day) + kEpochShift);
  const double time = (when.hour * 3600.0 + when.minute * 60.0 + when.second) / kSecondsPerDay;
  // Before day 0 the whole part counts backwards but the time still runs forwards.
  return days < 0 ? days - time : days + time;
}

std::optional<CivilDateTime> FromAutomationDate(AutomationDate date) {
  if (!std::isfinite(date)) return std::nullopt;
  // Well outside the range, before any integer conversion can overflow.
  if (date < -700000.0 || date > 3000000.0) return std::nullopt;
  // Truncating towards zero undoes that encoding: -1.25 splits into day -1 and 0.25. Both 0.25 and
  // -0.25 therefore mean 06:00 on day 0.
  auto days = static_cast<std::int64_t>(std::trunc(date));
  const double fraction = std::fabs(date - static_cast<double>(days));
  auto seconds = static_cast<std::int64_t>(std::llround(fraction * kSecondsPerDay));
  if (seconds >= static_cast<std::int64_t>(kSecondsPerDay)) {
    // Rounded up to the next midnight: the next calendar day either way.
    seconds -= static_cast<std::int64_t>(kSecondsPerDay);
    // Moves forward for negative dates as well, since their time also runs forwards: -1.999999
    // becomes midnight of day 0.
    days += 1;
  }
  const YearMonthDay ymd = CivilFromDays(days - kEpochShift);
  // Checked after rounding, which can carry the last half second of year 9999 into year 10000.
  if (ymd.year < kMinYear || ymd.year > kMaxYear) return std::nullopt;
  CivilDateTime when;
  when.year = static_cast<int>(ymd.year);
  when.month = ymd.month;
  when.day = ymd.day;
  when.hour = static_cast<int>(seconds / 3600);
  when.minute = static_cast<int>(seconds / 60 % 60);
  when.second = static_cast<int>(seconds % 60);
  return when;
}

std::optional<AutomationDate> ParseDate(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  DateScanner in(text);
  CivilDateTime when;
  const bool has_date = ScanDate(in, when);
  if (!has_date) {
    // Not a date, so the same text is tried as a time from its start. "1:30" comes this way,
    // because ":" is no date separator.
    in.Rewind(0);
  } else if (in.AtEnd()) {
    return ToAutomationDate(when);
  } else if (!in.SkipBlanks()) {
    return std::nullopt;
  }
  if (!ScanTime(in, when) || !in.AtEnd()) return std::nullopt;
  // The range checks for both date and time happen in ToAutomationDate; the scanners only limit
  // the number of digits.
  if (has_date) return ToAutomationDate(when);
  // A time alone is that time of day on day 0.
  if (when.hour > 23 || when.minute > 59 || when.second > 59) return std::nullopt;
  return (when.hour * 3600.0 + when.minute * 60.0 + when.second) / kSecondsPerDay;
}

std::string FormatIsoDate(AutomationDate date) {
  // Seconds are rounded before the date is taken, so a moment less than half a second before
  // midnight prints as the next day.
  const auto when = FromAutomationDate(date);
  return when ? FormatCivil(*when, false) : std::string();
}

std::string FormatIsoDateTime(AutomationDate date) {
  const auto when = FromAutomationDate(date);
  return when ? FormatCivil(*when, true) : std::string();
}

AutomationDate DateFromUnixSeconds(double seconds) {
  return seconds / kSecondsPerDay + static_cast<double>(kEpochShift);
}

std::optional<double> ParseNumber(std::string_view text) {
  text = TrimBlanks(text);
  std::string plain;  // the number without sign handling or separators
  plain.reserve(text.size());
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // A "+" is checked but not kept, because from_chars does not accept one in front of a number.
    if (text[i] == '-') plain.push_back('-');
    ++i;
  }
  // Whole part: groups of three digits after a "," (1,234,567), or plain digits.
  std::size_t whole_digits = 0;
  std::size_t group_digits = 0;
  bool grouped = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      plain.push_back(c);
      ++whole_digits;
      ++group_digits;
    } else if (c == ',') {
      // The first group may have one to three digits and each later one exactly three. This
      // refuses ",123", "1234,567" and "1,23,456"; the last group, as in "1,23", is checked after
      // the loop.
      if (group_digits == 0 || (grouped && group_digits != 3) || (!grouped && group_digits > 3)) {
        return std::nullopt;
      }
      grouped = true;
      group_digits = 0;
    } else {
      break;
    }
  }
  if (grouped && group_digits != 3) return std::nullopt;
  std::size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    plain.push_back('.');
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      plain.push_back(text[i]);
      ++fraction_digits;
    }
  }
  // One digit on either side of the point is enough: ".5" goes on, while "." and "-" end here.
  if (whole_digits + fraction_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain.push_back(text[i++]);
    std::size_t exponent_digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++exponent_digits) plain.push_back(text[i]);
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A value out of a double's range, such as "1e999", is refused rather than turned into infinity.
  if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> RoundToInt32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = RoundHalfEven(value);
  // The limits apply after rounding: 2147483647.4 fits, while 2147483647.5 rounds to 2147483648
  // and is refused. Both limits are exact as doubles.
  if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

std::int32_t TextToInt32OrZero(std::string_view text) {
  const auto number = ParseNumber(text);
  if (!number) return 0;
  // Zero stands for unreadable text and for values out of range, so callers cannot tell these from
  // a real 0.
  return RoundToInt32(*number).value_or(0);
}

std::string FormatThousands(double value) {
  if (!std::isfinite(value)) return std::string();
  const double rounded = RoundHalfEven(value);
  // The largest double has 309 digits before the point, so "%.0f" fits.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(rounded));
  const std::string_view plain(digits);
  std::string result;
  // The sign is taken after rounding, so -0.4 prints as "0" and not "-0".
  if (rounded < 0) result.push_back('-');
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 has
    // seven, so commas fall before indexes 1 and 4.
    if (i > 0 && (plain.size() - i) % 3 == 0) result.push_back(',');
    result.push_back(plain[i]);
  }
  return result;
}

}  // namespace velsys
