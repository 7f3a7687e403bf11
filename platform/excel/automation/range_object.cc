/*
 * Answers the automation calls made on a block of cells: reading and writing values, picking
 * sub-ranges, counting, deleting and clearing. A range holds just a sheet index, an area and a
 * mode that decides whether it counts and indexes by cell, row or column; the cells themselves
 * stay in the engine's workbook. Call takes the value members first, because nothing after them
 * accepts a put, and passes indexing on to Item. Item checks the position against the grid and
 * hands the area to ReturnNewRange, which wraps it in a pooled object.
 */
#include "platform/excel/automation/automation_values.h"
#include "platform/excel/automation/objects.h"

namespace velexcel {

using velcom::DISP_E_BADPARAMCOUNT;
using velcom::DISP_E_MEMBERNOTFOUND;
using velcom::DISP_E_TYPEMISMATCH;
using velcom::DISPID;
using velcom::EXCEPINFO;
using velcom::Failed;
using velcom::HRESULT;
using velcom::LONG;
using velcom::RuntimeErrorHr;
using velcom::S_OK;
using velcom::Variant;

namespace {

constexpr MemberName kRangeMembers[] = {
    {"Application", dispid::kApplication},
    {"Parent", dispid::kParent},
    {"Worksheet", dispid::kWorksheet},
    {"Value", dispid::kValue},
    {"Value2", dispid::kValue2},
    {"Formula", dispid::kFormula},
    {"Item", dispid::kItem},
    {"Count", dispid::kCount},
    {"Row", dispid::kRow},
    {"Column", dispid::kColumn},
    {"Address", dispid::kAddress},
    {"Rows", dispid::kRows},
    {"Columns", dispid::kColumns},
    {"Cells", dispid::kCells},
    {"Delete", dispid::kDelete},
    {"ClearContents", dispid::kClearContents},
    {"Clear", dispid::kClear},
};

// An area spanning the grid in one direction is written short: columns 0 to 2 over all rows give
// "$A:$C", rows 2 to 4 over all columns "$3:$5". If it spans both, neither branch applies and the
// corner form is used.
std::string Address(const Area& area, const GridSize& grid) {
  const bool all_rows = area.first_row == 0 && area.last_row == grid.rows - 1;
  const bool all_columns = area.first_column == 0 && area.last_column == grid.columns - 1;
  if (all_rows && !all_columns) {
    return "$" + ColumnLetters(area.first_column) + ":$" + ColumnLetters(area.last_column);
  }
  if (all_columns && !all_rows) {
    return "$" + std::to_string(area.first_row + 1) + ":$" + std::to_string(area.last_row + 1);
  }
  return FormatAbsolute(area);
}

}  // namespace

const std::span<const MemberName> RangeObject::kMembers = kRangeMembers;

void ReturnNewRange(Engine& engine, VARIANT* result, std::size_t sheet, const Area& area, RangeMode mode) {
  // Without a place for the range none is taken from the pool, as nobody would hold a reference to
  // it.
  if (result == nullptr) return;
  RangeObject& range = engine.MakeRange(sheet, area, mode);
  // MakeRange hands the object out unreferenced; this first reference belongs to `result`, whose
  // holder has to release it.
  range.TakeFirstReference();
  ReturnEmpty(result);
  result->vt = velcom::VT_DISPATCH;
  result->pdispVal = &range;
}

// Positions are 1-based from the range's top left cell and may leave the range, though not the
// grid: on B2:D9, Item(0, 1) is B1.
HRESULT RangeObject::Item(const CallArguments& args, RangeMode mode, VARIANT* result, EXCEPINFO* exception) {
  const GridSize& grid = engine().grid();
  if (args.size() < 1 || args.size() > 2) return DISP_E_BADPARAMCOUNT;
  // Widened to 64 bits before the subtraction, so that neither it nor the sums below can overflow
  // on extreme arguments.
  auto offset = [&](std::size_t i) -> std::optional<std::int64_t> {
    const auto n = ArgumentAsLong(args[i]);
    if (!n) return std::nullopt;
    return static_cast<std::int64_t>(*n) - 1;
  };
  std::int64_t row = area_.first_row, column = area_.first_column;
  Area item;
  const auto first = offset(0);
  if (!first) return Raise(exception, {DISP_E_TYPEMISMATCH, "an item is chosen by its position"});
  if (mode == RangeMode::kRows) {
    row += *first;
    // The zero rows are placeholders; the chosen row is filled in once it has passed the grid
    // check.
    item = Area{0, 0, area_.first_column, area_.last_column};
  } else if (mode == RangeMode::kColumns) {
    column += *first;
    item = Area{area_.first_row, area_.last_row, 0, 0};
  } else if (args.present(1)) {
    const auto second = offset(1);
    if (!second) return Raise(exception, {DISP_E_TYPEMISMATCH, "an item is chosen by its position"});
    row += *first;
    column += *second;
  } else {
    // Item(n): the n-th cell, row by row within the range.
    const auto width = static_cast<std::int64_t>(area_.columns());
    // Division truncates toward zero, so Item(0) on B2:D9 would give row offset 0 and column
    // offset -1, which is A2, a cell the grid check accepts.
    if (*first < 0) return Raise(exception, {kObjectError, "the cell lies outside the sheet"});
    // Item(5) on B2:D9: the offset is 4 and the width 3, so one row down and one column right of
    // B2, which is C3.
    row += *first / width;
    column += *first % width;
  }
  // Has to come before the casts below, which would turn a negative position into a huge unsigned
  // one.
  if (row < 0 || column < 0 || row >= grid.rows || column >= grid.columns) {
    return Raise(exception, {kObjectError, "the cell lies outside the sheet"});
  }
  if (mode == RangeMode::kRows) {
    item.first_row = item.last_row = static_cast<std::uint32_t>(row);
  } else if (mode == RangeMode::kColumns) {
    item.first_column = item.last_column = static_cast<std::uint32_t>(column);
  } else {
    item = Area{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column),
                static_cast<std::uint32_t>(column)};
  }
  ReturnNewRange(engine(), result, sheet_, item, mode);
  return S_OK;
}

