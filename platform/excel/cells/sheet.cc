/*
 * Keeps a sheet's cells in row slots, each sorted by column, so that lookups are binary searches
 * and a fill from left to right only appends. Formulas and unusual markup sit in extended_, whose
 * ids the cells carry; a method that drops or overwrites a cell passes it to Release first and
 * keeps cell_count_ in step. Edits that change or move values widen changed_area_ through Touch,
 * while a mere change of format only sets changed_.
 */
#include "platform/excel/cells/sheet.h"

#include <algorithm>

namespace velexcel {
namespace {

auto ColumnLess = [](const Cell& cell, std::uint32_t column) { return cell.column() < column; };

constexpr std::uint32_t kLastRow = GridSize{}.rows - 1;
constexpr std::uint32_t kLastColumn = GridSize{}.columns - 1;

}  // namespace

Sheet::Row& Sheet::RowFor(std::uint32_t row) {
  if (row >= rows_.size()) rows_.resize(std::size_t{row} + 1);
  return rows_[row];
}

// The pointer is null when nothing is stored there. A later change to the row can move its cells,
// so it must not be kept across one.
const Cell* Sheet::Find(std::uint32_t row, std::uint32_t column) const {
  if (row >= rows_.size()) return nullptr;
  const auto& cells = rows_[row].cells;
  const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnLess);
  return it != cells.end() && it->column() == column ? &*it : nullptr;
}

void Sheet::SettleRow(std::uint32_t row) {
  if (row >= rows_.size()) return;
  auto& cells = rows_[row].cells;
  row_size_hint_ = cells.size();
  // Spare room of up to an eighth plus one cell is tolerated: 80 cells may keep a capacity of 91,
  // but 128 is shrunk.
  if (cells.capacity() > cells.size() + cells.size() / 8 + 1) cells.shrink_to_fit();
}

void Sheet::Compact() { SettleRow(last_row_); }

// Grows one bounding rectangle, so it may cover cells that did not change: touching row 0, column
// 0 and then row 2, column 2 gives all nine cells between.
void Sheet::Touch(const Area& area) {
  if (!changed_area_) {
    changed_area_ = area;
    return;
  }
  Area& seen = *changed_area_;
  seen.first_row = std::min(seen.first_row, area.first_row);
  seen.last_row = std::max(seen.last_row, area.last_row);
  seen.first_column = std::min(seen.first_column, area.first_column);
  seen.last_column = std::max(seen.last_column, area.last_column);
}

// Empties the cell's side record and offers its id for reuse. Call it exactly once per dropped
// cell: a second call would list the id twice, and two later cells would share one record.
void Sheet::Release(const Cell& cell) {
  if (!cell.is(OtherType::kExtended)) return;
  const std::uint32_t id = cell.other_value();
  extended_[id] = ExtendedCell{};
  free_extended_.push_back(id);
}

void Sheet::Put(std::uint32_t row, const Cell& cell) {
  changed_ = true;
  TouchCell(row, cell.column());
  if (row != last_row_) {
    SettleRow(last_row_);
    last_row_ = row;
  }
  auto& cells = RowFor(row).cells;
  // The size of the row settled last is the guess for this one, which saves regrowing the vector
  // when rows are equally long.
  if (cells.empty() && row_size_hint_ > 0) cells.reserve(row_size_hint_);
  if (cells.empty() || cells.back().column() < cell.column()) {
    cells.push_back(cell);
    ++cell_count_;
    return;
  }
  const auto it = std::lower_bound(cells.begin(), cells.end(), cell.column(), ColumnLess);
  if (it != cells.end() && it->column() == cell.column()) {
    // The old record must go before the cell is overwritten, since the cell holds the only id
    // leading to it. The count stays, as one cell replaces another.
    Release(*it);
    *it = cell;
  } else {
    cells.insert(it, cell);
    ++cell_count_;
  }
}

