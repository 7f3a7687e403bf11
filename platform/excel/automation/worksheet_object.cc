/*
 * Answers the calls made on a worksheet and turns the arguments of Range, Cells, Rows and Columns
 * into areas of a sheet. WorksheetObject::Call handles the sheet's own properties and leaves the
 * remaining ids to InvokeSheetMember, passing its index and `bound` as true so that references
 * stay on this sheet. InvokeSheetMember reads each argument through RangeArgument or Position,
 * both of which yield 0-based results or nothing, and a missing result becomes a raised error.
 * What succeeds leaves through ReturnNewRange as a new range object.
 */
#include "platform/com/bstr.h"
#include "platform/excel/automation/automation_values.h"
#include "platform/excel/automation/objects.h"

namespace velexcel {

using enum velcom::VarEnum;
using velcom::DISP_E_BADPARAMCOUNT;
using velcom::DISP_E_MEMBERNOTFOUND;
using velcom::DISP_E_TYPEMISMATCH;
using velcom::DISPID;
using velcom::EXCEPINFO;
using velcom::HRESULT;
using velcom::IDispatch;
using velcom::LONG;
using velcom::S_OK;
using velcom::Succeeded;
using velcom::Utf8ToUtf16;
using velcom::View;

namespace {

constexpr MemberName kWorksheetMembers[] = {
    {"Application", dispid::kApplication},
    {"Parent", dispid::kParent},
    {"Name", dispid::kName},
    {"Index", dispid::kIndex},
    {"Cells", dispid::kCells},
    {"Rows", dispid::kRows},
    {"Columns", dispid::kColumns},
    {"Range", dispid::kRange},
    {"UsedRange", dispid::kUsedRange},
};

// The parser wants a whole cell, so a row is added: "C" becomes "C1", whose first column is 2.
std::optional<std::uint32_t> ColumnFromLetters(std::string_view letters, const GridSize& grid) {
  const auto area = ParseArea(std::string(letters) + "1", grid);
  if (!area) return std::nullopt;
  return area->first_column;
}

// A 1-based row or column number (or column letters) as a 0-based index within `limit`.
std::optional<std::uint32_t> Position(const VARIANT& value, std::uint32_t limit, bool letters_allowed,
                                      const GridSize& grid) {
  // A text is never tried as a number: it either names a column by its letters or is refused, as
  // for rows.
  if (value.vt == VT_BSTR) {
    if (!letters_allowed) return std::nullopt;
    std::string text;
    Utf16ToUtf8(View(value.bstrVal), text);
    return ColumnFromLetters(text, grid);
  }
  const auto number = ArgumentAsLong(value);
  // The test for less than 1 comes first, so the cast to unsigned sees only positive numbers and
  // the subtraction cannot wrap.
  if (!number || *number < 1 || static_cast<std::uint32_t>(*number) > limit) return std::nullopt;
  return static_cast<std::uint32_t>(*number - 1);
}

HRESULT ReturnRange(Engine& engine, VARIANT* result, std::size_t sheet, const Area& area, RangeMode mode) {
  ReturnNewRange(engine, result, sheet, area, mode);
  return S_OK;
}

// "B7": letters then digits, the address nearly every call passes.
std::optional<Area> PlainCell(std::u16string_view text, const GridSize& grid) {
  // For "B7" the column becomes 2 and the row 7, giving row 6 and column 1 once made 0-based.
  // Other forms, such as "$B$7" or "A1:C3", return nothing and are left to the full resolver.
  std::uint32_t column = 0, row = 0;
  std::size_t i = 0, letters = 0, digits = 0;
  // At most three letters and seven digits are read, which keeps both sums well within 32 bits; a
  // longer text fails one of the checks below.
  for (; i < text.size() && letters < 3; ++i, ++letters) {
    // Clearing this bit turns lower case into upper case; a digit falls below "A" and ends the
    // letters.
    const char16_t c = text[i] & ~0x20;
    if (c < u'A' || c > u'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - u'A' + 1);
  }
  for (; i < text.size() && digits < 7; ++i, ++digits) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    row = row * 10 + static_cast<std::uint32_t>(text[i] - u'0');
  }
  // Row 0 must be refused here, since row - 1 would wrap around.
  if (i != text.size() || letters == 0 || digits == 0 || row == 0 || row > grid.rows || column > grid.columns) {
    return std::nullopt;
  }
  return Area{row - 1, row - 1, column - 1, column - 1};
}

// The sheet and area of one Range argument: a reference text or a range object.
std::optional<SheetArea> RangeArgument(Engine& engine, const VARIANT& value, std::size_t sheet, bool bound,
                                       CallError& error) {
  if (value.vt == VT_BSTR) {
    if (const auto cell = PlainCell(View(value.bstrVal), engine.grid())) {
      // On a sheet that is not a worksheet even a plain cell goes to Resolve, which decides what
      // to answer.
      if (engine.workbook().is_worksheet(sheet)) return SheetArea{sheet, *cell};
    }
    std::string text;
    Utf16ToUtf8(View(value.bstrVal), text);
    return engine.Resolve(text, sheet, bound, error);
  }
  if (value.vt == VT_DISPATCH && value.pdispVal != nullptr) {
    void* ours = nullptr;
    // Asks for the engine's own interface id, which RangeObject implements, before casting: a
    // foreign object may be an IDispatch too, but not a RangeObject.
    if (Succeeded(value.pdispVal->QueryInterface(IID_EngineRange, &ours))) {
      auto* range = static_cast<RangeObject*>(static_cast<IDispatch*>(ours));
      const SheetArea found{range->sheet(), range->area()};
      // Gives back the reference QueryInterface added; the sheet and area have been copied by now,
      // so `range` is not needed again.
      range->Release();
      if (bound && found.sheet != sheet) {
        error = {kObjectError, "the range belongs to another sheet"};
        return std::nullopt;
      }
      return found;
    }
  }
  error = {DISP_E_TYPEMISMATCH, "a range is given by its address, its name or a range"};
  return std::nullopt;
}

}  // namespace

const std::span<const MemberName> WorksheetObject::kMembers = kWorksheetMembers;

HRESULT InvokeSheetMember(Engine& engine, std::size_t sheet, bool bound, DISPID id, const CallArguments& args,
                          VARIANT* result, EXCEPINFO* exception) {
  const GridSize& grid = engine.grid();
  const Area whole = engine.WholeSheet();
  switch (id) {
    case dispid::kRange: {
      if (args.size() < 1 || args.size() > 2 || !args.present(0)) return DISP_E_BADPARAMCOUNT;
      CallError error;
      auto first = RangeArgument(engine, args[0], sheet, bound, error);
      if (!first) return Raise(exception, error);
      if (args.present(1)) {
        // The second corner is resolved against the first one's sheet and bound to it, even when
        // the caller is not bound, because one area cannot span two sheets.
        const auto second = RangeArgument(engine, args[1], first->sheet, true, error);
        if (!second) return Raise(exception, error);
        // The result is the smallest area holding both, so the order does not matter: Range("D9",
        // "B2") is B2:D9, and Range("A1:B2", "D4") is A1:D4.
        first->area.first_row = std::min(first->area.first_row, second->area.first_row);
        first->area.first_column = std::min(first->area.first_column, second->area.first_column);
        first->area.last_row = std::max(first->area.last_row, second->area.last_row);
        first->area.last_column = std::max(first->area.last_column, second->area.last_column);
      }
      return ReturnRange(engine, result, first->sheet, first->area, RangeMode::kCells);
    }
    case dispid::kCells: {
      if (args.size() == 0) return ReturnRange(engine, result, sheet, whole, RangeMode::kCells);
      std::optional<std::uint32_t> row, column;
      // The row comes first and only the column may be letters: Cells(2, "C") is row 1, column 2.
      // The count for a single number is compared in 64 bits, as 1048576 times 16384 does not fit
      // in 32.
      if (args.size() > 1) {
        row = Position(args[0], grid.rows, false, grid);
        column = Position(args[1], grid.columns, true, grid);
      } else if (const auto n = ArgumentAsLong(args[0]);
                 n && *n >= 1 && static_cast<std::uint64_t>(*n) <= std::uint64_t{grid.rows} * grid.columns) {
        // Cells(n): the n-th cell, row by row.
        row = static_cast<std::uint32_t>((*n - 1) / grid.columns);
        // With 16384 columns, Cells(16385) has offset 16384: row 1, column 0, which is A2.
        column = static_cast<std::uint32_t>((*n - 1) % grid.columns);
      }
      if (!row || !column) return Raise(exception, {kObjectError, "the cell lies outside the sheet"});
      return ReturnRange(engine, result, sheet, Area{*row, *row, *column, *column}, RangeMode::kCells);
    }
    case dispid::kRows:
    case dispid::kColumns: {
      const bool rows = id == dispid::kRows;
      const RangeMode mode = rows ? RangeMode::kRows : RangeMode::kColumns;
      if (args.size() == 0) return ReturnRange(engine, result, sheet, whole, mode);
      const auto at = Position(args[0], rows ? grid.rows : grid.columns, !rows, grid);
      if (!at) return Raise(exception, {kObjectError, "outside the sheet"});
      // Starts from the whole sheet and narrows one direction: Columns("C") keeps all rows and
      // sets both columns to 2.
      Area area = whole;
      if (rows)
        area.first_row = area.last_row = *at;
      else
        area.first_column = area.last_column = *at;
      return ReturnRange(engine, result, sheet, area, mode);
    }
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT WorksheetObject::Call(DISPID id, const CallArguments& args, VARIANT* result, EXCEPINFO* exception) {
  if (args.is_put() || !args.is_get()) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case dispid::kApplication: ReturnObject(result, &engine().application()); return S_OK;
    case dispid::kParent: ReturnObject(result, &engine().workbook_object()); return S_OK;
    case dispid::kName:
      // An empty string means not converted yet. The copy is not refreshed later, so it relies on
      // the sheet keeping its name.
      if (name16_.empty()) name16_ = Utf8ToUtf16(engine().workbook().sheet(index_).name());
      ReturnString16(result, name16_);
      return S_OK;
    case dispid::kIndex: ReturnLong(result, static_cast<LONG>(index_ + 1)); return S_OK;
    case dispid::kUsedRange: {
      const auto used = engine().workbook().sheet(index_).UsedArea();
      // A sheet without a used area reports the default Area, which is the single cell A1.
      return ReturnRange(engine(), result, index_, used.value_or(Area{}), RangeMode::kCells);
    }
    default: return InvokeSheetMember(engine(), index_, true, id, args, result, exception);
  }
}

}  // namespace velexcel
