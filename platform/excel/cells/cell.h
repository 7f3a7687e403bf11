// One stored cell: 12 bytes, no heap object. Numbers keep their double;
// texts an id in the workbook's string pool; booleans, errors, styled blanks
// and formulas ("extended" cells, kept in a side table of the sheet) share the
// third kind with a subtype.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace velexcel {

enum class CellKind : std::uint8_t { kNumber = 0, kText = 1, kOther = 2 };

enum class OtherType : std::uint32_t { kBlank = 0, kBool = 1, kError = 2, kExtended = 3 };

// The error values a cell can hold, in the order of kErrorTexts.
enum class CellError : std::uint32_t { kNull, kDiv0, kValue, kRef, kName, kNum, kNA, kGettingData };

inline constexpr std::string_view kErrorTexts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                   "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
// The numbers the object model reports them by (xlErrNull...), in the same order.
inline constexpr std::int32_t kErrorNumbers[] = {2000, 2007, 2015, 2023, 2029, 2036, 2042, 2043};

class Cell {
 public:
  static constexpr std::uint16_t kMaxColumns = 16384;  // columns 0..16383 fit 14 bits

  static Cell Number(std::uint16_t column, double value, std::uint16_t style) {
    Cell c(column, CellKind::kNumber, style);
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    c.lo_ = static_cast<std::uint32_t>(bits);
    c.hi_ = static_cast<std::uint32_t>(bits >> 32);
    return c;
  }
  static Cell Text(std::uint16_t column, std::uint32_t string_id, std::uint16_t style) {
    Cell c(column, CellKind::kText, style);
    c.lo_ = string_id;
    return c;
  }
  static Cell Other(std::uint16_t column, OtherType type, std::uint32_t value, std::uint16_t style) {
    Cell c(column, CellKind::kOther, style);
    c.hi_ = static_cast<std::uint32_t>(type);
    c.lo_ = value;
    return c;
  }
  static Cell Blank(std::uint16_t column, std::uint16_t style) { return Other(column, OtherType::kBlank, 0, style); }
  static Cell Bool(std::uint16_t column, bool value, std::uint16_t style) {
    return Other(column, OtherType::kBool, value ? 1 : 0, style);
  }
  static Cell Error(std::uint16_t column, CellError error, std::uint16_t style) {
    return Other(column, OtherType::kError, static_cast<std::uint32_t>(error), style);
  }
  static Cell Extended(std::uint16_t column, std::uint32_t record, std::uint16_t style) {
    return Other(column, OtherType::kExtended, record, style);
  }

  std::uint16_t column() const { return column_kind_ & 0x3FFF; }
  CellKind kind() const { return static_cast<CellKind>(column_kind_ >> 14); }
  std::uint16_t style() const { return style_; }
  void set_style(std::uint16_t style) { style_ = style; }
  void set_column(std::uint16_t column) {
    column_kind_ = static_cast<std::uint16_t>((column_kind_ & 0xC000) | (column & 0x3FFF));
  }

  double number() const {
    const std::uint64_t bits = (static_cast<std::uint64_t>(hi_) << 32) | lo_;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::uint32_t text_id() const { return lo_; }
  OtherType other_type() const { return static_cast<OtherType>(hi_); }
  std::uint32_t other_value() const { return lo_; }

  bool is(OtherType type) const { return kind() == CellKind::kOther && other_type() == type; }

 private:
  Cell(std::uint16_t column, CellKind kind, std::uint16_t style)
      : column_kind_(static_cast<std::uint16_t>((column & 0x3FFF) | (static_cast<unsigned>(kind) << 14))),
        style_(style) {}

  std::uint32_t lo_ = 0;
  std::uint32_t hi_ = 0;
  std::uint16_t column_kind_;
  std::uint16_t style_;
};

static_assert(sizeof(Cell) == 12, "cells stay compact: millions of them make a sheet");

}  // namespace velexcel
