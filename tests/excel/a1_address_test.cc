// A1 references: the letters rule up to XFD, areas, whole rows and columns,
// grid limits and sheet-qualified references.
#include "platform/excel/cells/a1_address.h"

#include <gtest/gtest.h>

namespace {

using velexcel::Area;
using velexcel::GridSize;

TEST(ExcelColumnLetters, FollowTheLettersRuleToTheLastColumn) {
  // The letters have no zero, so a new length starts at 26 (AA) and at 26 + 26 * 26 = 702 (AAA).
  // XFD is 24 * 676 + 6 * 26 + 4 = 16384 counted from one, which is index 16383.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"},
  };
  for (const auto& [column, letters] : cases) {
    EXPECT_EQ(velexcel::ColumnLetters(column), letters) << column;
    // A row number is added because letters alone are not a reference. Parsing them back checks
    // the opposite direction of the same rule.
    const auto area = velexcel::ParseArea(std::string(letters) + "1", GridSize{});
    ASSERT_TRUE(area) << letters;
    EXPECT_EQ(area->first_column, column) << letters;
  }
}

TEST(ExcelParseArea, ReadsCellsAreasRowsAndColumnsWithinTheGrid) {
  const GridSize grid;
  struct Case {
    const char* text;
    std::optional<Area> area;
  };
  // An Area lists first row, last row, first column and last column, all from zero, so B7 is {6,
  // 6, 1, 1}. Whole columns and rows are filled out to the edges of the grid.
  const Case cases[] = {
      {"A1", Area{0, 0, 0, 0}},
      {"$B$7", Area{6, 6, 1, 1}},
      {"b7", Area{6, 6, 1, 1}},
      {"C3:A1", Area{0, 2, 0, 2}},  // corners in any order
      {"XFD1048576", Area{1048575, 1048575, 16383, 16383}},
      {"A:C", Area{0, 1048575, 0, 2}},
      {"$2:$5", Area{1, 4, 0, 16383}},
      {"XFE1", std::nullopt},      // past the last column
      {"A1048577", std::nullopt},  // past the last row
      {"A0", std::nullopt},
      {"A", std::nullopt},  // a column alone needs "A:A"
      {"1", std::nullopt},
      {"A1:B", std::nullopt},  // a cell and a column do not make an area
      {"AAAA1", std::nullopt},
      {"A1B", std::nullopt},
      {"", std::nullopt},
      {"$$1", std::nullopt},
      {"KVLegalCompanyName", std::nullopt},
  };
  for (const Case& c : cases) {
    // Both sides are optionals: a refused text equals only nullopt, and a parsed one must match in
    // all four bounds.
    EXPECT_EQ(velexcel::ParseArea(c.text, grid), c.area) << c.text;
  }
}

TEST(ExcelParseArea, AnOldFormatGridEndsAtRow65536) {
  // 256 columns end at IV, since 9 * 26 + 22 = 256, so IW is the first one outside.
  const GridSize old{65536, 256};
  EXPECT_TRUE(velexcel::ParseArea("IV65536", old));
  EXPECT_FALSE(velexcel::ParseArea("A65537", old));
  EXPECT_FALSE(velexcel::ParseArea("IW1", old));
  // A whole column takes its last row from the grid passed in, not from the default one.
  EXPECT_EQ(velexcel::ParseArea("A:A", old)->last_row, 65535u);
}

TEST(ExcelQualifiedArea, SheetNamesMayBeQuotedWithDoubledApostrophes) {
  const auto plain = velexcel::ParseQualifiedArea("Company!$B$1", GridSize{});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->sheet, "Company");
  EXPECT_EQ(plain->area, (Area{0, 0, 1, 1}));
  const auto quoted = velexcel::ParseQualifiedArea("'It''s here'!A1:B2", GridSize{});
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->sheet, "It's here");
  EXPECT_EQ(quoted->area, (Area{0, 1, 0, 1}));
  // A reference without a sheet parses and leaves the name empty. An exclamation mark with nothing
  // before it is refused, so an empty name does not come from there.
  EXPECT_EQ(velexcel::ParseQualifiedArea("B2", GridSize{})->sheet, "");
  EXPECT_FALSE(velexcel::ParseQualifiedArea("'unclosed!A1", GridSize{}));
  EXPECT_FALSE(velexcel::ParseQualifiedArea("!A1", GridSize{}));
  EXPECT_FALSE(velexcel::ParseQualifiedArea("Sheet1!#REF!", GridSize{}));
}

TEST(ExcelQualifiedArea, QuotingAndFormattingRoundTrip) {
  EXPECT_EQ(velexcel::QuoteSheetName("Data"), "Data");
  EXPECT_EQ(velexcel::QuoteSheetName("My Data"), "'My Data'");
  EXPECT_EQ(velexcel::QuoteSheetName("AB12"), "'AB12'");  // would read as a cell
  EXPECT_EQ(velexcel::QuoteSheetName("Bob's"), "'Bob''s'");
  EXPECT_EQ(velexcel::FormatAbsolute(Area{0, 9, 0, 2}), "$A$1:$C$10");
  // Row and column are zero-based here: row 4 prints as 5, and column 27 is the second after Z,
  // AB.
  EXPECT_EQ(velexcel::FormatRelative(Area{4, 4, 27, 27}), "AB5");
}

}  // namespace
