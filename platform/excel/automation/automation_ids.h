// The object model's interface identifiers and member DISPIDs, as callers
// of a spreadsheet application know them.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"

namespace velexcel {

// These identifiers and the DISPIDs below are a binary contract: clients built against the object
// model carry the numbers themselves, so changing one breaks them even though this code would
// still compile.
inline constexpr velcom::IID IID_Application = velcom::MakeGuid("{000208D5-0000-0000-C000-000000000046}");
inline constexpr velcom::IID IID_Sheets = velcom::MakeGuid("{000208D7-0000-0000-C000-000000000046}");
inline constexpr velcom::IID IID_Worksheet = velcom::MakeGuid("{000208D8-0000-0000-C000-000000000046}");
inline constexpr velcom::IID IID_Workbook = velcom::MakeGuid("{000208DA-0000-0000-C000-000000000046}");
inline constexpr velcom::IID IID_Range = velcom::MakeGuid("{00020846-0000-0000-C000-000000000046}");
// Our own: lets a Range argument be recognised as one of this engine's ranges.
inline constexpr velcom::IID IID_EngineRange = velcom::MakeGuid("{5E1A7C30-9B2D-4F6E-8C14-3D7A9E0B52F1}");

namespace dispid {
// Zero is the id Automation reserves for an object's default member, the one used when a caller
// names none.
inline constexpr velcom::DISPID kDefault = 0;
inline constexpr velcom::DISPID kValue = 6;
inline constexpr velcom::DISPID kName = 110;
inline constexpr velcom::DISPID kClear = 111;
inline constexpr velcom::DISPID kClearContents = 113;
inline constexpr velcom::DISPID kDelete = 117;
inline constexpr velcom::DISPID kCount = 118;
inline constexpr velcom::DISPID kApplication = 148;
// On the application object this gives the same answer as kApplication: the object itself.
inline constexpr velcom::DISPID kParent = 150;
inline constexpr velcom::DISPID kItem = 170;
// The application passes this id, and those of Cells, Rows and Columns, on unchanged to the sheet
// member code, so both levels must share one number for each.
inline constexpr velcom::DISPID kRange = 197;
inline constexpr velcom::DISPID kAddress = 236;
inline constexpr velcom::DISPID kCells = 238;
inline constexpr velcom::DISPID kColumn = 240;
inline constexpr velcom::DISPID kColumns = 241;
inline constexpr velcom::DISPID kRow = 257;
inline constexpr velcom::DISPID kRows = 258;
inline constexpr velcom::DISPID kFormula = 261;
inline constexpr velcom::DISPID kActiveSheet = 307;
inline constexpr velcom::DISPID kActiveWorkbook = 308;
inline constexpr velcom::DISPID kDisplayAlerts = 343;
inline constexpr velcom::DISPID kWorksheet = 348;
inline constexpr velcom::DISPID kScreenUpdating = 380;
inline constexpr velcom::DISPID kStatusBar = 386;
// Read-only on the application, unlike kStatusBar, kCursor, kScreenUpdating and kDisplayAlerts,
// which also accept a put.
inline constexpr velcom::DISPID kVersion = 392;
inline constexpr velcom::DISPID kUsedRange = 412;
// Must stay distinct from kWorksheets: the application handles both in one case and picks the
// collection by comparing the id with this one.
inline constexpr velcom::DISPID kSheets = 485;
inline constexpr velcom::DISPID kIndex = 486;
inline constexpr velcom::DISPID kWorksheets = 494;
inline constexpr velcom::DISPID kCursor = 1161;
inline constexpr velcom::DISPID kValue2 = 1388;
}  // namespace dispid

// Cursor shapes (XlMousePointer) and the Delete shifts (XlDeleteShiftDirection).
inline constexpr velcom::LONG kCursorDefault = -4143;
// PutCursor lists the accepted shapes one by one, so a shape added here is still refused until it
// is added to that check too.
inline constexpr velcom::LONG kCursorNorthwestArrow = 1;
inline constexpr velcom::LONG kCursorWait = 2;
inline constexpr velcom::LONG kCursorIBeam = 3;
inline constexpr velcom::LONG kShiftToLeft = -4159;
inline constexpr velcom::LONG kShiftUp = -4162;

}  // namespace velexcel
