// Real workbook files in and out: the sample template filled the way the
// component fills it, a macro workbook with a chart and a calculation chain,
// a new workbook, and a sheet large enough to be compressed in pieces; every
// saved file read back by Python's zipfile and openpyxl.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/excel/automation/automation_ids.h"
#include "platform/excel/automation/excel.h"
#include "tests/excel/late_bound.h"
#include "tests/excel/workbook_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace velcom;
using namespace excel_test;
using nlohmann::json;

// The two literals join at compile time, so VELMORA_SOURCE_DIR must itself be a string literal.
const std::string kTemplate = VELMORA_SOURCE_DIR "/tests/data/report-template.xlsx";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not a failure.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Variant Text(std::string_view text) { return Variant::String(text); }

// Puts text even for numbers and dates, so the typed values checked after saving come from the
// engine's own reading of that text. A failed ASSERT returns from this helper only; the calling
// test goes on.
void SetCell(IDispatch* sheet, const std::string& address, std::string_view value) {
  auto range = GetObject(sheet, u"Range", {Text(address)});
  Variant put = Text(value);
  ASSERT_TRUE(InvokeId(range.get(), velexcel::dispid::kValue, DISPATCH_PROPERTYPUT, {}, &put).ok()) << address;
}

// Finds the cell by its defined name through the application, and puts by member name where
// SetCell puts by dispatch id.
void SetNamed(IDispatch* app, std::string_view name, std::string_view value) {
  auto range = GetObject(app, u"Range", {Text(name)});
  ASSERT_TRUE(Put(range.get(), u"Value", Text(value)).ok()) << name;
}

// The contains check must come first: operator[] on a const json has undefined behaviour for an
// absent key. The part must exist in `before`, which is not checked.
void ExpectSameEntry(const json& before, const json& after, const std::string& part) {
  ASSERT_TRUE(after["entries"].contains(part)) << part;
  EXPECT_EQ(after["entries"][part], before["entries"][part]) << part << " should be copied as it was";
}

