/*
 * Converts between A1 text and zero-based row and column numbers. ParseQualifiedArea takes off the
 * sheet prefix and passes the rest to ParseArea, which reads each side of the colon with
 * ParseEndpoint and puts the corners in order. The way back runs through Format and FormatCell,
 * with the letters coming from WriteColumnLetters. QuoteSheetName calls ParseArea on a name to
 * find out whether it would read as a reference. No state is kept between calls, and text that
 * does not parse gives nullopt.
 */
#include "platform/excel/cells/a1_address.h"

#include <algorithm>

namespace velexcel {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One end of an area: optional "$", letters, optional "$", digits; either
// part may be missing (whole rows, whole columns).
struct Endpoint {
  std::optional<std::uint32_t> column;
  std::optional<std::uint32_t> row;
};

std::optional<Endpoint> ParseEndpoint(std::string_view text, const GridSize& grid) {
  Endpoint end;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint32_t column = 0;
  std::size_t letters = 0;
  for (; i < text.size() && IsLetter(text[i]); ++i, ++letters) {
    // A fourth letter is refused before it is added, so column stays at or below 18278 ("ZZZ") and
    // cannot overflow.
    if (letters == 3) return std::nullopt;
    // Letters count from A = 1, with no zero digit: "AB" gives 1 * 26 + 2 = 28, stored as index
    // 27. Setting bit 0x20 folds upper case to lower.
    column = column * 26 + static_cast<std::uint32_t>((text[i] | 0x20) - 'a' + 1);
  }
  if (letters > 0) {
    if (column > grid.columns) return std::nullopt;
    end.column = column - 1;
  }
  if (i < text.size() && text[i] == '$') {
    if (letters == 0 && i != 0) return std::nullopt;  // "$$1"
    ++i;
  }
  std::uint64_t row = 0;
  std::size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
    if (digits == 8) return std::nullopt;
    row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (i != text.size()) return std::nullopt;
  if (digits > 0) {
    // Row 0 has to be refused here, as the subtraction below would wrap it to a huge index.
    if (row == 0 || row > grid.rows) return std::nullopt;
    end.row = static_cast<std::uint32_t>(row - 1);
  }
  // Catches empty text and a lone "$", which pass the checks above without giving either part.
  if (!end.row && !end.column) return std::nullopt;
  return end;
}

}  // namespace

char* WriteColumnLetters(char* out, std::uint32_t column) {
  char reversed[4];
  int n = 0;
  std::uint32_t value = column + 1;
  while (value > 0 && n < 4) {
    // The 1 is taken off before each division because there is no zero letter. Column 27 starts as
    // 28: 27 % 26 gives "B", 27 / 26 leaves 1, which gives "A", and reversing yields "AB".
    const std::uint32_t digit = (value - 1) % 26;
    reversed[n++] = static_cast<char>('A' + digit);
    value = (value - 1) / 26;
  }
  while (n > 0) *out++ = reversed[--n];
  return out;
}

std::string ColumnLetters(std::uint32_t column) {
  char letters[4];
  return std::string(letters, WriteColumnLetters(letters, column));
}

std::optional<Area> ParseArea(std::string_view text, const GridSize& grid) {
  const std::size_t colon = text.find(':');
  const auto first = ParseEndpoint(text.substr(0, colon), grid);
  if (!first) return std::nullopt;
  // Without a colon both corners are the same endpoint, so "B2" becomes a one-cell area.
  Endpoint second = *first;
  if (colon != std::string_view::npos) {
    const auto parsed = ParseEndpoint(text.substr(colon + 1), grid);
    if (!parsed) return std::nullopt;
    second = *parsed;
  }
  // Both ends must be of one shape: cells, whole columns or whole rows.
  if (first->row.has_value() != second.row.has_value() || first->column.has_value() != second.column.has_value()) {
    return std::nullopt;
  }
  // A lone "A" or "5" is no area; whole columns and rows need the colon, as in "A:A".
  if (colon == std::string_view::npos && !(first->row && first->column)) return std::nullopt;
  Area area;
  if (first->row) {
    // Corners may come in any order: "C3:A1" gives the same area as "A1:C3".
    area.first_row = std::min(*first->row, *second.row);
    area.last_row = std::max(*first->row, *second.row);
  } else {
    area.first_row = 0;
    area.last_row = grid.rows - 1;
  }
  if (first->column) {
    area.first_column = std::min(*first->column, *second.column);
    area.last_column = std::max(*first->column, *second.column);
  } else {
    area.first_column = 0;
    area.last_column = grid.columns - 1;
  }
  return area;
}

namespace {

std::string FormatCell(std::uint32_t row, std::uint32_t column, bool absolute) {
  std::string out;
  if (absolute) out += '$';
  out += ColumnLetters(column);
  if (absolute) out += '$';
  out += std::to_string(row + 1);
  return out;
}

std::string Format(const Area& area, bool absolute) {
  std::string out = FormatCell(area.first_row, area.first_column, absolute);
  // Whole columns are written by their corner cells: "A:A" in the default grid comes out as
  // "A1:A1048576".
  if (!area.single_cell()) {
    out += ':';
    out += FormatCell(area.last_row, area.last_column, absolute);
  }
  return out;
}

}  // namespace

std::string FormatAbsolute(const Area& area) { return Format(area, true); }
std::string FormatRelative(const Area& area) { return Format(area, false); }

std::optional<QualifiedArea> ParseQualifiedArea(std::string_view text, const GridSize& grid) {
  QualifiedArea result;
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '\'') {
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= rest.size()) return std::nullopt;
      if (rest[i] == '\'') {
        // A doubled apostrophe stands for one in the name; a single one ends it. Running out of
        // text first is a failure.
        if (i + 1 < rest.size() && rest[i + 1] == '\'') {
          result.sheet += '\'';
          ++i;
          continue;
        }
        break;
      }
      result.sheet += rest[i];
    }
    if (i + 1 >= rest.size() || rest[i + 1] != '!') return std::nullopt;
    rest.remove_prefix(i + 2);
  } else if (const std::size_t bang = rest.rfind('!'); bang != std::string_view::npos) {
    result.sheet = std::string(rest.substr(0, bang));
    if (result.sheet.empty()) return std::nullopt;
    rest.remove_prefix(bang + 1);
  }
  auto area = ParseArea(rest, grid);
  if (!area) return std::nullopt;
  result.area = *area;
  return result;
}

std::string QuoteSheetName(std::string_view name) {
  bool plain = !name.empty() && !IsDigit(name.front());
  for (const char c : name) {
    if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '.')) plain = false;
  }
  // A name that reads as a cell ("AB12") or a row/column needs quotes too.
  if (plain && ParseArea(name, GridSize{}).has_value()) plain = false;
  if (plain) return std::string(name);
  std::string out = "'";
  for (const char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace velexcel
