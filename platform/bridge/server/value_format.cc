/*
 * Turns one column of a query row into field text, appended to the caller's string. AppendValue
 * picks the form from the kind it is given, not from the type SQLite stored, and adds nothing for
 * NULL. Texts that a spreadsheet would take for a number, date, formula or truth value are wrapped
 * as a formula that yields the same text.
 */
#include "platform/bridge/server/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sys/convert.h"

namespace halyard {
namespace {

// Setting bit 0x20 maps 'T' (0x54) and 't' (0x74) to the same value. This is exact when one side
// holds only ASCII letters, as both callers ensure; between two arbitrary texts some punctuation
// would match too.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

// Whether typing the text into a cell would make it something else. Only
// texts that start like a number, a date or a formula need the full test.
bool SpreadsheetWouldRetype(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // A text that is empty or all spaces is left as it is.
  if (i == text.size()) return false;
  const char first = text[i];
  if (first == '=') return true;
  if (EqualsIgnoringCase(text.substr(i), "TRUE") || EqualsIgnoringCase(text.substr(i), "FALSE")) return true;
  const bool numberish = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.' ||
                         first == '$' || first == '(';
  if (!numberish) return false;
  return velsys::ParseNumber(text).has_value() || velsys::ParseDate(text).has_value();
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 stays "0.1".
void AppendNumber(double value, std::string& out) {
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// Two decimals from whole cents, without the cost of a formatted print.
void AppendMoney(double value, std::string& out) {
  // Below 9e15 the cents stay under 9e17, well inside a long long. Larger values, infinities and
  // NaN cannot be rounded to cents this way and are written as plain numbers.
  if (!std::isfinite(value) || std::fabs(value) >= 9e15) {
    AppendNumber(value, out);
    return;
  }
  const long long cents = std::llround(value * 100.0);
  // The sign is written apart from the digits, because whole units alone can lose it: -0.05 gives
  // -5 cents, magnitude 5, units 0, and the result "-0.05". Negating as unsigned avoids signed
  // overflow. A value that rounds to zero cents, such as -0.001, prints "0.00" without a minus.
  const unsigned long long magnitude = cents < 0 ? 0ull - static_cast<unsigned long long>(cents) : cents;
  if (cents < 0) out.push_back('-');
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude / 100);
  out.append(buffer, end);
  out.push_back('.');
  out.push_back(static_cast<char>('0' + magnitude % 100 / 10));
  out.push_back(static_cast<char>('0' + magnitude % 10));
}

}  // namespace

void AppendText(std::string_view text, std::string& out) {
  // A NUL would split the field; the record format cannot carry one.
  const bool has_nul = std::memchr(text.data(), '\0', text.size()) != nullptr;
  // The wrapper turns =A1 into ="=A1". It is used only for a text with no double quote, which
  // would end the quoted part early.
  const bool wrap = text.find('"') == std::string_view::npos && SpreadsheetWouldRetype(text);
  if (wrap) out += "=\"";
  if (has_nul) {
    for (char c : text) out.push_back(c == '\0' ? ' ' : c);
  } else {
    out += text;
  }
  if (wrap) out += '"';
}

// Reorders by position: "2024-03-09 14:30:00" becomes "03/09/2024 14:30:00", with everything after
// the tenth character copied unchanged. Only the length and the two dashes are tested; a text of
// another shape passes through as it is.
void AppendUsDate(std::string_view iso, std::string& out) {
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') {
    out += iso;
    return;
  }
  out.append(iso.substr(5, 2)).push_back('/');
  out.append(iso.substr(8, 2)).push_back('/');
  out.append(iso.substr(0, 4));
  out.append(iso.substr(10));
}

void AppendValue(const Statement& row, int column, ValueKind kind, std::string& out) {
  if (row.IsNull(column)) return;
  switch (kind) {
    case ValueKind::kText: AppendText(row.Text(column), out); break;
    case ValueKind::kInteger: {
      // The longest 64-bit value takes 20 characters with its sign, so the conversion always fits.
      char buffer[24];
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, row.Int(column));
      out.append(buffer, end);
      break;
    }
    case ValueKind::kNumber: AppendNumber(row.Real(column), out); break;
    case ValueKind::kMoney: AppendMoney(row.Real(column), out); break;
    case ValueKind::kDate:
    case ValueKind::kDateTime: AppendUsDate(row.Text(column), out); break;
    case ValueKind::kBoolean: out += row.Int(column) != 0 ? "True" : "False"; break;
  }
}

}  // namespace halyard
