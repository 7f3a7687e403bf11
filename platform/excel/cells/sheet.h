// One worksheet's cells, held compactly: a slot per row in use, each a vector
// of 12-byte cells sorted by column. Formulas and cells with attributes we do
// not model live in a side table (ExtendedCell). The XML around the cells
// (everything but <sheetData>) is kept as the file had it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/excel/cells/a1_address.h"
#include "platform/excel/cells/cell.h"

namespace velexcel {

// A formula, or a cell whose markup carries more than a value and a style.
struct ExtendedCell {
  enum class Cached : std::uint8_t { kNone, kNumber, kString, kBool, kError };

  std::string cell_attributes;  // further attributes of <c>, as markup (" cm=\"1\"")
  bool has_formula = false;
  std::string formula_attributes;  // attributes of <f>, as markup (" t=\"shared\" si=\"0\"")
  std::string formula;             // the formula's text, without "="
  Cached cached = Cached::kNone;
  std::string cached_text;  // the cached value as <v> holds it
};

// The markup of the part around <sheetData>, kept to write it back.
struct SheetMarkup {
  std::string prefix;            // element prefix of the main namespace ("" or "x:")
  std::string before_dimension;  // everything before <dimension>, or before <sheetData> when absent
  bool has_dimension = false;
  std::string before_sheet_data;  // after <dimension> up to <sheetData>
  std::string after_sheet_data;   // from the end of </sheetData> to the end
};

class Sheet {
 public:
  explicit Sheet(std::string name) : name_(std::move(name)) {}
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  const std::string& name() const { return name_; }

  const Cell* Find(std::uint32_t row, std::uint32_t column) const;
  // Stores `cell` at `row`, replacing what the column held.
  void Put(std::uint32_t row, const Cell& cell);
  void Erase(std::uint32_t row, std::uint32_t column);
  // Gives a stored cell another format; its value stays.
  void SetStyle(std::uint32_t row, std::uint32_t column, std::uint16_t style);
  // Removes every cell and every row's formatting.
  void Clear();
  // Removes the cells of an area; whole rows also lose their formatting.
  void ClearArea(const Area& area, bool whole_rows);
  // Removes the values of an area's cells but keeps their formats.
  void ClearContents(const Area& area);
  // Deletes rows first..last; the rows below move up.
  void DeleteRows(std::uint32_t first, std::uint32_t last);
  // Deletes an area's cells; the cells below it (in its columns) move up.
  void DeleteShiftUp(const Area& area);
  // Deletes an area's cells; the cells right of it (in its rows) move left.
  void DeleteShiftLeft(const Area& area);

  std::uint32_t row_slots() const { return static_cast<std::uint32_t>(rows_.size()); }
  std::span<const Cell> row(std::uint32_t row) const;
  // Markup of a row's own attributes other than r and spans (" ht=\"20\""), or "".
  const std::string& row_attributes(std::uint32_t row) const;
  void set_row_attributes(std::uint32_t row, std::string markup);

  std::uint32_t AddExtended(ExtendedCell record);
  const ExtendedCell& extended(std::uint32_t id) const { return extended_[id]; }

  // The smallest area holding every stored cell and formatted row; empty for an empty sheet.
  std::optional<Area> UsedArea() const;
  std::uint64_t cell_count() const { return cell_count_; }
  std::size_t memory_bytes() const;

  // Settles the storage of the row written last (call when a fill is done).
  void Compact();

  // The sheet was read with formulas whose values depend on other cells.
  bool has_formulas() const { return has_formulas_; }
  void set_has_formulas() { has_formulas_ = true; }

  bool changed() const { return changed_; }
  void mark_changed() { changed_ = true; }
  void mark_unchanged() {
    changed_ = false;
    changed_area_.reset();
  }
  // The smallest area holding every cell whose value changed since the sheet
  // was read (cells that moved included); empty when none did.
  const std::optional<Area>& changed_area() const { return changed_area_; }

  SheetMarkup& markup() { return markup_; }
  const SheetMarkup& markup() const { return markup_; }
  // Index of the sheet's part among the original package's entries; empty for a new sheet.
  std::optional<std::uint64_t> source_entry;
  std::string part_name;  // "xl/worksheets/sheet1.xml"

 private:
  struct Row {
    std::vector<Cell> cells;
    std::uint32_t attributes = 0;  // index into row_attributes_, 0 for none
  };

  Row& RowFor(std::uint32_t row);
  void Release(const Cell& cell);
  void SettleRow(std::uint32_t row);
  void Touch(const Area& area);
  void TouchCell(std::uint32_t row, std::uint32_t column) { Touch({row, row, column, column}); }

  std::string name_;
  std::vector<Row> rows_;
  std::vector<std::string> row_attributes_{std::string()};
  std::vector<ExtendedCell> extended_;
  std::vector<std::uint32_t> free_extended_;
  std::uint64_t cell_count_ = 0;
  std::uint32_t last_row_ = 0;
  std::size_t row_size_hint_ = 0;
  bool changed_ = false;
  std::optional<Area> changed_area_;
  bool has_formulas_ = false;
  SheetMarkup markup_;
};

}  // namespace velexcel
