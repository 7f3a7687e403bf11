// Package details a save must get right: names local to a sheet by its
// position, workbooks that lack styles and shared strings, and the workbook
// part's content type following the file name it is saved under.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/excel/automation/automation_ids.h"
#include "platform/excel/automation/excel.h"
#include "tests/excel/late_bound.h"
#include "tests/excel/packages.h"
#include "tests/excel/workbook_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace velcom;
using namespace excel_test;

Variant Text(std::string_view text) { return Variant::String(text); }

// The value always travels as text, and the engine decides its type: the date text put below reads
// back as a date. The range is looked up again for each put.
Outcome PutIn(IDispatch* sheet, std::string_view address, std::string_view value) {
  auto range = GetObject(sheet, u"Range", {Text(address)});
  return Put(range.get(), u"Value", Text(value));
}

// localSheetId counts positions in <sheets>, whatever the sheets' ids say.
TEST(ExcelNamesAndTypes, NamesLocalToASheetBelongToItsPosition) {
  testing_support::TempDir dir;
  const std::string path = dir / "Local.xlsx";
  // The same name is defined twice, once for the sheet at position 1 and once for the whole
  // workbook. Which one is found depends on where the search starts.
  const std::string names = R"(<definedNames><definedName name="Rate" localSheetId="1">Second!$B$2</definedName>)"
                            R"(<definedName name="Rate">First!$A$1</definedName></definedNames>)";
  // The ids 7 and 3 match neither position, so reading localSheetId as a sheet id would tie the
  // name to no sheet at all.
  const auto package = MinimalPackage({{"First", SheetPart(""), 7}, {"Second", SheetPart(""), 3}}, "", names);
  { std::ofstream(path, std::ios::binary) << velexcel::BuildPackage(package); }
  auto excel = velexcel::Excel::Open(path);
  auto address = [](const ComPtr<IDispatch>& range) { return Get(range.get(), u"Address").text(); };
  // On Second the local name wins over the global one.
  EXPECT_EQ(address(GetObject(excel.Worksheet("Second").get(), u"Range", {Text("Rate")})), "$B$2");
  // First has no Rate of its own, so the global name answers.
  EXPECT_EQ(address(GetObject(excel.Worksheet("First").get(), u"Range", {Text("Rate")})), "$A$1");
  auto app = excel.Application();
  EXPECT_EQ(address(GetObject(app.get(), u"Range", {Text("Rate")})), "$A$1") << "the active sheet is the first";
}

TEST(ExcelNamesAndTypes, AWorkbookWithoutStylesOrSharedStringsGainsBoth) {
  testing_support::TempDir dir;
  const std::string in = dir / "Bare.xlsx", out = dir / "Filled.xlsx";
  {
    // The text is stored inline in the cell, so the package needs no shared strings. The unnamed
    // stream closes at the end of the statement, and the file is complete before it is opened
    // again.
    std::ofstream(in, std::ios::binary) << velexcel::BuildPackage(
        MinimalPackage({{"Data", SheetPart(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>kept</t></is></c></row>)")}}));
  }
  {
    auto excel = velexcel::Excel::Open(in);
    auto sheet = excel.Worksheet("Data");
    // A date is a number with a date format, so storing this one calls for a styles part that the
    // package does not have yet.
    ASSERT_TRUE(PutIn(sheet.get(), "A2", "7/4/2026").ok());
    ASSERT_TRUE(PutIn(sheet.get(), "A3", "new text").ok());
    // Saving under another name leaves the input alone. The workbook is released at the end of the
    // block, before the result is read.
    excel.Save(out);
  }
  const auto book = ReadWorkbook(out);
  EXPECT_EQ(CellOf(book, "Data", "A1")[0], "kept");
  EXPECT_EQ(CellOf(book, "Data", "A2")[0], "2026-07-04T00:00:00");
  EXPECT_EQ(CellOf(book, "Data", "A3")[0], "new text");
  const std::string types = book["parts"]["[Content_Types].xml"];
  const std::string rels = book["parts"]["xl/_rels/workbook.xml.rels"];
  // A new part has to appear in three places: as an entry in the archive, in the content types,
  // and in the workbook's relationships. With one of them missing, a reader would not find the
  // part or not know its type.
  for (const char* part : {"sharedStrings.xml", "styles.xml"}) {
    EXPECT_TRUE(book["entries"].contains(std::string("xl/") + part)) << part;
    // Content types name a part by its full path with a leading slash, while the relationships are
    // searched for the file name alone.
    EXPECT_NE(types.find(std::string("/xl/") + part), std::string::npos) << part;
    EXPECT_NE(rels.find(part), std::string::npos) << part;
  }
}

TEST(ExcelNamesAndTypes, TheContentTypeFollowsTheFileNameAndMacrosLeaveAnXlsx) {
  testing_support::TempDir dir;
  const std::string macro = dir / "Macro.xlsm";
  std::ifstream script(std::string(VELMORA_SOURCE_DIR) + "/tests/excel/make_macro_workbook.py");
  // The script's source is run with the target path as its argument and writes the macro workbook
  // there.
  RunPython(std::string(std::istreambuf_iterator<char>(script), {}), {macro});
  auto excel = velexcel::Excel::Open(macro);
  // Both files come from the same open workbook, and the one without macros is saved first.
  // Leaving the macros out must therefore not remove them from memory, or the second save would
  // lack them.
  excel.Save(dir / "Plain.xlsx");
  excel.Save(dir / "Again.xlsm");

  const auto plain = ReadWorkbook(dir / "Plain.xlsx");
  EXPECT_FALSE(plain["entries"].contains("xl/vbaProject.bin"));
  const std::string plain_types = plain["parts"]["[Content_Types].xml"];
  EXPECT_EQ(plain_types.find("macroEnabled"), std::string::npos);
  EXPECT_NE(plain_types.find("spreadsheetml.sheet.main+xml"), std::string::npos);
  // The conversion to std::string is needed because find on a JSON value looks for a key and not
  // for text.
  EXPECT_EQ(plain["parts"]["xl/_rels/workbook.xml.rels"].get<std::string>().find("vbaProject"), std::string::npos);

  const auto again = ReadWorkbook(dir / "Again.xlsm");
  EXPECT_TRUE(again["entries"].contains("xl/vbaProject.bin"));
  // Python reads the part from the source workbook, and end="" keeps print from adding a line
  // break that would spoil the exact comparison.
  EXPECT_EQ(again["parts"]["[Content_Types].xml"], RunPython(R"(
import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).read("[Content_Types].xml").decode(), end="")
)",
                                                             {macro}))
      << "nothing to change: the types part is copied as it was";
}

}  // namespace
