// The object model through IDispatch, as the component calls it: names and
// DISPIDs, interfaces, the SetCell path, named ranges, row counts, Delete,
// typed Value puts, the application's status bar, cursor and screen
// updating (with their log), lifetimes and the creator-thread rule.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/excel/automation/automation_ids.h"
#include "platform/excel/automation/excel.h"
#include "tests/excel/late_bound.h"
#include "tests/excel/workbook_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace velcom;
using namespace excel_test;
namespace dispid = velexcel::dispid;

// The scode of calls that fail on an address, a name or a value. Invoke itself then returns
// DISP_E_EXCEPTION, so tests look at both.
constexpr HRESULT kObjectError = Hr(0x800A03EC);

// The order of the sheets matters: Data is at position 0 for the host and item 1 for Sheets, and
// Company follows. Both names point into Company, which lets the tests ask for them from the wrong
// sheet.
velexcel::Excel NewReport() {
  const std::string sheets[] = {"Data", "Company"};
  auto excel = velexcel::Excel::NewWorkbook(sheets);
  excel.AddDefinedName("KVLegalCompanyName", "Company!$B$1");
  excel.AddDefinedName("KVLegalCity", "Company!$B$4");
  return excel;
}

Variant Text(std::string_view text) { return Variant::String(text); }

// Puts by DISPID and skips the name lookup. The value is held by this function's parameter, so it
// lives until Invoke returns.
Outcome PutValue(IDispatch* range, Variant value) {
  return InvokeId(range, dispid::kValue, DISPATCH_PROPERTYPUT, {}, &value);
}

// Fetches a new range for every read, so what comes back is the sheet's present content and not
// something a range object remembered.
Outcome ValueOf(IDispatch* sheet, std::string_view address) {
  auto range = GetObject(sheet, u"Range", {Text(address)});
  return InvokeId(range.get(), dispid::kValue, DISPATCH_PROPERTYGET, {});
}

TEST(ExcelObjectModel, MembersAnswerByNameInAnyCaseAndByTheirDispids) {
  auto excel = NewReport();
  auto app = excel.Application();
  auto sheet = excel.Worksheet("Data");
  EXPECT_EQ(IdOf(app.get(), u"statusbar"), dispid::kStatusBar);
  EXPECT_EQ(IdOf(app.get(), u"SCREENUPDATING"), dispid::kScreenUpdating);
  EXPECT_EQ(IdOf(sheet.get(), u"Rows"), dispid::kRows);
  EXPECT_EQ(IdOf(sheet.get(), u"NoSuchMember"), DISPID_UNKNOWN);
  // Rows gives a range object, so it answers for Value and Delete as well as Count.
  auto rows = GetObject(sheet.get(), u"Rows");
  EXPECT_EQ(IdOf(rows.get(), u"count"), dispid::kCount);
  EXPECT_EQ(IdOf(rows.get(), u"delete"), dispid::kDelete);
  EXPECT_EQ(IdOf(rows.get(), u"Value"), dispid::kValue);
}

TEST(ExcelObjectModel, ObjectsAnswerForTheirObjectModelInterfaces) {
  auto excel = NewReport();
  auto app = excel.Application();
  auto sheet = excel.Worksheet("Data");
  auto sheets = GetObject(app.get(), u"Sheets");
  auto range = GetObject(sheet.get(), u"Range", {Text("A1")});
  // The pointers are borrowed from the variables above, which keep the objects alive through the
  // loop.
  const std::pair<IDispatch*, IID> cases[] = {
      {app.get(), velexcel::IID_Application},
      {sheets.get(), velexcel::IID_Sheets},
      {sheet.get(), velexcel::IID_Worksheet},
      {range.get(), velexcel::IID_Range},
  };
  for (const auto& [object, iid] : cases) {
    ComPtr<IDispatch> as;
    EXPECT_EQ(object->QueryInterface(iid, as.OutVoid()), S_OK);
    // The object itself answers for its interface, so the pointer is the same as before and not
    // that of a second object.
    EXPECT_EQ(as.get(), object);
  }
  ComPtr<IDispatch> wrong;
  // A sheet must refuse the range's interface; otherwise the loop above could pass for an object
  // that says yes to everything.
  EXPECT_EQ(sheet->QueryInterface(velexcel::IID_Range, wrong.OutVoid()), E_NOINTERFACE);
}

