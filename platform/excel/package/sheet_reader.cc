/*
 * Parses a worksheet chunk by chunk, storing the cells of <sheetData> in the sheet and keeping the
 * markup around them as raw bytes. Consume feeds the parser, whose callbacks open rows and cells,
 * gather their text and let EndCell build the cell. The callbacks also note byte offsets in the
 * part, and Consume and Done use these to cut the raw markup. Chunks must arrive in order and
 * without gaps, followed by one call to Done.
 */
#include "platform/excel/package/sheet_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/excel/cells/value_typing.h"
#include "platform/excel/package/markup_text.h"
#include "platform/excel/package/spreadsheet_names.h"
#include "platform/excel/package/workbook_error.h"
#include "platform/sys/convert.h"

namespace velexcel {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

bool ParseUnsigned(std::string_view text, std::uint64_t& value) {
  text = Trim(text);
  // from_chars stops at the first character it cannot use, so the end is compared to reject "12a".
  // `value` may have been changed even when the result is false.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseDouble(std::string_view text, double& value) {
  text = Trim(text);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", which are no cell values.
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The column of a cell reference such as "AB12" (the row part is the row's).
bool ParseColumn(std::string_view reference, std::uint32_t& column) {
  std::uint32_t value = 0;
  std::size_t i = 0;
  // Letters count in base 26 from A = 1: "AB12" gives 1 * 26 + 2 = 28, stored as column 27.
  // Stopping at four letters keeps the value far from overflow, and a fifth letter fails the digit
  // check below.
  for (; i < reference.size() && i < 4; ++i) {
    const char c = static_cast<char>(reference[i] & ~0x20);
    if (c < 'A' || c > 'Z') break;
    value = value * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  if (i == 0 || value > Cell::kMaxColumns) return false;
  for (std::size_t j = i; j < reference.size(); ++j) {
    if (reference[j] < '0' || reference[j] > '9') return false;
  }
  column = value - 1;
  return true;
}

void AppendAttributeMarkup(std::string& out, const char* name, const char* value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendAttribute(out, value);
  out += '"';
}

std::optional<CellError> ErrorFromText(std::string_view text) {
  text = Trim(text);
  for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
    // The position in kErrorTexts is taken as the enum value, so the table and CellError must keep
    // the same order.
    if (kErrorTexts[i] == text) return static_cast<CellError>(i);
  }
  return std::nullopt;
}

// "2024-03-05T10:30:00" (fractions and a zone dropped) as a date serial.
std::optional<double> IsoDateSerial(std::string_view text) {
  std::string plain(Trim(text));
  if (const auto t = plain.find('T'); t != std::string::npos) plain[t] = ' ';
  // The search starts after the ten characters of the date. Cutting at the dot also drops a zone
  // behind it: "2024-03-05T10:30:00.5Z" becomes "2024-03-05 10:30:00".
  if (const auto dot = plain.find('.', 10); dot != std::string::npos) plain.resize(dot);
  if (!plain.empty() && plain.back() == 'Z') plain.pop_back();
  return velsys::ParseDate(plain);
}

}  // namespace

SheetReader::SheetReader(Sheet& sheet, StringPool& strings, std::uint32_t shared_strings, const ReadLimits& limits,
                         CellBudget& budget)
    : XmlStreamReader(sheet.part_name),
      sheet_(sheet),
      strings_(strings),
      shared_strings_(shared_strings),
      limits_(limits),
      budget_(budget) {}

bool SheetReader::Is(std::string_view name, std::string_view local) const {
  return name.size() == prefix_.size() + local.size() && name.substr(0, prefix_.size()) == prefix_ &&
         name.substr(prefix_.size()) == local;
}

void SheetReader::Consume(const char* data, std::size_t size) {
  const std::uint64_t chunk_start = fed_;
  const bool tail_was_started = tail_started_;
  if (!head_complete_) {
    // Everything kept so far lies before the cells.
    if (head_.size() > limits_.max_markup_bytes) {
      throw WorkbookError(part_name() + ": more markup around the cells than this engine keeps");
    }
    // The whole chunk is kept before parsing, because it is not yet known whether <sheetData>
    // begins in it. Done cuts off what lies past that point.
    head_.append(data, size);
  }
  // The callbacks run inside this call and may set sheet_data_closed_, head_complete_ and the
  // offsets that the rest of this method reads.
  Feed(data, size);
  fed_ += size;
  if (tail_was_started) {
    tail_.append(data, size);
  } else if (sheet_data_closed_) {
    tail_started_ = true;
    // Offsets count from the start of the part, so they are made relative to the chunk. If a chunk
    // of 1,000 bytes starts at 8,000 and the cells end at 8,200, the tail takes the 800 bytes from
    // data + 200.
    if (sheet_data_end_ >= chunk_start) {
      tail_.assign(data + (sheet_data_end_ - chunk_start), chunk_start + size - sheet_data_end_);
    } else if (sheet_data_end_ >= previous_chunk_start_) {
      tail_.assign(previous_chunk_, sheet_data_end_ - previous_chunk_start_);
      tail_.append(data, size);
    } else {
      throw WorkbookError(part_name() + ": the end of <sheetData> could not be placed");
    }
  }
  // The start offset is checked as well, since a single large chunk can carry the head past the
  // limit before the test above sees it.
  if (tail_.size() > limits_.max_markup_bytes || (head_complete_ && sheet_data_start_ > limits_.max_markup_bytes)) {
    throw WorkbookError(part_name() + ": more markup around the cells than this engine keeps");
  }
  if (!tail_started_) {
    // Only the last bytes: an end tag reported late starts no further back.
    const std::size_t keep = std::min<std::size_t>(size, 4096);
    previous_chunk_.assign(data + size - keep, keep);
    previous_chunk_start_ = chunk_start + size - keep;
  } else {
    // Swapping with an empty string gives the memory back, where clear() could keep it.
    std::string().swap(previous_chunk_);
  }
}

void SheetReader::Done() {
  // Must come first: ending the parse may still deliver events or report an incomplete document,
  // and the checks below rely on the final state.
  Finish();
  if (!sheet_data_closed_) throw WorkbookError(part_name() + ": the sheet has no <sheetData>");
  SheetMarkup& markup = sheet_.markup();
  markup.prefix = prefix_;
  head_.resize(sheet_data_start_);
  // The <dimension> element is left out and its place remembered by splitting the head around it,
  // so a new range can be written between the halves. Without one, the whole head goes into
  // before_dimension.
  if (dimension_seen_ && dimension_end_ <= sheet_data_start_) {
    markup.has_dimension = true;
    markup.before_dimension = head_.substr(0, dimension_start_);
    markup.before_sheet_data = head_.substr(dimension_end_);
  } else {
    markup.before_dimension = std::move(head_);
  }
  markup.after_sheet_data = std::move(tail_);
  sheet_.Compact();
}

// Sorts elements by depth: the root is 1, <sheetData> 2, rows 3, cells 4 and their <v>, <f> and
// <is> 5. Names are compared only at the expected depth, so equal names nested elsewhere are not
// taken for cells.
void SheetReader::OnStart(std::string_view name, const char** attributes) {
  ++depth_;
  if (!seen_root_) {
    seen_root_ = true;
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
      const std::string_view key = a[0];
      if (!IsMainNamespace(a[1])) continue;
      if (key == "xmlns")
        prefix_.clear();
      else if (key.substr(0, 6) == "xmlns:")
        prefix_ = std::string(key.substr(6)) + ":";
    }
    if (!Is(name, "worksheet")) Fail("the part is not a worksheet");
    return;
  }
  // Kept for OnEnd, where a self-closed element reports length 0 and its end has to be worked out
  // from its start tag.
  pending_start_ = EventOffset();
  pending_length_ = EventLength();
  if (!sheet_data_seen_) {
    if (depth_ == 2 && Is(name, "sheetData")) {
      sheet_data_seen_ = true;
      // From here on Consume stops adding chunks to the head.
      head_complete_ = true;
      sheet_data_start_ = pending_start_;
      sheet_data_depth_ = depth_;
    } else if (depth_ == 2 && Is(name, "dimension")) {
      dimension_seen_ = true;
      dimension_start_ = pending_start_;
      dimension_end_ = pending_start_ + pending_length_;
    }
    return;
  }
  if (sheet_data_closed_) return;
  if (depth_ == sheet_data_depth_ + 1) {
    if (Is(name, "row")) StartRow(attributes);
    return;
  }
  if (depth_ == sheet_data_depth_ + 2) {
    if (row_open_ && Is(name, "c")) StartCell(attributes);
    return;
  }
  if (!in_cell_) return;
  if (depth_ == sheet_data_depth_ + 3) {
    if (Is(name, "v")) {
      has_value_ = true;
      value_.clear();
      capture_ = Capture::kValue;
    } else if (Is(name, "f")) {
      has_formula_ = true;
      formula_.clear();
      formula_attributes_.clear();
      // The attributes are kept as markup instead of being interpreted, so shared and array
      // formulas retain their ranges and indexes.
      for (const char** a = attributes; a[0] != nullptr; a += 2) AppendAttributeMarkup(formula_attributes_, a[0], a[1]);
      capture_ = Capture::kFormula;
    } else if (Is(name, "is")) {
      has_inline_ = true;
      inline_.clear();
      inline_depth_ = depth_;
    }
    return;
  }
  // Anything deeper matters only within <is>, where each <t> outside phonetic runs adds to the
  // inline text.
  if (inline_depth_ == 0) return;
  if (Is(name, "rPh")) {
    if (phonetic_depth_ == 0) phonetic_depth_ = depth_;
  } else if (Is(name, "t") && phonetic_depth_ == 0) {
    capture_ = Capture::kInline;
  }
}

void SheetReader::OnEnd(std::string_view name) {
  const int depth = depth_--;
  if (!sheet_data_seen_) {
    if (depth == 2 && Is(name, "dimension")) {
      dimension_end_ = EventLength() == 0 ? pending_start_ + pending_length_ : EventOffset() + EventLength();
    }
    return;
  }
  if (sheet_data_closed_) return;
  if (depth == sheet_data_depth_) {
    sheet_data_closed_ = true;
    // The end offset lies just past the closing tag, or past the start tag of a self-closed
    // <sheetData/>, and is the first byte of the tail.
    sheet_data_end_ = EventLength() == 0 ? pending_start_ + pending_length_ : EventOffset() + EventLength();
    return;
  }
  if (depth == sheet_data_depth_ + 1) {
    row_open_ = false;
  } else if (depth == sheet_data_depth_ + 2) {
    if (in_cell_) EndCell();
  } else if (in_cell_) {
    if (depth == sheet_data_depth_ + 3) {
      // Closing <v>, <f> or <is> ends the capture, so white space before the next element is not
      // added to a value.
      capture_ = Capture::kNone;
      inline_depth_ = 0;
    } else {
      if (depth == phonetic_depth_) phonetic_depth_ = 0;
      if (capture_ == Capture::kInline) capture_ = Capture::kNone;
    }
  }
}

void SheetReader::OnText(std::string_view text) {
  std::string* target = nullptr;
  switch (capture_) {
    case Capture::kNone: return;
    case Capture::kValue: target = &value_; break;
    case Capture::kFormula: target = &formula_; break;
    case Capture::kInline: target = &inline_; break;
  }
  if (target->size() + text.size() > limits_.max_text_bytes) {
    Fail("a cell holds more text than this engine reads");
    return;
  }
  target->append(text);
}

void SheetReader::StartRow(const char** attributes) {
  row_open_ = true;
  // A row without a number follows the previous one. Numbers in the file count from 1 and row_
  // from 0, so r="5" is stored as 4.
  std::int64_t row = last_row_ + 1;
  std::string markup;
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view key = a[0];
    if (key == "r") {
      std::uint64_t number = 0;
      if (!ParseUnsigned(a[1], number) || number == 0 || number > GridSize{}.rows) {
        Fail("a row number is out of range");
        return;
      }
      row = static_cast<std::int64_t>(number - 1);
    } else if (key != "spans") {
      AppendAttributeMarkup(markup, a[0], a[1]);
    }
  }
  // The check in the loop covers written numbers; this one catches an implied row after the last.
  if (row >= static_cast<std::int64_t>(GridSize{}.rows)) {
    Fail("a row number is out of range");
    return;
  }
  row_ = static_cast<std::uint32_t>(row);
  last_row_ = row;
  // Lets a first cell without a reference land in column 0.
  last_column_ = -1;
  if (markup.size() > limits_.max_row_markup_bytes) {
    Fail("a row carries more attributes than this engine keeps");
    return;
  }
  if (!markup.empty()) sheet_.set_row_attributes(row_, std::move(markup));
}

