/*
 * Turns the text of numbers and time stamps into integers, giving nullopt instead of throwing when
 * the text fits no known form. Both parsers strip blanks at the ends, cut the text into digit
 * fields and check those before doing arithmetic. Time stamps end as seconds since 1970-01-01 UTC,
 * so both layouts come out on one scale.
 */
#include "platform/bridge/server/sources/gnucash/book_text.h"

#include <charconv>

namespace halyard::gnucash {
namespace {

std::optional<std::int64_t> ParseInt(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  // from_chars takes no leading "+", so it is skipped here. Text left over after the number, or a
  // value past 64 bits, gives nullopt.
  if (begin != end && *begin == '+') ++begin;
  auto [at, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || at != end || begin == end) return std::nullopt;
  return value;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, which puts the leap day last: 2024-04-02 has era 5, yoe 24, doy 32
  // and doe 8798, so the result is 5 * 146097 + 8798 - 719468 = 19815.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Fixed-width digits at `at`; nullopt when any is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<Numeric> ParseNumeric(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) text.remove_suffix(1);
  const std::size_t slash = text.find('/');
  const auto num = ParseInt(text.substr(0, slash));
  if (!num) return std::nullopt;
  if (slash == std::string_view::npos) return Numeric{*num, 1};
  const auto denom = ParseInt(text.substr(slash + 1));
  // The sign belongs to the numerator; refusing zero keeps a later division defined.
  if (!denom || *denom <= 0) return std::nullopt;
  return Numeric{*num, *denom};
}

std::optional<Instant> ParseInstant(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) text.remove_suffix(1);
  std::optional<int> y, mo, d, h, mi, s;
  std::size_t rest = 0;
  if (text.size() == 14) {  // YYYYMMDDhhmmss
    y = Digits(text, 0, 4), mo = Digits(text, 4, 2), d = Digits(text, 6, 2);
    h = Digits(text, 8, 2), mi = Digits(text, 10, 2), s = Digits(text, 12, 2);
    rest = 14;
  } else if (text.size() >= 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
             text[16] == ':') {
    y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
    rest = 19;
  }
  // Text of neither layout leaves the fields empty and fails here. Second 60, a leap second, is
  // let through and counts as the first second of the next minute.
  if (!y || !mo || !d || !h || !mi || !s || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 60)
    return std::nullopt;
  std::int64_t offset = 0;
  std::string_view zone = text.substr(rest);
  while (!zone.empty() && zone.front() == ' ') zone.remove_prefix(1);
  if (!zone.empty()) {
    const auto hh = Digits(zone, 1, 2), mm = Digits(zone, 3, 2);
    if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-') || !hh || !mm) return std::nullopt;
    offset = (*hh * 3600 + *mm * 60) * (zone[0] == '-' ? -1 : 1);
  }
  const std::int64_t days = DaysFromCivil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d));
  // A zone ahead of UTC is subtracted: "2024-04-02 10:59:00 +0200" gives 1712016000 + 39540 - 7200
  // = 1712048340.
  return days * 86400 + *h * 3600 + *mi * 60 + *s - offset;
}

}  // namespace halyard::gnucash