HRESULT RangeObject::Delete(const CallArguments& args, VARIANT* result) {
  const GridSize& grid = engine().grid();
  Sheet& sheet = engine().workbook().sheet(sheet_);
  const bool all_columns = area_.first_column == 0 && area_.last_column >= grid.columns - 1;
  const bool all_rows = area_.first_row == 0 && area_.last_row >= grid.rows - 1;
  if (all_rows && all_columns) {
    sheet.Clear();
  } else if (all_columns) {
    sheet.DeleteRows(area_.first_row, area_.last_row);
  } else if (all_rows) {
    // The last row comes from the default GridSize, not from the engine's grid, so the area
    // reaches row 1048576 even when that grid is smaller.
    sheet.DeleteShiftLeft(Area{0, GridSize{}.rows - 1, area_.first_column, area_.last_column});
  } else {
    // Without a usable argument the shape decides: B2:D3 is wider than tall and closes upward,
    // while B2:B5 or a square closes to the left.
    LONG shift = area_.columns() > area_.rows() ? kShiftUp : kShiftToLeft;
    if (args.present(0)) {
      const auto given = ArgumentAsLong(args[0]);
      if (given && (*given == kShiftUp || *given == kShiftToLeft)) shift = *given;
    }
    if (shift == kShiftUp)
      sheet.DeleteShiftUp(area_);
    else
      sheet.DeleteShiftLeft(area_);
  }
  ReturnBool(result, true);
  return S_OK;
}