// The component's SetCell: the sheet's name, its application's Sheets(name),
// Range(address), then Value (DISPID 6) put.
TEST(ExcelObjectModel, SetCellPathWritesIntoTheNamedSheet) {
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  const Outcome name = Get(sheet.get(), u"Name");
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(name.text(), "Data");
  auto app = GetObject(sheet.get(), u"Application");
  // The application reached through the sheet is the very object the host hands out, not a second
  // one with a state of its own.
  EXPECT_EQ(app.get(), excel.Application().get());
  auto sheets = GetObject(app.get(), u"Sheets");
  // The name goes on exactly as the sheet returned it. Both flags are set because a late-bound
  // client cannot tell a method call from a property with arguments.
  const Outcome found = InvokeId(sheets.get(), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {name.result});
  ASSERT_TRUE(found.ok());
  auto range = GetObject(found.object().get(), u"Range", {Text("B3")});
  ASSERT_TRUE(PutValue(range.get(), Text("12.50")).ok());
  const Outcome value = ValueOf(sheet.get(), "B3");
  // The text 12.50 looks like a number and is stored as one, so it reads back as the double 12.5
  // without its trailing zero.
  ASSERT_EQ(value.result.vt(), VT_R8);
  EXPECT_EQ(value.result.get()->dblVal, 12.5);
}