TEST(ExcelWorkbookFile, FillingTheSampleTemplateKeepsWhatTheFillDidNotTouch) {
  testing_support::TempDir dir;
  const std::string template_bytes = FileBytes(kTemplate);
  const std::string out = dir / "Report.xlsx";
  {
    // The inner scope releases the engine and its objects before the saved file is read back.
    auto excel = velexcel::Excel::Open(kTemplate);
    auto data = excel.Worksheet("Data");
    auto app = excel.Application();
    // Clears the template's own rows first; any that survived would raise the cell count checked
    // below above 12.
    ASSERT_TRUE(InvokeId(GetObject(data.get(), u"Cells").get(), velexcel::dispid::kDelete, DISPATCH_METHOD, {}).ok());
    // Each column tries one conversion: plain text, numbers with a thousands separator or a sign,
    // dates in two notations, and a formula or a boolean.
    const char* rows[][4] = {{"Employee", "Amount", "Paid", "Code"},
                             {"Ada Lovelace", "1,234.50", "1/15/2026", "=\"00123\""},
                             {"Ben Ong", "-20", "2026-02-01 13:30", "TRUE"}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Columns count from 0 and addresses count rows from 1, so r = 1, c = 2 fills C2 with
        // "1/15/2026".
        SetCell(data.get(), velexcel::ColumnLetters(c) + std::to_string(r + 1), rows[r][c]);
      }
    }
    SetNamed(app.get(), "KVLegalCompanyName", "Demo Payroll Ltd");
    SetNamed(app.get(), "KVMajorVersion", "19");
    excel.Save(out);
  }
  EXPECT_EQ(FileBytes(kTemplate), template_bytes) << "the template itself is left alone";

  const json before = ReadWorkbook(kTemplate);
  const json after = ReadWorkbook(out);
  ASSERT_TRUE(after["bad_entry"].is_null());
  for (const char* part :
       {"_rels/.rels", "docProps/app.xml", "docProps/core.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"}) {
    ExpectSameEntry(before, after, part);
  }
  EXPECT_EQ(after["order"], before["order"]) << "parts keep their places in the package";

  // The data sheet: typed values, a date format on the date, the literal's text cached.
  EXPECT_EQ(after["sheets"]["Data"]["dimension"], "A1:D3");
  EXPECT_EQ(CellOf(after, "Data", "A1")[0], "Employee");
  EXPECT_EQ(CellOf(after, "Data", "B2")[0], 1234.5);
  EXPECT_EQ(CellOf(after, "Data", "B3")[0], -20);
  // The month comes first in the slashed date: 1/15/2026 is 15 January. C3 below has a time too,
  // and keeps it.
  EXPECT_EQ(CellOf(after, "Data", "C2")[0], "2026-01-15T00:00:00");
  EXPECT_EQ(CellOf(after, "Data", "C2")[2], "mm-dd-yy");  // built-in format 14 as openpyxl names it
  EXPECT_EQ(CellOf(after, "Data", "C3")[0], "2026-02-01T13:30:00");
  EXPECT_EQ(CellOf(after, "Data", "D2")[0], "=\"00123\"");
  // For a formula cell, index 0 is the formula and index 3 the result saved beside it. The result
  // stays text, so the leading zeros survive.
  EXPECT_EQ(CellOf(after, "Data", "D2")[3], "00123");
  EXPECT_EQ(CellOf(after, "Data", "D3")[0], true);
  // Three rows of four cells make 12.
  EXPECT_EQ(after["sheets"]["Data"]["count"], 12) << "the stale rows are gone";
  // The report's formulas read the filled cells; their cached values are stale now.
  std::string workbook = after["parts"]["xl/workbook.xml"];
  const std::string flag = R"( fullCalcOnLoad="1")";
  // Must stop the test here: erase with npos as its position would throw. With the flag cut out,
  // the rest can be compared whole.
  ASSERT_NE(workbook.find(flag), std::string::npos);
  workbook.erase(workbook.find(flag), flag.size());
  EXPECT_EQ(workbook, before["parts"]["xl/workbook.xml"]) << "nothing else of the workbook part changes";

  // The company sheet: named cells filled, labels still the file's own shared strings.
  EXPECT_EQ(CellOf(after, "Company", "B1")[0], "Demo Payroll Ltd");
  EXPECT_EQ(CellOf(after, "Company", "B10")[0], 19);
  EXPECT_EQ(CellOf(after, "Company", "A1")[0], "LegalCompanyName");
  const std::string company = after["parts"]["xl/worksheets/sheet3.xml"];
  // With t="s" the 7 is an index into the shared strings, not a value. The label is right only
  // while entry 7 keeps its place, which is why new strings may only be appended.
  EXPECT_NE(company.find(R"(<c r="A1" s="2" t="s"><v>7</v></c>)"), std::string::npos) << company.substr(0, 2000);
  const std::string original_company = before["parts"]["xl/worksheets/sheet3.xml"];
  // From the end of the cell data onward the sheet must match the original exactly; only what
  // comes before it may differ here.
  EXPECT_EQ(company.substr(company.find("</sheetData>")),
            original_company.substr(original_company.find("</sheetData>")));
  // The shared strings: the file's entries as they were, ours after them.
  const std::string strings = after["parts"]["xl/sharedStrings.xml"];
  const std::string original_strings = before["parts"]["xl/sharedStrings.xml"];
  // Drops what precedes the first entry and the closing tag, leaving the run of original entries.
  // Finding that run unbroken proves their order, while the opening tag may change and new entries
  // may follow.
  const auto body = original_strings.substr(original_strings.find("<si>"));
  EXPECT_NE(strings.find(body.substr(0, body.rfind("</sst>"))), std::string::npos);
  // The report sheet's formulas and every defined name are still there. The
  // formulas read filled cells: their cached values are gone, so that an
  // application that does not recalculate on opening computes them all the same.
  EXPECT_EQ(CellOf(after, "Report", "B2")[0], "=KVLegalCompanyName");
  for (const char* cell : {"B2", "B3", "B4"}) EXPECT_TRUE(CellOf(after, "Report", cell)[3].is_null()) << cell;
  EXPECT_EQ(CellOf(after, "Report", "A1")[0], "Payroll report");
  const std::string report = after["parts"]["xl/worksheets/sheet1.xml"];
  const std::string original_report = before["parts"]["xl/worksheets/sheet1.xml"];
  EXPECT_EQ(report.substr(report.find("</sheetData>")), original_report.substr(original_report.find("</sheetData>")));
  // Together with the check of the tail above, this leaves the cell data as the only place where
  // the report sheet may differ.
  EXPECT_EQ(report.substr(0, report.find("<sheetData>")),
            original_report.substr(0, original_report.find("<sheetData>")));
  EXPECT_EQ(after["names"].size(), 25u);
}