HRESULT RangeObject::Call(DISPID id, const CallArguments& args, VARIANT* result, EXCEPINFO* exception) {
  Engine& engine = this->engine();
  const bool single = area_.single_cell();
  // Range(...)(r, c) = value and Range(...)(r, c): the default member with arguments is Item.
  if (id == dispid::kDefault && args.size() > 0) {
    if (!args.is_put()) return Item(args, mode_, result, exception);
    Variant item;
    if (const HRESULT hr = Item(args, mode_, item.get(), exception); Failed(hr)) return hr;
    // The cast holds because Item succeeds only through ReturnNewRange, which stores a
    // RangeObject; `item` keeps its reference while the value is put.
    auto* target = static_cast<RangeObject*>(item.get()->pdispVal);
    if (auto error = engine.PutValue(target->sheet_, target->area_, args.value())) return Raise(exception, *error);
    return S_OK;
  }
  switch (id) {
    case dispid::kDefault:
    case dispid::kValue:
    case dispid::kValue2:
    case dispid::kFormula:
      if (args.is_put()) {
        if (auto error = engine.PutValue(sheet_, area_, args.value())) return Raise(exception, *error);
        return S_OK;
      }
      // Only reads are limited to one cell; a put above goes to the whole area.
      if (!single) {
        return Raise(exception, {kObjectError, "the values of several cells cannot be read at once here"});
      }
      if (id == dispid::kFormula) {
        ReturnString(result, engine.values().Formula(sheet_, area_.first_row, area_.first_column));
      } else {
        // Value and the default member report dates as dates, Value2 as plain serial numbers.
        engine.values().Get(sheet_, area_.first_row, area_.first_column, id != dispid::kValue2, result);
      }
      return S_OK;
    default: break;
  }
  if (args.is_put() || !args.is_get()) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case dispid::kApplication: ReturnObject(result, &engine.application()); return S_OK;
    case dispid::kParent:
    case dispid::kWorksheet: ReturnObject(result, &engine.worksheet(sheet_)); return S_OK;
    case dispid::kItem: return Item(args, mode_, result, exception);
    case dispid::kCount: {
      // On B2:D9 this is 8, 3 or 24, depending on the mode.
      const std::uint64_t count = mode_ == RangeMode::kRows      ? area_.rows()
                                  : mode_ == RangeMode::kColumns ? area_.columns()
                                                                 : area_.cells();
      // A whole sheet of 1048576 by 16384 has 17179869184 cells, more than a LONG holds.
      if (count > 0x7FFFFFFF) return Raise(exception, {RuntimeErrorHr(6), "Overflow"});
      ReturnLong(result, static_cast<LONG>(count));
      return S_OK;
    }
    case dispid::kRow: ReturnLong(result, static_cast<LONG>(area_.first_row + 1)); return S_OK;
    case dispid::kColumn: ReturnLong(result, static_cast<LONG>(area_.first_column + 1)); return S_OK;
    case dispid::kAddress: ReturnString(result, Address(area_, engine.grid())); return S_OK;
    case dispid::kRows:
    case dispid::kColumns:
    case dispid::kCells: {
      const RangeMode mode = id == dispid::kRows      ? RangeMode::kRows
                             : id == dispid::kColumns ? RangeMode::kColumns
                                                      : RangeMode::kCells;
      // The requested mode replaces the range's own: Rows(2) on B2:D9 is B3:D3, whichever mode the
      // range had.
      if (args.size() > 0) return Item(args, mode, result, exception);
      ReturnNewRange(engine, result, sheet_, area_, mode);
      return S_OK;
    }
    case dispid::kDelete: return Delete(args, result);
    case dispid::kClearContents:
      engine.workbook().sheet(sheet_).ClearContents(area_);
      ReturnBool(result, true);
      return S_OK;
    case dispid::kClear: {
      const bool all_columns = area_.first_column == 0 && area_.last_column >= engine.grid().columns - 1;
      engine.workbook().sheet(sheet_).ClearArea(area_, all_columns);
      ReturnBool(result, true);
      return S_OK;
    }
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace velexcel
