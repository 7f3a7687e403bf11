#include "platform/bridge/server/output/value_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bridge/server/output/retyped_text.h"

namespace halyard {
namespace {

void AppendNumber(double value, std::string& out) {
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// Two decimals from whole cents, without the cost of a formatted print.
void AppendMoney(double value, std::string& out) {
  if (!std::isfinite(value) || std::fabs(value) >= 9e15) {
    AppendNumber(value, out);
    return;
  }
  // Rounding to whole cents before splitting keeps both parts in step: -0.05 is -5 cents and gives
  // "-0.05", while -0.001 rounds to 0 cents and gets no sign. The limit above keeps the product
  // within a long long.
  const long long cents = std::llround(value * 100.0);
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
  std::string without_nuls;
  // A NULL column reads as an empty view whose data may be null: no scan then.
  if (!text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr) {
    without_nuls.assign(text);
    std::ranges::replace(without_nuls, '\0', ' ');
    text = without_nuls;
  }
  if (!SpreadsheetWouldRetype(text)) {
    out += text;
    return;
  }
  // A string literal, its quotation marks doubled, as a spreadsheet writes one.
  out += "=\"";
  for (std::size_t from = 0;;) {
    const std::size_t quote = text.find('"', from);
    if (quote == std::string_view::npos) {
      out += text.substr(from);
      break;
    }
    out.append(text.substr(from, quote + 1 - from)).push_back('"');
    from = quote + 1;
  }
  out += '"';
}

void AppendUsDate(std::string_view iso, std::string& out) {
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') {
    out += iso;
    return;
  }
  out.append(iso.substr(5, 2)).push_back('/');
  out.append(iso.substr(8, 2)).push_back('/');
  out.append(iso.substr(0, 4));
  // At exactly ten characters this is the empty rest, not an error; a longer text keeps its time
  // part unchanged.
  out.append(iso.substr(10));
}

void AppendValue(const Statement& row, int column, ValueKind kind, std::string& out) {
  sqlite3_value* const value = row.Value(column);
  // A NULL has no text: it writes what an empty text writes, nothing, so
  // texts and dates need no look at the type first.
  const auto text = [value] {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (bytes == nullptr) return std::string_view{};
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
  };
  const bool has_text = kind == ValueKind::kText || kind == ValueKind::kDate || kind == ValueKind::kDateTime;
  if (!has_text && sqlite3_value_type(value) == SQLITE_NULL) return;
  switch (kind) {
    case ValueKind::kText: AppendText(text(), out); break;
    case ValueKind::kInteger: {
      char buffer[24];
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_int64(value));
      out.append(buffer, end);
      break;
    }
    case ValueKind::kNumber: AppendNumber(sqlite3_value_double(value), out); break;
    case ValueKind::kMoney: AppendMoney(sqlite3_value_double(value), out); break;
    case ValueKind::kDate:
    case ValueKind::kDateTime: AppendUsDate(text(), out); break;
    case ValueKind::kBoolean: out += sqlite3_value_int64(value) != 0 ? "True" : "False"; break;
  }
}

}  // namespace halyard
