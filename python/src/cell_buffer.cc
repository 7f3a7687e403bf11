#include "python/src/cell_buffer.h"

#include <utility>

namespace velcom_python {
namespace {

// A text of one line in the Latin script: printable ASCII and the Latin
// letters and signs up to U+024F (Latin-1 Supplement, Latin Extended-A and
// -B, without the C1 controls), in UTF-8. The office makes it as high as the
// cell's format makes any one-line text, whatever it says; anything else (a
// line break, another script, a combining mark) it measures.
bool IsPlainText(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte <= 0x7E) continue;
    if (i + 1 >= text.size()) return false;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next < 0x80 || next > 0xBF) return false;
    const bool latin = (byte == 0xC2 && next >= 0xA0) || (byte >= 0xC3 && byte <= 0xC8) ||
                       (byte == 0xC9 && next <= 0x8F);  // U+00A0..U+024F
    if (!latin) return false;
    ++i;
  }
  return true;
}

}  // namespace

bool CellBuffer::Put(int sheet, std::int32_t row, std::int32_t col, CalcCell&& cell) {
  std::lock_guard lock(mutex_);
  if (block_.rows.empty()) {
    block_.sheet = sheet;
    block_.top = row_ = row;
    block_.left = col;
    block_.rows.emplace_back();
  } else if (sheet == block_.sheet && row == row_ && col == next_col_) {
    // the row goes on
  } else if (sheet == block_.sheet && row == row_ + 1 && col == block_.left && block_.rows.size() < kBlockRows) {
    row_ = row;
    block_.rows.emplace_back().reserve(block_.rows.front().size());
  } else {
    return false;
  }
  next_col_ = col + 1;
  std::vector<Value>& line = block_.rows.back();
  switch (cell.kind) {
    case CalcCell::Kind::kEmpty: line.emplace_back(std::string()); break;
    case CalcCell::Kind::kText:
      if (!IsPlainText(cell.text) && (block_.measured_rows.empty() || block_.measured_rows.back() != row))
        block_.measured_rows.push_back(row);
      line.emplace_back(std::move(cell.text));
      break;
    case CalcCell::Kind::kNumber:
    case CalcCell::Kind::kBool:
      line.emplace_back(IsDateFormat(cell.format) ? cell.number + date_offset_ : cell.number);
      break;
    case CalcCell::Kind::kFormula:  // set after the block's values
      line.emplace_back(std::string());
      block_.formulas.push_back({row, col, std::move(cell.text)});
      break;
  }
  if (cell.format != 0) block_.formats.push_back({cell.format, row, col});
  return true;
}

void CellBuffer::set_date_offset(double date_offset) {
  std::lock_guard lock(mutex_);
  date_offset_ = date_offset;
}

double CellBuffer::date_offset() const {
  std::lock_guard lock(mutex_);
  return date_offset_;
}

std::optional<CellBuffer::Block> CellBuffer::Take() {
  std::lock_guard lock(mutex_);
  if (block_.rows.empty()) return std::nullopt;
  // row_ and next_col_ keep their old values, which does no harm: Put sets both again when it
  // finds no rows.
  return std::exchange(block_, Block{});
}

void CellBuffer::Refuse(int sheet, std::int32_t row, std::int32_t col) {
  std::lock_guard lock(mutex_);
  if (refused_++ == 0) first_refused_ = Position{sheet, row, col};
}

std::int64_t CellBuffer::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

std::optional<CellBuffer::Position> CellBuffer::first_refused() const {
  std::lock_guard lock(mutex_);
  return first_refused_;
}

void CellBuffer::Fail(std::string reason) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(reason);
}

std::optional<std::string> CellBuffer::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace velcom_python
