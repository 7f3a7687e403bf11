/*
 * Serves the workbook object and its two sheet collections, one with every sheet and one with
 * worksheets only. WorkbookObject passes Sheets(x) and Worksheets(x) straight to
 * SheetsObject::Item, which turns a name or position into a workbook index and returns the
 * engine's worksheet object for it. Indexes are 0-based inside the workbook, positions 1-based for
 * callers. All members here are read-only.
 */
#include "platform/excel/automation/automation_values.h"
#include "platform/excel/automation/objects.h"

namespace velexcel {

using enum velcom::VarEnum;
using velcom::DISP_E_BADINDEX;
using velcom::DISP_E_BADPARAMCOUNT;
using velcom::DISP_E_MEMBERNOTFOUND;
using velcom::DISP_E_TYPEMISMATCH;
using velcom::DISPID;
using velcom::EXCEPINFO;
using velcom::HRESULT;
using velcom::LONG;
using velcom::S_OK;
using velcom::View;

namespace {

constexpr MemberName kWorkbookMembers[] = {
    {"Application", dispid::kApplication}, {"Parent", dispid::kParent},         {"Name", dispid::kName},
    {"Sheets", dispid::kSheets},           {"Worksheets", dispid::kWorksheets}, {"ActiveSheet", dispid::kActiveSheet},
};

constexpr MemberName kSheetsMembers[] = {
    {"Application", dispid::kApplication},
    {"Parent", dispid::kParent},
    {"Count", dispid::kCount},
    {"Item", dispid::kItem},
};

}  // namespace

const std::span<const MemberName> WorkbookObject::kMembers = kWorkbookMembers;
const std::span<const MemberName> SheetsObject::kMembers = kSheetsMembers;

HRESULT WorkbookObject::Call(DISPID id, const CallArguments& args, VARIANT* result, EXCEPINFO* exception) {
  if (args.is_put() || !args.is_get()) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case dispid::kApplication: ReturnObject(result, &engine().application()); return S_OK;
    case dispid::kParent: ReturnObject(result, &engine().application()); return S_OK;
    case dispid::kName: ReturnString(result, engine().workbook_name()); return S_OK;
    case dispid::kActiveSheet:
      ReturnObject(result, &engine().worksheet(engine().workbook().active_sheet()));
      return S_OK;
    case dispid::kSheets:
    case dispid::kWorksheets: {
      SheetsObject& sheets = id == dispid::kSheets ? engine().sheets() : engine().worksheets();
      // Arguments given with the property choose a sheet in the same call, without a separate Item
      // call on the collection.
      if (args.size() > 0) return sheets.Item(args, 0, result, exception);
      ReturnObject(result, &sheets);
      return S_OK;
    }
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

// Maps positions in this collection to workbook indexes. If the second of three sheets is not a
// worksheet, the worksheets-only list is {0, 2}, so Worksheets(2) means workbook index 2. Built
// anew on each call.
std::vector<std::size_t> SheetsObject::Members() const {
  std::vector<std::size_t> members;
  Workbook& workbook = engine().workbook();
  for (std::size_t i = 0; i < workbook.sheet_count(); ++i) {
    if (!worksheets_only_ || workbook.is_worksheet(i)) members.push_back(i);
  }
  return members;
}

// Expects exactly one argument after the skipped ones; more or fewer is a parameter count error.
HRESULT SheetsObject::Item(const CallArguments& args, std::size_t skip, VARIANT* result, EXCEPINFO* exception) {
  if (args.size() != skip + 1) return DISP_E_BADPARAMCOUNT;
  const VARIANT key = args[skip];
  Workbook& workbook = engine().workbook();
  std::optional<std::size_t> found;
  std::string name;
  std::optional<LONG> number;
  // A repeated name skips the conversion and the search. The comparison is exact, so the same name
  // in other letter case takes the slow path. An empty last_name_ means that nothing is remembered
  // yet.
  if (key.vt == VT_BSTR && !last_name_.empty() && View(key.bstrVal) == last_name_) {
    found = last_index_;
  } else if (key.vt == VT_BSTR) {
    Utf16ToUtf8(View(key.bstrVal), name);
    // A sheet that the collection leaves out counts as not found, and only a found name is
    // remembered.
    if (const auto index = workbook.FindSheet(name); index && (!worksheets_only_ || workbook.is_worksheet(*index))) {
      found = index;
      last_name_ = View(key.bstrVal);
      last_index_ = *index;
    }
  } else if ((number = ArgumentAsLong(key))) {
    const auto members = Members();
    // The lower bound keeps 0 from reading before the first element.
    if (*number >= 1 && static_cast<std::size_t>(*number) <= members.size()) found = members[*number - 1];
  } else {
    return Raise(exception, {DISP_E_TYPEMISMATCH, "a sheet is chosen by its name or position"});
  }
  const auto label = [&] { return number ? std::to_string(*number) : "\"" + name + "\""; };
  if (!found) return Raise(exception, {DISP_E_BADINDEX, "the workbook has no sheet " + label()});
  // Only the collection of all sheets can get here with a sheet that is no worksheet: it has a
  // position, but no object to return.
  if (!workbook.is_worksheet(*found)) {
    return Raise(exception, {kObjectError, "sheet " + label() + " is not a worksheet"});
  }
  ReturnObject(result, &engine().worksheet(*found));
  return S_OK;
}

HRESULT SheetsObject::Call(DISPID id, const CallArguments& args, VARIANT* result, EXCEPINFO* exception) {
  if (args.is_put() || !args.is_get()) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case dispid::kDefault:
    case dispid::kItem: return Item(args, 0, result, exception);
    case dispid::kCount: ReturnLong(result, static_cast<LONG>(Members().size())); return S_OK;
    case dispid::kApplication: ReturnObject(result, &engine().application()); return S_OK;
    case dispid::kParent: ReturnObject(result, &engine().workbook_object()); return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace velexcel