// Covers what the template test does not: parts that are carried along without being understood
// cell by cell, a part that has to go, and a part that has to be added.
TEST(ExcelWorkbookFile, MacroWorkbookKeepsItsChartAndMacrosAndDropsTheCalculationChain) {
  testing_support::TempDir dir;
  const std::string original = dir / "Macro.xlsm";
  const std::string out = dir / "Filled.xlsm";
  // RunPython takes the text of a script, not its path. The script receives the path of the
  // workbook to make as its argument.
  RunPython(FileBytes(std::string(VELMORA_SOURCE_DIR) + "/tests/excel/make_macro_workbook.py"), {original});
  {
    auto excel = velexcel::Excel::Open(original);
    auto data = excel.Worksheet("Data");
    ASSERT_TRUE(InvokeId(GetObject(data.get(), u"Cells").get(), velexcel::dispid::kDelete, DISPATCH_METHOD, {}).ok());
    SetCell(data.get(), "A1", "Employee");
    SetCell(data.get(), "B1", "Amount");
    SetCell(data.get(), "A2", "Zoe");
    SetCell(data.get(), "B2", "300");
    // The range reaches past the filled rows: B3 and B4 stay empty after the clearing, so only the
    // 300 in B2 counts.
    SetCell(data.get(), "B5", "=SUM(B2:B4)");
    excel.Save(out);
  }
  const json before = ReadWorkbook(original);
  const json after = ReadWorkbook(out);
  ASSERT_TRUE(after["bad_entry"].is_null());
  for (const char* part :
       {"xl/vbaProject.bin", "xl/charts/chart1.xml", "xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels",
        "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels", "xl/theme/theme1.xml", "xl/styles.xml"}) {
    ExpectSameEntry(before, after, part);
  }
  // A calculation chain lists the cells that hold formulas, and the fill has changed those.
  // Dropping the part also means dropping its content type and its relationship, or the package
  // would point to a part that is not there.
  EXPECT_FALSE(after["entries"].contains("xl/calcChain.xml"));
  const std::string types = after["parts"]["[Content_Types].xml"];
  const std::string rels = after["parts"]["xl/_rels/workbook.xml.rels"];
  EXPECT_EQ(types.find("calcChain"), std::string::npos);
  EXPECT_EQ(rels.find("calcChain"), std::string::npos);
  EXPECT_NE(rels.find("vbaProject"), std::string::npos);
  EXPECT_NE(types.find("macroEnabled"), std::string::npos);
  // The file had no shared strings: they come as a new part, indexed in both places.
  EXPECT_TRUE(after["entries"].contains("xl/sharedStrings.xml"));
  EXPECT_NE(types.find("/xl/sharedStrings.xml"), std::string::npos);
  EXPECT_NE(rels.find("sharedStrings.xml"), std::string::npos);
  // The conversion to a string matters: find on the json value itself would look for a key, not
  // for text.
  EXPECT_NE(after["parts"]["xl/workbook.xml"].get<std::string>().find(R"(fullCalcOnLoad="1")"), std::string::npos)
      << "a formula was put";
  EXPECT_EQ(CellOf(after, "Summary", "B1")[0], "=SUM(Data!B2:B4)");
  EXPECT_EQ(CellOf(after, "Data", "A2")[0], "Zoe");
  EXPECT_EQ(CellOf(after, "Data", "B2")[0], 300);
  EXPECT_EQ(CellOf(after, "Data", "B5")[0], "=SUM(B2:B4)");
  EXPECT_EQ(after["names"][0]["name"], "Amounts");
}

TEST(ExcelWorkbookFile, NewWorkbookHasItsSheetsNamesAndValues) {
  testing_support::TempDir dir;
  const std::string out = dir / "New.xlsx";
  {
    const std::string sheets[] = {"Data", "Company"};
    auto excel = velexcel::Excel::NewWorkbook(sheets);
    excel.AddDefinedName("KVLegalCompanyName", "Company!$B$1");
    // The third argument makes the name local to the sheet at that index, here Data; without it
    // the name belongs to the whole workbook. The leading equals sign is accepted and is absent
    // from the saved text.
    excel.AddDefinedName("Local", "=Data!$A$1:$A$3", 0);
    // Refused because A1 already reads as a cell address. The next one is refused because the
    // sheet already has a name Local.
    EXPECT_THROW(excel.AddDefinedName("A1", "Data!$A$1"), std::invalid_argument);
    EXPECT_THROW(excel.AddDefinedName("Local", "Data!$A$2", 0), std::invalid_argument);
    SetNamed(excel.Application().get(), "KVLegalCompanyName", "Blank & Co <Ltd>");
    SetCell(excel.Worksheet("Data").get(), "A1", "  padded  ");
    // The comma after \x07 ends the hex escape; a hex digit in its place would become part of the
    // character.
    SetCell(excel.Worksheet("Data").get(), "A2", std::string("tab\there, bell\x07, _x0041_"));
    excel.Save(out);
  }
  const json book = ReadWorkbook(out);
  ASSERT_TRUE(book["bad_entry"].is_null());
  EXPECT_EQ(book["sheet_order"], json({"Data", "Company"}));
  EXPECT_EQ(CellOf(book, "Company", "B1")[0], "Blank & Co <Ltd>");
  EXPECT_EQ(CellOf(book, "Data", "A1")[0], "  padded  ");
  // Characters markup cannot carry go as _xHHHH_, and a literal "_x0041_" is escaped itself.
  EXPECT_NE(book["parts"]["xl/sharedStrings.xml"].get<std::string>().find("tab\there, bell_x0007_, _x005F_x0041_"),
            std::string::npos);
  // Each flag collects over the whole list, so the order of the names does not matter.
  bool global = false, local = false;
  for (const auto& name : book["names"]) {
    global |= name["name"] == "KVLegalCompanyName" && name["text"] == "Company!$B$1" && name["local"].is_null();
    local |= name["name"] == "Local" && name["text"] == "Data!$A$1:$A$3" && name["local"] == 0;
  }
  EXPECT_TRUE(global && local) << book["names"].dump();
  // Opened again, the engine reads what it wrote.
  auto again = velexcel::Excel::Open(out);
  // A1:A3 comes back counted from 0, its last row as 2. The refused second definition, $A$2, has
  // therefore not replaced the first.
  EXPECT_EQ(again.workbook().ResolveName("Local", 0)->second, (velexcel::Area{0, 2, 0, 0}));
  EXPECT_EQ(Get(GetObject(again.Worksheet("Data").get(), u"Range", {Text("A2")}).get(), u"Value").text(),
            "tab\there, bell\x07, _x0041_");
}

