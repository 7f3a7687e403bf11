// A1 references: column letters, cells, areas ("B2:D9", whole columns "A:C",
// whole rows "3:5") and sheet-qualified references ("'My Sheet'!$A$1").
// Rows and columns are 0-based here; the texts are 1-based as users write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velexcel {

// How many rows and columns the grid has.
struct GridSize {
  std::uint32_t rows = 1048576;
  std::uint32_t columns = 16384;
};

struct Area {
  std::uint32_t first_row = 0;
  std::uint32_t last_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_column = 0;

  std::uint64_t rows() const { return std::uint64_t{last_row} - first_row + 1; }
  std::uint64_t columns() const { return std::uint64_t{last_column} - first_column + 1; }
  std::uint64_t cells() const { return rows() * columns(); }
  bool single_cell() const { return first_row == last_row && first_column == last_column; }
  bool operator==(const Area&) const = default;
};

// Writes the letters of a 0-based column ("A", "Z", "AA", "XFD") at `out`;
// returns the end. `out` needs room for 3 letters.
char* WriteColumnLetters(char* out, std::uint32_t column);
std::string ColumnLetters(std::uint32_t column);

// "A1", "$B$7", "A1:C3", "A:A", "2:5" within `grid`; letters in any case.
std::optional<Area> ParseArea(std::string_view text, const GridSize& grid);

// "$A$1" or "$A$1:$C$3", as the object model's Address reports it.
std::string FormatAbsolute(const Area& area);
// "A1" or "A1:C3", as a sheet's dimension records it.
std::string FormatRelative(const Area& area);

struct QualifiedArea {
  std::string sheet;  // empty when the reference names no sheet
  Area area;
};

// "Sheet1!$A$1", "'It''s here'!A1:B2" or a plain area.
std::optional<QualifiedArea> ParseQualifiedArea(std::string_view text, const GridSize& grid);

// A sheet name as a reference writes it: quoted when it holds anything but
// letters, digits, "_" and "." or could read as a cell reference.
std::string QuoteSheetName(std::string_view name);

}  // namespace velexcel