void SheetReader::StartCell(const char** attributes) {
  in_cell_ = true;
  // A cell without a reference takes the column after the previous cell; an "r" attribute below
  // overrides this.
  column_ = static_cast<std::uint32_t>(last_column_ + 1);
  style_ = 0;
  type_.clear();
  cell_extra_.clear();
  has_value_ = has_formula_ = has_inline_ = false;
  value_.clear();
  formula_.clear();
  inline_.clear();
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view key = a[0];
    if (key == "r") {
      if (!ParseColumn(a[1], column_)) {
        Fail("a cell reference is not valid");
        return;
      }
    } else if (key == "s") {
      std::uint64_t style = 0;
      // Styles are stored in 16 bits, so a larger index would be cut to a different style.
      if (!ParseUnsigned(a[1], style) || style > 0xFFFF) {
        Fail("a cell style is out of range");
        return;
      }
      style_ = static_cast<std::uint16_t>(style);
    } else if (key == "t") {
      type_ = a[1];
    } else {
      // Other attributes reach the sheet only through the formula record that EndCell builds.
      AppendAttributeMarkup(cell_extra_, a[0], a[1]);
    }
  }
  if (column_ >= Cell::kMaxColumns) {
    Fail("a cell lies beyond the last column");
    return;
  }
  last_column_ = column_;
}

