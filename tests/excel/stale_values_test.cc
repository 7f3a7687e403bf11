// A saved workbook carries no cached value that its changes may have made
// wrong: formulas that read a changed cell (directly, through a defined name
// or through another such formula) lose theirs; the others keep them, and a
// sheet without any such formula is copied as it was. Read back by openpyxl.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/excel/automation/excel.h"
#include "tests/excel/late_bound.h"
#include "tests/excel/packages.h"
#include "tests/excel/workbook_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace velcom;
using namespace excel_test;

struct FormulaCase {
  const char* cell;  // on the Calc sheet
  const char* formula;
  bool stale;  // after Input!A1 changed
};

const FormulaCase kCases[] = {
    {"A1", "Input!A1*2", true},
    {"A2", "Input!B1", false},  // a cell next to the changed one
    {"A3", "SUM(Input!$A:$A)", true},
    {"A4", "Rate", true},  // a name of the changed cell
    {"A5", "Unrelated", false},
    {"A6", "Doubled", true},  // a name whose formula reads the changed cell
    {"A7", "A1+1", true},     // reads a stale formula
    {"A8", "A9+1", true},     // ... one below it
    {"A9", "Input!A1", true},
    {"A10", "INDIRECT(\"Input!B1\")", true},  // could read anything
    {"A11", "'Input'!B1:B2", false},
    {"A12", "SUM(Input:Other!A1)", true},  // the sheets from Input to Other
    {"A13", "NoSuchName", false},
    {"A14", "2+2", false},
};

TEST(ExcelStaleValues, FormulasThatMayReadAChangedCellLoseTheirCachedValue) {
  testing_support::TempDir dir;
  const std::string original = dir / "Book.xlsx", out = dir / "Saved.xlsx";
  std::string calc;
  for (const FormulaCase& c : kCases) {
    calc += std::string("<row r=\"") + (c.cell + 1) + "\"><c r=\"" + c.cell + "\"><f>" + c.formula +
            "</f><v>7</v></c></row>";
  }
  const std::string names = R"(<definedNames><definedName name="Rate">Input!$A$1</definedName>)"
                            R"(<definedName name="Unrelated">Input!$B$9</definedName>)"
                            R"(<definedName name="Doubled">Input!$A$1*2</definedName></definedNames>)";
  const auto package =
      MinimalPackage({{"Input", SheetPart(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>3</v></c></row>)")},
                      {"Calc", SheetPart(calc)},
                      {"Other", SheetPart(R"(<row r="1"><c r="A1"><f>1+1</f><v>2</v></c></row>)")}},
                     "", names);
  std::ofstream(original, std::ios::binary) << velexcel::BuildPackage(package);
  {
    auto excel = velexcel::Excel::Open(original);
    auto cell = GetObject(excel.Worksheet("Input").get(), u"Range", {Variant::String("A1")});
    ASSERT_TRUE(Put(cell.get(), u"Value", Variant::String("10")).ok());
    excel.Save(out);
  }
  const auto before = ReadWorkbook(original);
  const auto after = ReadWorkbook(out);
  for (const FormulaCase& c : kCases) {
    EXPECT_EQ(CellOf(after, "Calc", c.cell)[0], std::string("=") + c.formula) << c.cell;
    const auto& cached = CellOf(after, "Calc", c.cell)[3];
    if (c.stale)
      EXPECT_TRUE(cached.is_null()) << c.cell << " =" << c.formula << " keeps " << cached;
    else
      EXPECT_EQ(cached, 7) << c.cell << " =" << c.formula;
  }
  EXPECT_EQ(after["entries"]["xl/worksheets/sheet3.xml"], before["entries"]["xl/worksheets/sheet3.xml"])
      << "a sheet without stale formulas is copied as it was";
  EXPECT_NE(after["parts"]["xl/workbook.xml"].get<std::string>().find(R"(fullCalcOnLoad="1")"), std::string::npos);
}

}  // namespace