void Sheet::Erase(std::uint32_t row, std::uint32_t column) {
  if (row >= rows_.size()) return;
  auto& cells = rows_[row].cells;
  const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnLess);
  if (it == cells.end() || it->column() != column) return;
  changed_ = true;
  TouchCell(row, column);
  Release(*it);
  cells.erase(it);
  --cell_count_;
}

void Sheet::SetStyle(std::uint32_t row, std::uint32_t column, std::uint16_t style) {
  if (row >= rows_.size()) return;
  auto& cells = rows_[row].cells;
  const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnLess);
  if (it == cells.end() || it->column() != column || it->style() == style) return;
  changed_ = true;
  it->set_style(style);
}

void Sheet::Clear() {
  std::vector<Row>().swap(rows_);
  // Entry 0 must remain the empty string: rows without markup, and rows past the last slot, refer
  // to it.
  row_attributes_.assign(1, std::string());
  std::vector<ExtendedCell>().swap(extended_);
  free_extended_.clear();
  cell_count_ = 0;
  last_row_ = 0;
  row_size_hint_ = 0;
  changed_ = true;
  Touch({0, kLastRow, 0, kLastColumn});
}

void Sheet::ClearArea(const Area& area, bool whole_rows) {
  changed_ = true;
  Touch(area);
  // Adding in 64 bits keeps the largest last_row from wrapping to 0. With 10 slots and an area
  // down to the grid's last row, the loop ends at 10.
  const std::uint32_t end = std::min<std::uint64_t>(rows_.size(), std::uint64_t{area.last_row} + 1);
  for (std::uint32_t r = area.first_row; r < end; ++r) {
    auto& cells = rows_[r].cells;
    const auto first = std::lower_bound(cells.begin(), cells.end(), area.first_column, ColumnLess);
    auto last = first;
    while (last != cells.end() && last->column() <= area.last_column) {
      Release(*last);
      ++last;
    }
    cell_count_ -= static_cast<std::uint64_t>(last - first);
    cells.erase(first, last);
    if (whole_rows) rows_[r].attributes = 0;
  }
}

void Sheet::ClearContents(const Area& area) {
  changed_ = true;
  Touch(area);
  const std::uint32_t end = std::min<std::uint64_t>(rows_.size(), std::uint64_t{area.last_row} + 1);
  for (std::uint32_t r = area.first_row; r < end; ++r) {
    auto& cells = rows_[r].cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), area.first_column, ColumnLess);
    while (it != cells.end() && it->column() <= area.last_column) {
      Release(*it);
      // A cell of style 0 has no format to keep, so it is removed; others stay as blanks and still
      // count.
      if (it->style() != 0) {
        *it = Cell::Blank(it->column(), it->style());
        ++it;
      } else {
        it = cells.erase(it);
        --cell_count_;
      }
    }
  }
}

// `first` must not exceed `last`. Row markup moves up with its slot, so deleting rows 2 to 4
// brings old row 5, formatting included, to slot 2.
void Sheet::DeleteRows(std::uint32_t first, std::uint32_t last) {
  changed_ = true;
  Touch({first, kLastRow, 0, kLastColumn});  // the rows below move up
  if (first >= rows_.size()) return;
  const auto begin = rows_.begin() + first;
  const auto end = rows_.begin() + std::min<std::uint64_t>(rows_.size(), std::uint64_t{last} + 1);
  for (auto it = begin; it != end; ++it) {
    for (const Cell& cell : it->cells) Release(cell);
    cell_count_ -= it->cells.size();
  }
  rows_.erase(begin, end);
  // Slots have shifted, so the remembered index may now mean another row or none.
  last_row_ = 0;
}

