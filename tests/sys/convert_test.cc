/*
 * Checks the conversions between text, numbers and automation dates. Such a date is a double that
 * counts days from 1899-12-30, with the time of day as its fraction. Parsers and range checks
 * answer with an empty optional when they refuse, but FormatIsoDate gives an empty string and
 * TextToInt32OrZero gives 0. Numbers that fall halfway are rounded to the even neighbour, both for
 * integers and for grouped text.
 */
#include "platform/sys/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velsys {
namespace {

// Times are fractions of a day: 1:30 PM is 13.5 * kHour, or 0.5625.
constexpr double kHour = 1.0 / 24;
constexpr double kSecond = 1.0 / 86400;

struct DateCase {
  const char* text;
  double expected;
};

TEST(SysConvertParseDate, ReadsEveryForm) {
  // With slashes the month comes first unless the year leads, so "1/5/2024" is January 5. February
  // 28, 1900 is day 60 and March 1 is day 61, since 1900 had no leap day. A time without a date
  // belongs to day 0.
  const DateCase cases[] = {
      {"1/5/2024", 45296},
      {"01/05/2024", 45296},
      {"2024-01-05", 45296},
      {"2024-1-5", 45296},
      {"2024/1/5", 45296},
      {"  1/5/2024\t", 45296},
      {"1/5/24", 45296},
      {"3/4/29", 47181},  // two-digit years up to 29 are 20xx
      {"3/4/30", 11021},  // and from 30 on 19xx
      {"2/29/2000", 36585},
      {"2/28/1900", 60},
      {"3/1/1900", 61},
      {"1/1/100", -657434},
      {"12/31/9999", 2958465},
      {"1/5/2024 13:30", 45296 + 13.5 * kHour},
      {"1/5/2024 1:30 PM", 45296 + 13.5 * kHour},
      {"1/5/2024 1:30pm", 45296 + 13.5 * kHour},
      {"1/5/2024 12:00 AM", 45296},
      {"1/5/2024 12:15 PM", 45296 + 12.25 * kHour},
      {"2024-01-05 06:00:30", 45296 + 6 * kHour + 30 * kSecond},
      {"1899-12-29 06:00", -1.25},  // before day 0 the time still runs forwards
      {"10:30", 10.5 * kHour},
      {"10:30:15 AM", 10.5 * kHour + 15 * kSecond},
      {"11:59 PM", (23 * 60 + 59) / 1440.0},
      {"0:00", 0},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseDate(c.text);
    ASSERT_TRUE(parsed) << c.text;
    // The tolerance of 1e-9 days is less than a tenth of a millisecond, enough for rounding in the
    // fractions but far below a second.
    EXPECT_NEAR(*parsed, c.expected, 1e-9) << c.text;
  }
}

TEST(SysConvertParseDate, RefusesWhatIsNotADate) {
  // A bare number is refused even where it would be a valid day number, as 45296 is. So is the
  // form with a "T", which means that ParseDate does not read back what FormatIsoDateTime writes.
  for (const char* text : {"",
                           "   ",
                           "abc",
                           "12",
                           "1.5",
                           "45296",
                           "1/5",
                           "13/1/2024",
                           "0/1/2024",
                           "2/30/2024",
                           "2023-02-29",
                           "1/5/2024 25:00",
                           "1/5/2024 10:60",
                           "1/5/2024 10:30:61",
                           "13:00 PM",
                           "1/5/2024x",
                           "1/5/2024 10:30 XM",
                           "10000-01-01",
                           "1/5/99999",
                           "1/1/99 10",
                           "1-5-2024-1",
                           "2024-01-05T10:00",
                           "1/5/2024,10:30",
                           ":30",
                           "10:",
                           "1/5/2024 10:30 PM PM"}) {
    EXPECT_FALSE(ParseDate(text)) << '"' << text << '"';
  }
}

TEST(SysConvertAutomationDate, CalendarRoundTrips) {
  // Before day 0 the fraction still counts forwards from midnight but is subtracted: 1899-12-29
  // 06:00 is day -1 with a quarter day, which gives -1.25 and not -0.75.
  const struct {
    CivilDateTime when;
    double date;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0},     {{1899, 12, 29, 6, 0, 0}, -1.25},
      {{1899, 12, 30, 18, 0, 0}, 0.75}, {{1970, 1, 1, 0, 0, 0}, 25569},
      {{100, 1, 1, 0, 0, 0}, -657434},  {{9999, 12, 31, 23, 59, 59}, 2958465 + 86399 * kSecond},
  };
  for (const auto& c : cases) {
    const auto date = ToAutomationDate(c.when);
    ASSERT_TRUE(date) << c.date;
    EXPECT_NEAR(*date, c.date, 1e-9);
    // Starts from the table's date and not from the one just computed, so an error in one
    // direction cannot cancel the same error in the other.
    const auto back = FromAutomationDate(c.date);
    ASSERT_TRUE(back) << c.date;
    EXPECT_EQ(FormatIsoDateTime(c.date), FormatIsoDateTime(*date));
    EXPECT_EQ(back->year, c.when.year);
    EXPECT_EQ(back->month, c.when.month);
    EXPECT_EQ(back->day, c.when.day);
    EXPECT_EQ(back->hour * 3600 + back->minute * 60 + back->second,
              c.when.hour * 3600 + c.when.minute * 60 + c.when.second);
  }
}

