/*
 * Builds the object tree around one workbook and serves it: range objects come from a pool, value
 * puts pass through with refusals counted, and reference texts become a sheet and an area. The
 * objects are created with a reference back to the engine and owned by it. Resolve reports
 * failures through its error parameter, so callers get a message ready to raise.
 */
#include "platform/excel/automation/engine.h"

#include "platform/excel/automation/objects.h"

namespace velexcel {

std::shared_ptr<Engine> Engine::Create(std::unique_ptr<Workbook> workbook, std::string workbook_name,
                                       std::string log_path) {
  return std::make_shared<Engine>(Private{}, std::move(workbook), std::move(workbook_name), std::move(log_path));
}

// values_ is built from *workbook_, which works because workbook_ is declared first in the class;
// members initialise in declaration order, whatever the order written here.
Engine::Engine(Private, std::unique_ptr<Workbook> workbook, std::string workbook_name, std::string log_path)
    : workbook_(std::move(workbook)),
      values_(*workbook_),
      log_(std::move(log_path)),
      workbook_name_(std::move(workbook_name)) {
  application_ = std::make_unique<ApplicationObject>(*this);
  workbook_object_ = std::make_unique<WorkbookObject>(*this);
  sheets_ = std::make_unique<SheetsObject>(*this, false);
  worksheets_ = std::make_unique<SheetsObject>(*this, true);
  for (std::size_t i = 0; i < workbook_->sheet_count(); ++i) {
    // Position in this list equals the sheet's index in the workbook, which worksheet(index)
    // relies on.
    worksheet_objects_.push_back(std::make_unique<WorksheetObject>(*this, i));
  }
}

// Defined here, where objects.h is included, because destroying the unique_ptr members needs the
// complete object types.
Engine::~Engine() = default;

RangeObject& Engine::MakeRange(std::size_t sheet, const Area& area, RangeMode mode) {
  RangeObject* range;
  if (!free_ranges_.empty()) {
    range = free_ranges_.back();
    free_ranges_.pop_back();
  } else {
    ranges_.push_back(std::make_unique<RangeObject>(*this));
    range = ranges_.back().get();
    // Leaves room for every range ever made, so Recycle can push one back without allocating. This
    // holds as long as a range is recycled once per use; twice would also hand it to two callers.
    free_ranges_.reserve(ranges_.size());
  }
  range->Reset(sheet, area, mode);
  return *range;
}

void Engine::Recycle(RangeObject* range) { free_ranges_.push_back(range); }

std::optional<CallError> Engine::PutValue(std::size_t sheet, const Area& area, const velcom::VARIANT& value) {
  auto error = values_.Put(sheet, area, value);
  if (error) {
    if (refused_puts_.cells == 0) {
      // The initialiser order is first row, last row, first column, last column, so this is the
      // single top-left cell of the refused area. Later refusals only add to the count.
      const Area first{area.first_row, area.first_row, area.first_column, area.first_column};
      refused_puts_.first = QuoteSheetName(workbook_->sheet(sheet).name()) + "!" + FormatRelative(first);
    }
    refused_puts_.cells += area.cells();
  }
  return error;
}

std::optional<SheetArea> Engine::Resolve(std::string_view reference, std::size_t scope, bool bound,
                                         CallError& error) const {
  const Workbook& workbook = *workbook_;
  auto within_grid = [&](Area area) -> std::optional<Area> {
    // Whole rows and columns of a name end where this grid ends.
    if (area.first_row >= grid_.rows || area.first_column >= grid_.columns) return std::nullopt;
    // A name's area that ends on the default grid's last row is taken to mean whole columns. With
    // grid_.rows at 65536 its last row becomes 65535, while a name that ends at any other row
    // beyond the grid is refused.
    if (area.last_row == GridSize{}.rows - 1) area.last_row = grid_.rows - 1;
    if (area.last_column == GridSize{}.columns - 1) area.last_column = grid_.columns - 1;
    if (area.last_row >= grid_.rows || area.last_column >= grid_.columns) return std::nullopt;
    return area;
  };
  // Cell references are tried before names, so a text that parses as a reference is never looked
  // up as a name.
  if (const auto qualified = ParseQualifiedArea(reference, grid_)) {
    std::size_t sheet = scope;
    if (!qualified->sheet.empty()) {
      const auto found = workbook.FindSheet(qualified->sheet);
      if (!found) {
        error = {kObjectError, "the workbook has no sheet \"" + qualified->sheet + "\""};
        return std::nullopt;
      }
      sheet = *found;
    }
    // Without a sheet prefix the sheet equals scope and passes; a prefix naming the bound sheet
    // itself is also accepted.
    if (bound && sheet != scope) {
      error = {kObjectError, "\"" + std::string(reference) + "\" is not on this sheet"};
      return std::nullopt;
    }
    if (!workbook.is_worksheet(sheet)) {
      error = {kObjectError, "\"" + workbook.sheet(sheet).name() + "\" is not a worksheet"};
      return std::nullopt;
    }
    return SheetArea{sheet, qualified->area};
  }
  if (const auto named = workbook.ResolveName(reference, scope)) {
    if (bound && named->first != scope) {
      error = {kObjectError, "the name \"" + std::string(reference) + "\" refers to another sheet"};
      return std::nullopt;
    }
    const auto area = within_grid(named->second);
    // Unlike the branch above, where the parser was given grid_, a name's stored area has not yet
    // been checked against this grid.
    if (!area || !workbook.is_worksheet(named->first)) {
      error = {kObjectError, "the name \"" + std::string(reference) + "\" refers to no cells of this workbook"};
      return std::nullopt;
    }
    return SheetArea{named->first, *area};
  }
  error = {kObjectError, "\"" + std::string(reference) + "\" is neither a cell reference nor a name of this workbook"};
  return std::nullopt;
}

}  // namespace velexcel
