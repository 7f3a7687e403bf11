// The puts into a document's cells not yet written: rows of one sheet, each
// a run of cells from one column, one under another, up to a block's worth.
// A put that does not continue the block waits until the block is written;
// the block is written as one rectangle of values, then its number formats
// and formulas. Thread-safe: puts come from the component's calls, blocks
// are taken by the script that writes them.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "python/src/calc_cell.h"

namespace velcom_python {

class CellBuffer {
 public:
  static constexpr std::size_t kBlockRows = 8192;  // few writes, and the user sees rows arrive

  // What a block cell's place takes in the rectangle: a number, or a text
  // ("" for an empty cell and for a formula's place).
  using Value = std::variant<double, std::string>;
  struct Format {
    int format;
    std::int32_t row, col;
  };
  struct Formula {
    std::int32_t row, col;
    std::string text;
  };
  struct Block {
    int sheet = -1;
    std::int32_t top = 0, left = 0;
    std::vector<std::vector<Value>> rows;
    std::vector<Format> formats;
    std::vector<Formula> formulas;
    // The rows holding a text whose height the office measures (a line
    // break, a script other than Latin), in order, each once.
    std::vector<std::int32_t> measured_rows;
  };
  struct Position {
    int sheet;
    std::int32_t row, col;
  };

  // `date_offset` turns an automation date into a serial of the document.
  explicit CellBuffer(double date_offset) : date_offset_(date_offset) {}

  // A buffer made before its document was reached learns the offset then,
  // before the first date is put.
  void set_date_offset(double date_offset);
  double date_offset() const;

  // Appends the put (row and column 0-based) when it continues the block or
  // the buffer is empty; false, and nothing changed, when the block must be
  // written first.
  bool Put(int sheet, std::int32_t row, std::int32_t col, CalcCell&& cell);
  // The block, leaving the buffer empty; nothing when it was empty.
  std::optional<Block> Take();

  // A put the cell refused; the first one is remembered.
  void Refuse(int sheet, std::int32_t row, std::int32_t col);
  std::int64_t refused() const;
  std::optional<Position> first_refused() const;

  // Once a block could not be written, every put fails with its reason.
  void Fail(std::string reason);
  std::optional<std::string> failure() const;

 private:
  mutable std::mutex mutex_;
  double date_offset_;
  Block block_;
  std::int32_t row_ = 0, next_col_ = 0;  // the last row's index and the column after its last cell
  std::int64_t refused_ = 0;
  std::optional<Position> first_refused_;
  std::optional<std::string> failure_;
};

}  // namespace velcom_python