void Sheet::DeleteShiftUp(const Area& area) {
  ClearArea(area, false);
  Touch({area.first_row, kLastRow, area.first_column, area.last_column});
  const std::uint32_t height = static_cast<std::uint32_t>(area.rows());
  // Going downwards, each target's columns are already empty, cleared above or vacated by an
  // earlier step: with rows 2 and 3 deleted, row 4 moves to 2, 5 to 3, then 6 to 4. The slot alone
  // gives a cell's row, so cells move unchanged and keep their side records; row formatting stays
  // where it is.
  for (std::uint64_t r = area.first_row; r + height < rows_.size(); ++r) {
    auto& source = rows_[r + height].cells;
    auto& target = rows_[r].cells;
    const auto from = std::lower_bound(source.begin(), source.end(), area.first_column, ColumnLess);
    auto to = from;
    while (to != source.end() && to->column() <= area.last_column) ++to;
    const auto at = std::lower_bound(target.begin(), target.end(), area.first_column, ColumnLess);
    target.insert(at, from, to);
    source.erase(from, to);
  }
}

void Sheet::DeleteShiftLeft(const Area& area) {
  ClearArea(area, false);
  Touch({area.first_row, area.last_row, area.first_column, kLastColumn});
  const auto width = static_cast<std::uint16_t>(area.columns());
  const std::uint32_t end = std::min<std::uint64_t>(rows_.size(), std::uint64_t{area.last_row} + 1);
  for (std::uint32_t r = area.first_row; r < end; ++r) {
    for (Cell& cell : rows_[r].cells) {
      // The cleared gap is exactly `width` columns, so the order holds without sorting: deleting
      // columns 2 and 3 turns column 4 into 2 and 7 into 5.
      if (cell.column() > area.last_column) cell.set_column(static_cast<std::uint16_t>(cell.column() - width));
    }
  }
}

std::span<const Cell> Sheet::row(std::uint32_t row) const {
  if (row >= rows_.size()) return {};
  return rows_[row].cells;
}

const std::string& Sheet::row_attributes(std::uint32_t row) const {
  if (row >= rows_.size()) return row_attributes_[0];
  return row_attributes_[rows_[row].attributes];
}

// Adding markup can move the stored strings, so a reference from row_attributes must not be held
// across this call.
void Sheet::set_row_attributes(std::uint32_t row, std::string markup) {
  if (markup.empty()) {
    if (row < rows_.size()) rows_[row].attributes = 0;
    return;
  }
  row_attributes_.push_back(std::move(markup));
  RowFor(row).attributes = static_cast<std::uint32_t>(row_attributes_.size() - 1);
}

// The id belongs to the caller until a cell carrying it is stored with Put; after that, Release
// gives it back.
std::uint32_t Sheet::AddExtended(ExtendedCell record) {
  if (!free_extended_.empty()) {
    const std::uint32_t id = free_extended_.back();
    free_extended_.pop_back();
    extended_[id] = std::move(record);
    return id;
  }
  extended_.push_back(std::move(record));
  return static_cast<std::uint32_t>(extended_.size() - 1);
}

std::optional<Area> Sheet::UsedArea() const {
  std::optional<Area> used;
  for (std::uint32_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    if (row.cells.empty() && row.attributes == 0) continue;
    if (!used) {
      // The columns start inverted, so the first row with cells sets both: cells at columns 2 and
      // 5 of row 3 and a formatted row 7 give rows 3 to 7, columns 2 to 5.
      used = Area{r, r, Cell::kMaxColumns, 0};
    }
    used->last_row = r;
    if (!row.cells.empty()) {
      used->first_column = std::min<std::uint32_t>(used->first_column, row.cells.front().column());
      used->last_column = std::max<std::uint32_t>(used->last_column, row.cells.back().column());
    }
  }
  if (used && used->first_column > used->last_column) {
    // Only formatted rows, no cells: their first column.
    used->first_column = used->last_column = 0;
  }
  return used;
}

// An estimate from reserved capacity rather than size; row markup and the XML around the cells are
// not counted.
std::size_t Sheet::memory_bytes() const {
  std::size_t total = rows_.capacity() * sizeof(Row);
  for (const Row& row : rows_) total += row.cells.capacity() * sizeof(Cell);
  for (const auto& record : extended_) {
    total += sizeof record + record.cell_attributes.capacity() + record.formula_attributes.capacity() +
             record.formula.capacity() + record.cached_text.capacity();
  }
  return total;
}

}  // namespace velexcel