TEST(ExcelWorkbookFile, ALargeSheetIsCompressedInPiecesAndReadsBackWhole) {
  testing_support::TempDir dir;
  const std::string out = dir / "Large.xlsx";
  constexpr int kRows = 60000;
  {
    const std::string sheets[] = {"Data"};
    auto excel = velexcel::Excel::NewWorkbook(sheets);
    // Cells go straight into the sheet model, without a dispatch call for each.
    velexcel::Sheet& sheet = excel.workbook().sheet(0);
    auto& strings = excel.workbook().strings();
    for (std::uint32_t r = 0; r < kRows; ++r) {
      // A text cell holds the id of an interned string. Repeats share an id, so 60000 row labels
      // plus "odd" and "even" make 60002 strings.
      sheet.Put(r, velexcel::Cell::Text(0, strings.Intern("row " + std::to_string(r)), 0));
      sheet.Put(r, velexcel::Cell::Number(1, r * 0.25, 0));
      sheet.Put(r, velexcel::Cell::Text(2, strings.Intern(r % 2 ? "odd" : "even"), 0));
      // Converted before the minus sign, because negating an unsigned r would wrap: 1 would become
      // 4294967295.
      sheet.Put(r, velexcel::Cell::Number(3, -static_cast<double>(r), 0));
      sheet.Put(r, velexcel::Cell::Bool(4, r % 3 == 0, 0));
    }
    excel.Save(out);
  }
  // Streamed, not through openpyxl: it would take long over 300,000 cells.
  const std::string check = R"(
import sys, zipfile, xml.etree.ElementTree as ET
ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    strings = [si.findtext(ns + "t") for si in ET.fromstring(z.read("xl/sharedStrings.xml"))]
    rows = cells = 0
    last = None
    with z.open("xl/worksheets/sheet1.xml") as part:
        for event, element in ET.iterparse(part):
            if element.tag == ns + "c":
                cells += 1
            elif element.tag == ns + "row":
                rows += 1
                if element.get("r") == sys.argv[2]:
                    c = list(element)
                    last = [strings[int(c[0].findtext(ns + "v"))], float(c[1].findtext(ns + "v")),
                            strings[int(c[2].findtext(ns + "v"))], c[4].findtext(ns + "v")]
                element.clear()
    print(rows, cells, len(strings), z.getinfo("xl/worksheets/sheet1.xml").file_size > 8 << 20, last)
)";
  // Row numbers in the file start at 1, so row 60000 is r = 59999: 59999 * 0.25 = 14999.75, the
  // row is odd, and 59999 % 3 is 2, hence '0'. True means the sheet exceeds 8 MiB uncompressed.
  EXPECT_EQ(RunPython(check, {out, std::to_string(kRows)}),
            "60000 300000 60002 True ['row 59999', 14999.75, 'odd', '0']\n");
  // And the engine reads it back, the part inflating beside the parse.
  auto again = velexcel::Excel::Open(out);
  const velexcel::Sheet& sheet = again.workbook().sheet(0);
  EXPECT_EQ(sheet.cell_count(), 300000u);
  EXPECT_EQ(again.workbook().strings().Get(sheet.Find(kRows - 1, 0)->text_id()), "row 59999");
  // Checks the fourth column, which the script leaves out of its last row: -59999.
  EXPECT_EQ(sheet.Find(kRows - 1, 3)->number(), -(kRows - 1));
}

}  // namespace
