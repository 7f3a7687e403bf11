// Cell addresses, version helpers and the worksheet path's texts.
#include <gtest/gtest.h>

#include "product/worksheet/cell_address.h"
#include "product/worksheet/messages.h"
#include "product/worksheet/version_helpers.h"

namespace {

using namespace velmora::worksheet;

// Columns count from 1 in base 26 without a zero digit, so 26 is Z and 27 carries to AA. ZZ is
// 26*26 + 26 = 702, which makes 703 the first three-letter column. XFD is 24*676 + 6*26 + 4 =
// 16384, the last column accepted here.
TEST(CellAddress, LettersFollowTheColumnRuleUpToXfd) {
  const std::pair<int, const char*> cases[] = {{1, "A7"},   {26, "Z7"},   {27, "AA7"},   {52, "AZ7"},
                                               {53, "BA7"}, {702, "ZZ7"}, {703, "AAA7"}, {16384, "XFD7"}};
  for (const auto& [column, address] : cases) EXPECT_EQ(CellAddress(column, 7), address) << column;
  EXPECT_EQ(CellAddress(3, 1048576), "C1048576");
  // A column on either side of 1 to 16384 gives an empty address; it is not clamped to A or XFD.
  EXPECT_EQ(CellAddress(0, 1), "");
  EXPECT_EQ(CellAddress(16385, 1), "");
}

TEST(VersionHelpers, MajorNumberFromTheVersionText) {
  // The number is rounded, not cut: 12.5 gives 12 and 13.5 gives 14, so a half goes to the even
  // neighbour. Letters around the number are tolerated, but a second point, as in 14.0.4760, makes
  // the whole text count as 0, the same result as for text without digits.
  const std::pair<const char*, int> cases[] = {{"12.0", 12},  {"11.0", 11}, {"14.0", 14},     {"16.0", 16},
                                               {"12.0a", 12}, {"v9", 9},    {"14.0.4760", 0}, {"", 0},
                                               {"abc", 0},    {"12.5", 12}, {"13.5", 14}};
  for (const auto& [text, number] : cases) EXPECT_EQ(MajorVersionFromText(text), number) << text;
}

TEST(VersionHelpers, ReleaseNames) {
  // Versions 8 to 12 have a release name; the other numbers tried here, zero and negative ones
  // included, come back as their own digits.
  const std::pair<int, const char*> cases[] = {{8, "97"},  {9, "2000"}, {10, "2002"}, {11, "2003"}, {12, "2007"},
                                               {13, "13"}, {14, "14"},  {0, "0"},     {-1, "-1"}};
  for (const auto& [number, name] : cases) EXPECT_EQ(VersionString(number), name) << number;
}

TEST(WorksheetTexts, ProgressAndRefusalReadAsGiven) {
  EXPECT_EQ(ProgressStatus(54, 54), "Retrieving Transaction Detail Record 54 of 54");
  // The count equals the limit here, so the function formats whatever it is given and leaves the
  // decision to refuse to its caller. Version 12 selects the Save As advice.
  EXPECT_EQ(TooMuchDataMessage(1048576, 1048576, 12),
            "The data returned from Kelvane has 1,048,576 transaction detail lines.\r\n"
            "This is too much data for this Excel workbook, which can hold up to 1,048,576 transaction detail "
            "lines.\r\n\r\n"
            "Excel 2007 can hold up to 1 million rows of data, but only when the workbook is first saved in Excel's "
            "new file format.\r\n\r\n"
            "To change the workbook format, first use Save As to save this workbook in the 'Excel Macro-Enabled "
            "Workbook (*.xlsm)' format, \r\n"
            "then close and reopen it and try again.\r\n\r\n"
            "Data sync with Kelvane will not continue.");
  EXPECT_EQ(TooMuchDataMessage(70000, 65536, 11),
            "The data returned from Kelvane has 70,000 transaction detail lines.\r\n"
            "This is too much data for this Excel workbook, which can hold up to 65,536 transaction detail "
            "lines.\r\n\r\n"
            "Note that Excel 2007 and higher versions can hold more data (up to 1 million rows.)\r\n\r\n"
            "Data sync with Kelvane will not continue.");
  EXPECT_NE(TooMuchDataMessage(5, 4, 16).find("Excel 16 can hold"), std::string::npos);
}

}  // namespace
