// Values in and out of cells as the object model's Value members pass them:
// a put types texts as typing them would (value_typing.h), keeps the cell's
// format and gives dates a date format; a get hands dates back as dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/variant.h"
#include "platform/excel/cells/workbook.h"

namespace velexcel {

// A failing call: the status the caller sees in EXCEPINFO and why.
struct CallError {
  velcom::HRESULT code;
  std::string description;
};

// The object model's usual failure ("application-defined or object-defined error").
inline constexpr velcom::HRESULT kObjectError = velcom::Hr(0x800A03EC);

class CellValues {
 public:
  explicit CellValues(Workbook& workbook) : workbook_(workbook) {}

  // Puts `value` into every cell of `area`.
  std::optional<CallError> Put(std::size_t sheet, const Area& area, const velcom::VARIANT& value);
  // The value of one cell; `dates` false reports date serials as numbers.
  void Get(std::size_t sheet, std::uint32_t row, std::uint32_t column, bool dates, velcom::VARIANT* result) const;
  // "=SUM(A1:A3)" for a formula, else the value as text.
  std::string Formula(std::size_t sheet, std::uint32_t row, std::uint32_t column) const;

 private:
  struct Input;
  std::optional<CallError> Prepare(const velcom::VARIANT& value, Input& input, int depth);
  std::optional<CallError> PrepareText(std::u16string_view text, Input& input);
  void Apply(Sheet& sheet, std::uint32_t row, std::uint32_t column, const Input& input);

  Workbook& workbook_;
  std::string utf8_;
  std::string scratch_;
};

}  // namespace velexcel