std::uint32_t SheetReader::TextId(std::string_view raw) {
  DecodeCellText(raw, scratch_);
  return strings_.Intern(scratch_);
}

// Each stored cell passes through here, so the budget is charged in one place. Empty cells without
// a style never get this far and cost nothing.
void SheetReader::Store(const Cell& cell) {
  if (budget_.remaining == 0) throw WorkbookError("the workbook holds more cells than this engine reads");
  --budget_.remaining;
  sheet_.Put(row_, cell);
}

void SheetReader::EndCell() {
  in_cell_ = false;
  capture_ = Capture::kNone;
  const auto column = static_cast<std::uint16_t>(column_);
  // A formula cell goes into an extended record, with its last result as text beside it. A result
  // that cannot be read is left out instead of failing the sheet, since the formula itself is
  // still there.
  if (has_formula_) {
    ExtendedCell record;
    record.has_formula = true;
    record.cell_attributes = std::move(cell_extra_);
    record.formula_attributes = std::move(formula_attributes_);
    DecodeCellText(formula_, record.formula);
    // Shared formulas' later cells carry no text but depend on cells all the same.
    if (record.formula.empty() || !IsLoneStringLiteral(record.formula)) sheet_.set_has_formulas();
    if (type_ == "str" || type_ == "inlineStr") {
      record.cached = ExtendedCell::Cached::kString;
      DecodeCellText(type_ == "str" ? value_ : inline_, record.cached_text);
    } else if (type_ == "s") {
      std::uint64_t index = 0;
      if (has_value_ && ParseUnsigned(value_, index) && index < shared_strings_) {
        record.cached = ExtendedCell::Cached::kString;
        // The record takes its own copy of the text, so it does not hold on to the pool's index.
        record.cached_text = std::string(strings_.Get(static_cast<std::uint32_t>(index)));
      }
    } else if (type_ == "b") {
      record.cached = ExtendedCell::Cached::kBool;
      record.cached_text = std::string(Trim(value_));
    } else if (type_ == "e") {
      record.cached = ExtendedCell::Cached::kError;
      record.cached_text = std::string(Trim(value_));
    } else if (has_value_) {
      double number = 0;
      if (ParseDouble(value_, number)) {
        record.cached = ExtendedCell::Cached::kNumber;
        record.cached_text = std::string(Trim(value_));
      }
    }
    Store(Cell::Extended(column, sheet_.AddExtended(std::move(record)), style_));
    return;
  }
  if (type_ == "inlineStr") {
    // An empty cell is worth storing only for its style; without one it is dropped, as for a cell
    // with no value below.
    if (has_inline_)
      Store(Cell::Text(column, TextId(inline_), style_));
    else if (style_ != 0)
      Store(Cell::Blank(column, style_));
    return;
  }
  if (!has_value_) {
    if (style_ != 0) Store(Cell::Blank(column, style_));
    return;
  }
  if (type_ == "s") {
    std::uint64_t index = 0;
    // The bound is the count given to the constructor, not the pool's present size, because TextId
    // can add strings while sheets are read.
    if (!ParseUnsigned(value_, index) || index >= shared_strings_) {
      Fail("a cell refers to a shared string that does not exist");
      return;
    }
    // The index serves as the pool id directly, which holds because SharedStringsReader appends
    // one entry for each item in order.
    Store(Cell::Text(column, static_cast<std::uint32_t>(index), style_));
  } else if (type_ == "str") {
    Store(Cell::Text(column, TextId(value_), style_));
  } else if (type_ == "b") {
    const std::string_view v = Trim(value_);
    Store(Cell::Bool(column, v == "1" || v == "true", style_));
  } else if (type_ == "e") {
    // An error text missing from the table, like a date that does not parse below, is kept as
    // plain text so that the content is not lost.
    if (const auto error = ErrorFromText(value_))
      Store(Cell::Error(column, *error, style_));
    else
      Store(Cell::Text(column, TextId(value_), style_));
  } else if (type_ == "d") {
    if (const auto serial = IsoDateSerial(value_))
      Store(Cell::Number(column, *serial, style_));
    else
      Store(Cell::Text(column, TextId(value_), style_));
  } else if (type_.empty() || type_ == "n") {
    double number = 0;
    if (!ParseDouble(value_, number)) {
      Fail("a cell holds a number that is not one");
      return;
    }
    Store(Cell::Number(column, number, style_));
  } else {
    Fail("a cell has an unknown type \"" + type_ + "\"");
  }
}

}  // namespace velexcel