TEST(SysConvertAutomationDate, RefusesFieldsAndDatesOutOfRange) {
  // Each value breaks one rule: a year outside 100 to 9999, a month or day the calendar lacks, or
  // a time field out of its range. Hour 24 and minute 60 are refused and not carried over.
  for (const CivilDateTime& when :
       {CivilDateTime{99, 12, 31}, CivilDateTime{10000, 1, 1}, CivilDateTime{2024, 13, 1}, CivilDateTime{2023, 2, 29},
        CivilDateTime{2024, 4, 31}, CivilDateTime{2024, 1, 1, 24}, CivilDateTime{2024, 1, 1, 0, 60},
        CivilDateTime{2024, 1, 1, 0, 0, -1}}) {
    EXPECT_FALSE(ToAutomationDate(when)) << when.year << "-" << when.month << "-" << when.day;
  }
  // The first two lie one day outside the range, whose ends are -657434 for 1/1/100 and 2958465
  // for 12/31/9999. Values that are not finite must be refused as well, as they have no day.
  for (double date : {-657435.0, 2958466.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_FALSE(FromAutomationDate(date)) << date;
    EXPECT_EQ(FormatIsoDate(date), "");
  }
}

TEST(SysConvertAutomationDate, FormatsIsoAndRoundsToTheSecond) {
  EXPECT_EQ(FormatIsoDate(45296.75), "2024-01-05");
  EXPECT_EQ(FormatIsoDateTime(45296.75), "2024-01-05T18:00:00");
  EXPECT_EQ(FormatIsoDateTime(45296 + 0.4 * kSecond), "2024-01-05T00:00:00");
  // 59.6 seconds round to 60, which has to carry into the minute and not show as ":60".
  EXPECT_EQ(FormatIsoDateTime(45296 + 59.6 * kSecond), "2024-01-05T00:01:00");
  // Half a second before midnight rounds into the next day.
  EXPECT_EQ(FormatIsoDateTime(45297 - 0.4 * kSecond), "2024-01-06T00:00:00");
  EXPECT_EQ(FormatIsoDateTime(-1.25), "1899-12-29T06:00:00");
}

TEST(SysConvertAutomationDate, UnixSecondsHaveNoTimeZoneShift) {
  // 25569 is the number of days from 1899-12-30 to 1970-01-01.
  EXPECT_DOUBLE_EQ(DateFromUnixSeconds(0), 25569);
  // 1700000000 seconds are 19675 whole days and 80000 seconds, and 80000 seconds are 22:13:20.
  EXPECT_EQ(FormatIsoDateTime(DateFromUnixSeconds(1700000000)), "2023-11-14T22:13:20");
  EXPECT_EQ(FormatIsoDateTime(DateFromUnixSeconds(-86400)), "1969-12-31T00:00:00");
}

TEST(SysConvertNumber, ParsesTheLocaleForms) {
  // Commas are accepted between groups of three digits after a first group of one to three, so
  // "1,234" is read but "1234,567" is not. Blanks may surround a number but not split it. "nan",
  // "inf" and "0x10" are refused although strtod would take them, and "1e999" because it exceeds a
  // double.
  const struct {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"0", 0},
      {"  -12 ", -12},
      {"+7", 7},
      {"1,234", 1234},
      {"1,234,567.25", 1234567.25},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"-2.5E-1", -0.25},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1,2", std::nullopt},  // a "," only between groups of three
      {"12,34", std::nullopt},
      {",123", std::nullopt},
      {"1234,567", std::nullopt},
      {"1,234.5,6", std::nullopt},
      {"1e", std::nullopt},
      {"1e999", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumber(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(SysConvertNumber, RoundsHalfToEven) {
  // The range is checked on the rounded value: 2147483647.5 goes to the even 2147483648, one too
  // many for 32 bits. The lowest value is written as a subtraction because 2147483648 is no 32-bit
  // int literal.
  const struct {
    double value;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {2.4999, 2},
      {2.5001, 3},
      {-0.4, 0},
      {2147483647.0, 2147483647},
      {2147483647.5, std::nullopt},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.6, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInt32(c.value), c.expected) << c.value;
}

TEST(SysConvertNumber, TextToInt32IsZeroWhenNotANumber) {
  // Zero stands for several cases: a real 0, text that is no number, and a number out of range
  // such as "1e10". A caller cannot tell them apart from the result.
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {" 42 ", 42}, {"2.5", 2}, {"3.5", 4},  {"1,000", 1000},  {"-7", -7},
      {"", 0},      {"x", 0},   {"1e10", 0}, {"12 apples", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt32OrZero(c.text), c.expected) << c.text;
}

TEST(SysConvertNumber, FormatsThousands) {
  // Halves go to the even neighbour, so 1234.5 gives "1,234" but 1235.5 gives "1,236". A negative
  // value that rounds to zero loses its sign, so -0.4 is "0" and not "-0".
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},          {999, "999"},      {1000, "1,000"}, {1234567, "1,234,567"}, {-1234.5, "-1,234"},
      {1234.5, "1,234"}, {1235.5, "1,236"}, {-0.4, "0"},     {1048576, "1,048,576"}, {1e15, "1,000,000,000,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace velsys