TEST(ExcelObjectModel, SheetsAreFoundByNameOrPositionAndMissingOnesFail) {
  auto excel = NewReport();
  auto sheets = GetObject(excel.Application().get(), u"Sheets");
  EXPECT_EQ(Get(sheets.get(), u"Count").result.get()->lVal, 2);
  // Names are matched without regard to case.
  auto by_name = InvokeId(sheets.get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {Text("COMPANY")});
  // Items count from one, so 2 is Company.
  auto by_index = InvokeId(sheets.get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {Variant::Int32(2)});
  ASSERT_TRUE(by_name.ok() && by_index.ok());
  // Both ways lead to the same object, so clients may compare sheets by pointer.
  EXPECT_EQ(by_name.object().get(), by_index.object().get());
  // An unknown name, and the two numbers just outside the range 1 to 2.
  for (Variant key : {Text("Nowhere"), Variant::Int32(3), Variant::Int32(0)}) {
    const Outcome missing = InvokeId(sheets.get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {key});
    // Invoke reports only that an exception was raised. The actual cause is in the scode.
    EXPECT_EQ(missing.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(missing.scode, DISP_E_BADINDEX);
  }
}

TEST(ExcelObjectModel, DefinedNamesResolveFromTheApplicationAndOnlyOnTheirOwnSheet) {
  auto excel = NewReport();
  // The last argument is the sheet's position from zero. Leaving it out makes the name global, so
  // both definitions of Total exist side by side.
  excel.AddDefinedName("Total", "Data!$C$9", 0);  // local to Data
  excel.AddDefinedName("Total", "Company!$A$1");  // the global one
  auto app = excel.Application();
  // The lookup ignores case and reaches Company, although Data is the first sheet.
  auto city = GetObject(app.get(), u"Range", {Text("kvlegalcity")});
  EXPECT_EQ(Get(city.get(), u"Address").text(), "$B$4");
  EXPECT_EQ(GetObject(city.get(), u"Worksheet").get(), excel.Worksheet("Company").get());

  auto data = excel.Worksheet("Data");
  // A sheet's Range reaches names of its own cells only.
  const Outcome elsewhere = Get(data.get(), u"Range", {Text("KVLegalCompanyName")});
  // The name exists and the application would resolve it, but its cell lies on Company, so Data
  // has to refuse it.
  EXPECT_EQ(elsewhere.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(elsewhere.scode, kObjectError);
  // On Data the local Total hides the global one; on Company only the global one applies.
  EXPECT_EQ(Get(GetObject(data.get(), u"Range", {Text("Total")}).get(), u"Address").text(), "$C$9");
  auto company = excel.Worksheet("Company");
  EXPECT_EQ(Get(GetObject(company.get(), u"Range", {Text("Total")}).get(), u"Address").text(), "$A$1");

  // A name nobody defined, a sheet that does not exist, an area without its second corner, and the
  // text of a broken reference.
  for (const char* missing : {"KVPayrollSub", "Nowhere!A1", "Company!A1:", "#REF!"}) {
    const Outcome unknown = Get(app.get(), u"Range", {Text(missing)});
    EXPECT_EQ(unknown.hr, DISP_E_EXCEPTION) << missing;
    EXPECT_EQ(unknown.scode, kObjectError) << missing;
    EXPECT_FALSE(unknown.description.empty());
  }
}

TEST(ExcelObjectModel, RowsCountIsTheGridsRowCountAndBoundsAddresses) {
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  // Gets a new Rows object each time, so the count after SetRowCount is not taken from an older
  // range.
  auto count = [&] {
    auto rows = GetObject(sheet.get(), u"Rows");
    return InvokeId(rows.get(), dispid::kCount, DISPATCH_PROPERTYGET, {}).result.get()->lVal;
  };
  // Every cell of the sheet is more than a Count can say.
  EXPECT_EQ(Get(GetObject(sheet.get(), u"Cells").get(), u"Count").scode, RuntimeErrorHr(6));
  // The default grid has 1048576 rows, and the last row number equals this count.
  EXPECT_EQ(count(), 1048576);
  // The smaller grid applies at once to the open workbook: A65536 is now the last valid row and
  // A65537 is refused.
  excel.SetRowCount(65536);
  EXPECT_EQ(count(), 65536);
  EXPECT_TRUE(Get(sheet.get(), u"Range", {Text("A65536")}).ok());
  EXPECT_EQ(Get(sheet.get(), u"Range", {Text("A65537")}).scode, kObjectError);
  // One below and one above the permitted row counts. This is the host's own C++ interface, so
  // errors arrive as exceptions and not as an HRESULT.
  EXPECT_THROW(excel.SetRowCount(0), std::invalid_argument);
  EXPECT_THROW(excel.SetRowCount(1048577), std::invalid_argument);
}

TEST(ExcelObjectModel, DeletingTheSheetsCellsClearsEveryCell) {
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  // Both far corners of the grid and a cell between them, so that clearing only a part would be
  // noticed.
  for (const char* address : {"A1", "C7", "XFD1048576"}) {
    ASSERT_TRUE(PutValue(GetObject(sheet.get(), u"Range", {Text(address)}).get(), Text("x")).ok());
  }
  auto cells = GetObject(sheet.get(), u"Cells");
  ASSERT_TRUE(InvokeId(cells.get(), dispid::kDelete, DISPATCH_METHOD, {}).ok());
  // The cells are gone from storage, not merely emptied: the count falls to zero.
  EXPECT_EQ(excel.workbook().sheet(0).cell_count(), 0u);
  EXPECT_EQ(ValueOf(sheet.get(), "C7").result.vt(), VT_EMPTY);
}

TEST(ExcelObjectModel, DeletingPartsOfASheetMovesTheRestUpOrLeft) {
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  // A1..C3 hold their own addresses.
  for (const char* address : {"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3"}) {
    // Every cell holds the address it started from, so its text tells later where it came from.
    PutValue(GetObject(sheet.get(), u"Range", {Text(address)}).get(), Text(address));
  }
  auto text_at = [&](const char* address) { return ValueOf(sheet.get(), address).text(); };
  // Only column B closes up: B2 moves to B1, B3 to B2, and B3 is left empty. Columns A and C stay
  // where they are.
  InvokeId(GetObject(sheet.get(), u"Range", {Text("B1")}).get(), dispid::kDelete, DISPATCH_METHOD,
           {Variant::Int32(velexcel::kShiftUp)});
  EXPECT_EQ(text_at("B1"), "B2");
  EXPECT_EQ(text_at("B2"), "B3");
  EXPECT_EQ(ValueOf(sheet.get(), "B3").result.vt(), VT_EMPTY);
  // A whole row needs no direction. The cells below move up, so row 1 now holds A2, B3 and C2.
  InvokeId(GetObject(sheet.get(), u"Rows", {Variant::Int32(1)}).get(), dispid::kDelete, DISPATCH_METHOD, {});
  EXPECT_EQ(text_at("A1"), "A2");
  EXPECT_EQ(text_at("A2"), "A3");
  // The columns to the right move left, so the row that held A2, B3, C2 begins with B3 and then
  // C2.
  InvokeId(GetObject(sheet.get(), u"Columns", {Text("A")}).get(), dispid::kDelete, DISPATCH_METHOD, {});
  EXPECT_EQ(text_at("A1"), "B3");
  EXPECT_EQ(text_at("B1"), "C2");
}

TEST(ExcelObjectModel, ValuePutsAreTypedAndReadBack) {
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  // The reference case keeps the address of this variable, so the string may be freed only after
  // the loop.
  BSTR by_reference = AllocFromUtf8("42");
  // Number serves for doubles, dates and booleans, text for strings. The empty and error cases use
  // neither and keep the defaults.
  struct Case {
    const char* name;
    Variant put;
    VARTYPE type;
    double number = 0;
    const char* text = "";
  };
  // Text is read as if typed into a cell: 1/2/2020 is month first, 2 January, day 43832. A formula
  // that is just a quoted string is stored as that string, which keeps the leading zeros of 00123.
  // A long comes back as a double, and a quarter of a day is 6:00.
  const Case cases[] = {
      {"number text", Text("1,234.5"), VT_R8, 1234.5},
      {"date text", Text("1/2/2020"), VT_DATE, 43832},
      {"boolean text", Text("true"), VT_BOOL, -1},
      {"plain text", Text("Net pay"), VT_BSTR, 0, "Net pay"},
      {"literal formula", Text("=\"00123\""), VT_BSTR, 0, "00123"},
      {"long", Variant::Int32(7), VT_R8, 7},
      {"date", Variant::Date(43832.25), VT_DATE, 43832.25},
      {"boolean", Variant::Bool(false), VT_BOOL, 0},
      {"empty", Variant(), VT_EMPTY},
      {"reference", Variant::ByRef(VT_BSTR, &by_reference), VT_R8, 42},
      {"error value", Variant::Error(Hr(0x800A07FA)), VT_ERROR},
  };
  int row = 0;
  for (const Case& c : cases) {
    // The row goes up by one per case and the column is always 4, so the values stand in D1
    // downwards.
    auto range = GetObject(sheet.get(), u"Cells", {Variant::Int32(++row), Variant::Int32(4)});
    ASSERT_TRUE(PutValue(range.get(), c.put).ok()) << c.name;
    const Outcome got = InvokeId(range.get(), dispid::kValue, DISPATCH_PROPERTYGET, {});
    // The type decides which member of the union holds the value, so a wrong type must end the
    // test before the switch reads one.
    ASSERT_EQ(got.result.vt(), c.type) << c.name;
    const VARIANT& v = *got.result.get();
    switch (c.type) {
      case VT_R8: EXPECT_EQ(v.dblVal, c.number) << c.name; break;
      case VT_DATE: EXPECT_EQ(v.date, c.number) << c.name; break;
      case VT_BOOL: EXPECT_EQ(v.boolVal, c.number) << c.name; break;
      case VT_BSTR: EXPECT_EQ(got.text(), c.text) << c.name; break;
      case VT_ERROR: EXPECT_EQ(v.scode, Hr(0x800A07FA)) << c.name; break;
      default: break;
    }
  }
  SysFreeString(by_reference);
  EXPECT_FALSE(excel.workbook().recalculation_requested()) << "a literal needs no recalculation";
  // A real formula has a result that depends on other cells, so from here on the workbook asks for
  // a recalculation.
  PutValue(GetObject(sheet.get(), u"Range", {Text("E1")}).get(), Text("=SUM(D1:D4)"));
  EXPECT_TRUE(excel.workbook().recalculation_requested());
  // Formula gives back the text that was put, where Value would give a result.
  EXPECT_EQ(Get(GetObject(sheet.get(), u"Range", {Text("E1")}).get(), u"Formula").text(), "=SUM(D1:D4)");
}

TEST(ExcelObjectModel, PutsACellWouldRefuseFail) {
  auto excel = NewReport();
  auto range = GetObject(excel.Worksheet("Data").get(), u"Range", {Text("A1")});
  // An equals sign alone, an unclosed parenthesis, a text one character too long, and a double
  // that is not a number.
  const Variant refused[] = {Text("="), Text("=SUM(A2"), Text(std::string(32768, 'x')), Variant::Double(std::nan(""))};
  for (const Variant& value : refused) {
    const Outcome put = PutValue(range.get(), value);
    EXPECT_EQ(put.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(put.scode, kObjectError);
  }
  // 32767 characters is the longest text a cell takes. The put also shows that the refusals before
  // it left the range usable.
  EXPECT_TRUE(PutValue(range.get(), Text(std::string(32767, 'x'))).ok());
}

// Text puts are stored on a thread of their own: whatever comes after them
// (a read, a refused put, the host's view of the workbook, a save) finds
// every one of them stored, in the order they were made.
TEST(ExcelObjectModel, QueuedPutsAreStoredInOrderBeforeAnythingElseSeesTheCells) {
  testing_support::TempDir dir;
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  constexpr int kRows = 6000;  // several of the queue's batches
  // The row number modulo 3 picks plain digits, a text, or a quoted string with a leading zero.
  // The expected content of any row can be worked out: 2048 leaves 2, so A2048 holds 02048 as
  // text.
  auto text_for = [](int row) {
    switch (row % 3) {
      case 0: return std::to_string(row);
      case 1: return "item " + std::to_string(row);
      default: return "=\"0" + std::to_string(row) + "\"";
    }
  };
  for (int row = 1; row <= kRows; ++row) {
    auto range = GetObject(sheet.get(), u"Range", {Text("A" + std::to_string(row))});
    ASSERT_TRUE(PutValue(range.get(), Text(text_for(row))).ok()) << row;
  }
  auto third = GetObject(sheet.get(), u"Range", {Text("A3")});
  // The bad formula is reported by this very call and not by a later one, even though accepted
  // puts may still be waiting in the queue.
  EXPECT_EQ(PutValue(third.get(), Text("=SUM(")).scode, kObjectError);
  // The workbook also counts refused puts and remembers where the first was, by sheet and address.
  EXPECT_EQ(excel.refused_puts().cells, 1u);
  EXPECT_EQ(excel.refused_puts().first, "Data!A3");
  // Overwrites a put that may still be queued. Stored out of order, the older "item 4" would win.
  ASSERT_TRUE(PutValue(GetObject(sheet.get(), u"Range", {Text("A4")}).get(), Text("last")).ok());
  // Still one cell for each row: the refused put added none and the second put to A4 replaced one.
  EXPECT_EQ(excel.workbook().sheet(0).cell_count(), static_cast<std::uint64_t>(kRows));

  const Outcome kept = ValueOf(sheet.get(), "A3");
  ASSERT_EQ(kept.result.vt(), VT_R8) << "the refused put leaves the queued one";
  EXPECT_EQ(kept.result.get()->dblVal, 3);
  EXPECT_EQ(ValueOf(sheet.get(), "A4").text(), "last");
  EXPECT_EQ(ValueOf(sheet.get(), "A2048").text(), "02048");
  EXPECT_EQ(ValueOf(sheet.get(), "A5997").result.get()->dblVal, 5997);

  // Nothing reads the cells between this put and the save, so the save itself has to wait for the
  // queue.
  ASSERT_TRUE(PutValue(GetObject(sheet.get(), u"Range", {Text("B1")}).get(), Text("after the reads")).ok());
  excel.Save(dir / "queued.xlsx");
  const auto book = ReadWorkbook(dir / "queued.xlsx", 2 * kRows);
  EXPECT_EQ(CellOf(book, "Data", "B1")[0], "after the reads");
  EXPECT_EQ(CellOf(book, "Data", "A6000")[0], 6000);
  EXPECT_EQ(CellOf(book, "Data", "A5999")[3], "05999");
  // 5998 leaves 1 when divided by 3, so this row holds a text. The two rows before it in this list
  // check the number and the quoted string.
  EXPECT_EQ(CellOf(book, "Data", "A5998")[0], "item 5998");
}

TEST(ExcelObjectModel, DatesTakeADateFormatOnceAndKeepTheCellsOwn) {
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  // Taken before the first date, so the next check sees exactly how many styles the three puts
  // add.
  const std::size_t formats = excel.workbook().styles().count();
  for (const char* address : {"A1", "A2", "A3"}) {
    PutValue(GetObject(sheet.get(), u"Range", {Text(address)}).get(), Text("3/15/2024"));
  }
  EXPECT_EQ(excel.workbook().styles().count(), formats + 1) << "one date format, shared";
  // Row and column count from zero here, so (1, 0) is A2.
  const auto* cell = excel.workbook().sheet(0).Find(1, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(excel.workbook().styles().IsDateStyle(cell->style()));
  // A number put into a date cell keeps showing as a date.
  PutValue(GetObject(sheet.get(), u"Range", {Text("A2")}).get(), Variant::Int32(45000));
  // The plain number keeps the date style the cell already has, and the style decides the type
  // that is read back.
  EXPECT_EQ(ValueOf(sheet.get(), "A2").result.vt(), VT_DATE);
  // A date typed into a cell with a number format of its own keeps that format.
  const std::uint16_t two_decimals = excel.workbook().styles().WithNumberFormat(0, 2);
  excel.workbook().sheet(0).Put(4, velexcel::Cell::Blank(0, two_decimals));
  PutValue(GetObject(sheet.get(), u"Range", {Text("A5")}).get(), Text("3/15/2024"));
  EXPECT_EQ(excel.workbook().sheet(0).Find(4, 0)->style(), two_decimals);
  const Outcome number = ValueOf(sheet.get(), "A5");
  // The date becomes its day number, 45366 for 15 March 2024. Because the cell's style is not a
  // date style, it reads back as a plain double.
  ASSERT_EQ(number.result.vt(), VT_R8);
  EXPECT_EQ(number.result.get()->dblVal, 45366);
}

TEST(ExcelObjectModel, RangesAddressCellsItemsAndDefaultMembers) {
  auto excel = NewReport();
  auto sheet = excel.Worksheet("Data");
  auto address = [](const ComPtr<IDispatch>& range) { return Get(range.get(), u"Address").text(); };
  // Cells takes the row first and then the column, the reverse of an address: 2, 3 is C2. The
  // column may also be given as letters.
  EXPECT_EQ(address(GetObject(sheet.get(), u"Cells", {Variant::Int32(2), Variant::Int32(3)})), "$C$2");
  EXPECT_EQ(address(GetObject(sheet.get(), u"Cells", {Variant::Int32(2), Text("AA")})), "$AA$2");
  // Two arguments are opposite corners of one block.
  auto block = GetObject(sheet.get(), u"Range", {Text("A1"), Text("C3")});
  EXPECT_EQ(address(block), "$A$1:$C$3");
  EXPECT_EQ(Get(block.get(), u"Count").result.get()->lVal, 9);
  EXPECT_EQ(address(GetObject(block.get(), u"Item", {Variant::Int32(2), Variant::Int32(2)})), "$B$2");
  // A single index counts along the rows of the block. Three cells fill the first row, so the
  // fourth is A2.
  EXPECT_EQ(address(GetObject(block.get(), u"Item", {Variant::Int32(4)})), "$A$2");
  EXPECT_EQ(address(GetObject(sheet.get(), u"Rows", {Variant::Int32(3)})), "$3:$3");
  EXPECT_EQ(address(GetObject(sheet.get(), u"Columns", {Text("B")})), "$B:$B");
  // The default member: the value without arguments, an item with them.
  Variant value = Text("hello");
  // Arguments make the default member pick a cell within the block, here row 3 and column 3, and
  // the put goes to that cell. It travels as the named argument, so the indexes are not mistaken
  // for it.
  ASSERT_TRUE(
      InvokeId(block.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, {Variant::Int32(3), Variant::Int32(3)}, &value).ok());
  EXPECT_EQ(ValueOf(sheet.get(), "C3").text(), "hello");
  EXPECT_EQ(Get(block.get(), u"Value").scode, kObjectError) << "several cells at once";
}

TEST(ExcelObjectModel, StatusBarCursorAndScreenUpdatingKeepTheirStateAndAreLogged) {
  testing_support::TempDir dir;
  const std::string log = dir / "excel.jsonl";
  auto excel = NewReport();
  excel.SetLogPath(log);
  std::vector<std::optional<std::string>> shown;
  // The callback receives the new text, or nullopt once no text is set, and the list keeps the
  // order of the calls.
  excel.OnStatusBar([&](const std::optional<std::string>& text) { shown.push_back(text); });
  auto app = excel.Application();

  ASSERT_TRUE(Put(app.get(), u"StatusBar", Text("Retrieving data from Kelvane: ")).ok());
  EXPECT_EQ(Get(app.get(), u"StatusBar").text(), "Retrieving data from Kelvane: ");
  ASSERT_TRUE(Put(app.get(), u"Cursor", Variant::Int32(2)).ok());
  EXPECT_EQ(Get(app.get(), u"Cursor").result.get()->lVal, 2);
  ASSERT_TRUE(Put(app.get(), u"ScreenUpdating", Variant::Bool(false)).ok());
  EXPECT_EQ(Get(app.get(), u"ScreenUpdating").result.get()->boolVal, VARIANT_FALSE);
  // False is not shown as text: it gives the bar back to the application. Reading it then returns
  // the boolean False, and the callback gets nullopt.
  ASSERT_TRUE(Put(app.get(), u"StatusBar", Variant::Bool(false)).ok());
  const Outcome own = Get(app.get(), u"StatusBar");
  ASSERT_EQ(own.result.vt(), VT_BOOL);
  EXPECT_EQ(own.result.get()->boolVal, VARIANT_FALSE);
  ASSERT_TRUE(Put(app.get(), u"Cursor", Variant::Int32(-4143)).ok());
  // 5 is no cursor this object model knows. The refused put must leave the earlier -4143 in place
  // and write nothing to the log.
  EXPECT_EQ(Put(app.get(), u"Cursor", Variant::Int32(5)).scode, kObjectError);
  ASSERT_TRUE(Put(app.get(), u"ScreenUpdating", Variant::Bool(true)).ok());

  EXPECT_EQ(shown, (std::vector<std::optional<std::string>>{"Retrieving data from Kelvane: ", std::nullopt}));
  EXPECT_FALSE(excel.state().status_bar.has_value());
  EXPECT_EQ(excel.state().cursor, -4143);
  EXPECT_TRUE(excel.state().screen_updating);

  // The file is read while the workbook is still open, so the entries must have reached it by now
  // and not only at closing.
  std::ifstream in(log);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  // One entry for each accepted put, in order. Reads and the refused cursor leave no trace.
  const std::vector<nlohmann::json> expected = {
      {{"op", "StatusBar"}, {"value", "Retrieving data from Kelvane: "}},
      {{"op", "Cursor"}, {"value", 2}},
      {{"op", "ScreenUpdating"}, {"value", false}},
      {{"op", "StatusBar"}, {"value", false}},
      {{"op", "Cursor"}, {"value", -4143}},
      {{"op", "ScreenUpdating"}, {"value", true}},
  };
  EXPECT_EQ(lines, expected);
}

TEST(ExcelObjectModel, TheLogIsTheOneTheEnvironmentNames) {
  testing_support::TempDir dir;
  const std::string log = dir / "from-env.jsonl";
  ::setenv("VELMORA_EXCEL_LOG", log.c_str(), 1);
  // The variable is read while the workbook is being created. It is removed before the put, which
  // still reaches the log.
  auto excel = NewReport();
  ::unsetenv("VELMORA_EXCEL_LOG");
  Put(excel.Application().get(), u"StatusBar", Text("hello"));
  std::ifstream in(log);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  // The outer parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(nlohmann::json::parse(line), (nlohmann::json{{"op", "StatusBar"}, {"value", "hello"}}));
}

TEST(ExcelObjectModel, VersionIsWhatTheHostSays) {
  auto excel = NewReport();
  EXPECT_EQ(Get(excel.Application().get(), u"Version").text(), "16.0");
  // Takes effect on the application that already exists, with no need to reopen the workbook.
  excel.SetVersion("12.0");
  EXPECT_EQ(Get(excel.Application().get(), u"Version").text(), "12.0");
}

TEST(ExcelObjectModel, ObjectsOutliveTheHostsHandle) {
  ComPtr<IDispatch> range;
  {
    auto excel = NewReport();
    // Once the block ends, the host's handle and the sheet's pointer are gone, and this range is
    // the only thing that holds the workbook.
    range = GetObject(excel.Worksheet("Data").get(), u"Range", {Text("A1")});
  }
  ASSERT_TRUE(PutValue(range.get(), Text("still here")).ok());
  auto sheet = GetObject(range.get(), u"Worksheet");
  // The sheet was fetched before the range is let go, so one reference to the workbook is left at
  // every moment.
  range.Reset();
  EXPECT_EQ(ValueOf(sheet.get(), "A1").text(), "still here");
}

TEST(ExcelObjectModel, CallsFromAnotherThreadAreRefused) {
  auto excel = NewReport();
  auto app = excel.Application();
  // Both start as success, so the codes checked below can only come from the calls in the thread.
  HRESULT invoke = S_OK, names = S_OK;
  // The thread is joined at once. The results are therefore read after it has ended, and the
  // objects are never used by two threads together.
  std::thread([&] {
    invoke = InvokeId(app.get(), velexcel::dispid::kVersion, DISPATCH_PROPERTYGET, {}).hr;
    std::u16string name = u"Version";
    OLECHAR* names_list[] = {name.data()};
    DISPID id;
    // Looking up a name is refused as well as calling, so a client on the wrong thread fails at
    // its first step.
    names = app->GetIDsOfNames(GUID_NULL, names_list, 1, kLocaleUsEnglish, &id);
  }).join();
  EXPECT_EQ(invoke, RPC_E_WRONG_THREAD);
  EXPECT_EQ(names, RPC_E_WRONG_THREAD);
}

}  // namespace
