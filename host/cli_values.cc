/*
 * Turns command-line text into dates and 32-bit numbers, giving an empty result instead of a
 * partial reading. A date is tried by its fixed layout first and then as an automation date
 * number, so both forms end as the same kind of double.
 */
#include "host/cli_values.h"

#include <charconv>
#include <cstdlib>

#include "platform/sys/convert.h"

namespace host {
namespace {

// Reads exactly `digits` decimal digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t pos, std::size_t digits) {
  if (pos + digits > text.size()) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + digits, value);
  // from_chars stops quietly at the first character it cannot use, so "1x" is caught only by
  // comparing the end.
  if (ec != std::errc() || end != text.data() + pos + digits) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ParseCommandLineDate(std::string_view text) {
  if (text.size() == 10 || (text.size() == 19 && text[10] == 'T')) {
    auto y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
    // Text of matching length without this layout falls through to the number reading:
    // "45292.1234" also has ten characters.
    if (y && m && d && text[4] == '-' && text[7] == '-') {
      velsys::CivilDateTime when{*y, *m, *d};
      if (text.size() == 19) {
        auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
        // Once the date part fits, a bad time refuses the text outright.
        if (!h || !mi || !s || text[13] != ':' || text[16] != ':') return std::nullopt;
        when.hour = *h;
        when.minute = *mi;
        when.second = *s;
      }
      return velsys::ToAutomationDate(when);
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (!velsys::FromAutomationDate(value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseCommandLineLong(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets ec, so "2147483648" is refused, as is "12x" for its unread tail.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace host
