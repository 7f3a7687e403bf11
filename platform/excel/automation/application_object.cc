/*
 * Answers reads, puts and calls on the application object by member id. Call first handles the
 * settings that can be both read and put, which live in the engine's ApplicationState; what is
 * left is read-only and leads to the workbook, its sheets or the active sheet's cells. The put
 * helpers convert and check a value before they store it, so a refused value leaves the setting as
 * it was.
 */
#include "platform/com/bstr.h"
#include "platform/excel/automation/automation_values.h"
#include "platform/excel/automation/objects.h"

namespace velexcel {

using enum velcom::VarEnum;
using velcom::DISP_E_MEMBERNOTFOUND;
using velcom::DISP_E_TYPEMISMATCH;
using velcom::DISPID;
using velcom::EXCEPINFO;
using velcom::Failed;
using velcom::HRESULT;
using velcom::LONG;
using velcom::S_OK;
using velcom::ToUtf8;
using velcom::Variant;
using velcom::VARIANT_FALSE;

namespace {

constexpr MemberName kApplicationMembers[] = {
    {"Application", dispid::kApplication},
    {"Parent", dispid::kParent},
    {"StatusBar", dispid::kStatusBar},
    {"Cursor", dispid::kCursor},
    {"ScreenUpdating", dispid::kScreenUpdating},
    {"DisplayAlerts", dispid::kDisplayAlerts},
    {"Version", dispid::kVersion},
    {"Sheets", dispid::kSheets},
    {"Worksheets", dispid::kWorksheets},
    {"ActiveWorkbook", dispid::kActiveWorkbook},
    {"ActiveSheet", dispid::kActiveSheet},
    {"Range", dispid::kRange},
    {"Cells", dispid::kCells},
    {"Rows", dispid::kRows},
    {"Columns", dispid::kColumns},
};

}  // namespace

// The span only points at the table above, which has static storage and so outlives every use of
// it.
const std::span<const MemberName> ApplicationObject::kMembers = kApplicationMembers;

HRESULT ApplicationObject::PutStatusBar(const VARIANT& value, EXCEPINFO* exception) {
  ApplicationState& state = engine().state();
  // Only False gives the status bar back. True is not special: it goes through the text conversion
  // below like a number would.
  if (value.vt == VT_BOOL && value.boolVal == VARIANT_FALSE) {
    state.status_bar.reset();
  } else if (value.vt == VT_BSTR) {
    state.status_bar = ToUtf8(value.bstrVal);
  } else {
    // The conversion may allocate a BSTR, so the result sits in a Variant object instead of a bare
    // VARIANT.
    Variant text;
    if (Failed(VariantChangeType(text.get(), &value, VT_BSTR))) {
      return Raise(exception, {DISP_E_TYPEMISMATCH, "the status bar takes a text or False"});
    }
    state.status_bar = ToUtf8(text.get()->bstrVal);
  }
  // Reached only after the new state is stored, so a refused value is neither logged nor shown.
  // The hook reads the stored text, with an empty optional meaning that the bar was given back.
  engine().log().Record("StatusBar", value);
  if (state.status_hook) state.status_hook(state.status_bar);
  return S_OK;
}

HRESULT ApplicationObject::PutCursor(const VARIANT& value, EXCEPINFO* exception) {
  // A bare VARIANT is enough here because a VT_I4 result owns no memory that would need clearing.
  VARIANT number{};
  if (Failed(VariantChangeType(&number, &value, VT_I4))) {
    return Raise(exception, {DISP_E_TYPEMISMATCH, "the cursor takes a number"});
  }
  const LONG cursor = number.lVal;
  // Conversion alone would let any number through. For example, 2 is stored, while 4 is reported
  // to the caller with its number in the description.
  if (cursor != kCursorDefault && cursor != kCursorNorthwestArrow && cursor != kCursorWait && cursor != kCursorIBeam) {
    return Raise(exception, {kObjectError, "not a cursor shape: " + std::to_string(cursor)});
  }
  engine().state().cursor = cursor;
  engine().log().Record("Cursor", value);
  return S_OK;
}

// Shared by the Boolean settings: flag refers straight into ApplicationState and is written only
// once the conversion has succeeded. The op text serves both as the name in the error message and
// as the log entry.
HRESULT ApplicationObject::PutFlag(std::string_view op, bool& flag, const VARIANT& value, EXCEPINFO* exception) {
  VARIANT converted{};
  if (Failed(VariantChangeType(&converted, &value, VT_BOOL))) {
    return Raise(exception, {DISP_E_TYPEMISMATCH, std::string(op) + " takes True or False"});
  }
  flag = converted.boolVal != VARIANT_FALSE;
  // DisplayAlerts changes the flag without leaving a log entry; ScreenUpdating is logged.
  if (!op.empty() && op != "DisplayAlerts") engine().log().Record(op, value);
  return S_OK;
}

HRESULT ApplicationObject::Call(DISPID id, const CallArguments& args, VARIANT* result, EXCEPINFO* exception) {
  ApplicationState& state = engine().state();
  switch (id) {
    case dispid::kStatusBar:
      if (args.is_put()) return PutStatusBar(args.value(), exception);
      if (state.status_bar)
        ReturnString(result, *state.status_bar);
      else
        ReturnBool(result, false);
      return S_OK;
    case dispid::kCursor:
      if (args.is_put()) return PutCursor(args.value(), exception);
      ReturnLong(result, state.cursor);
      return S_OK;
    case dispid::kScreenUpdating:
      if (args.is_put()) return PutFlag("ScreenUpdating", state.screen_updating, args.value(), exception);
      ReturnBool(result, state.screen_updating);
      return S_OK;
    case dispid::kDisplayAlerts:
      if (args.is_put()) return PutFlag("DisplayAlerts", state.display_alerts, args.value(), exception);
      ReturnBool(result, state.display_alerts);
      return S_OK;
    default: break;
  }
  // Members below cannot be assigned, so a put to Version, for example, ends here. The settings
  // above have already returned and never reach this test.
  if (args.is_put() || !args.is_get()) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case dispid::kApplication:
    case dispid::kParent: ReturnObject(result, this); return S_OK;
    case dispid::kVersion: ReturnString(result, state.version); return S_OK;
    case dispid::kActiveWorkbook: ReturnObject(result, &engine().workbook_object()); return S_OK;
    case dispid::kActiveSheet:
      ReturnObject(result, &engine().worksheet(engine().workbook().active_sheet()));
      return S_OK;
    case dispid::kSheets:
    case dispid::kWorksheets: {
      SheetsObject& sheets = id == dispid::kSheets ? engine().sheets() : engine().worksheets();
      // Arguments go straight to the collection's Item, so Sheets(1) yields an item in one call,
      // while plain Sheets yields the collection itself.
      if (args.size() > 0) return sheets.Item(args, 0, result, exception);
      ReturnObject(result, &sheets);
      return S_OK;
    }
    case dispid::kRange:
    case dispid::kCells:
    case dispid::kRows:
    case dispid::kColumns:
      // The active sheet is looked up on each call, so the same member can reach different cells
      // after another sheet becomes active.
      return InvokeSheetMember(engine(), engine().workbook().active_sheet(), false, id, args, result, exception);
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace velexcel
