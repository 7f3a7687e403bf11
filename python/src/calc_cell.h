// A text typed for a cell of a document that a script fills through an
// office suite's own API: what the workbook engine makes of it (numbers,
// dates and times with their number formats, booleans, formulas, texts), in
// the terms such a document takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velcom_python {

struct CalcCell {
  enum class Kind { kEmpty, kNumber, kBool, kText, kFormula };
  Kind kind = Kind::kEmpty;
  double number = 0;  // a number, an automation date or time, a boolean as 0 or 1
  int format = 0;     // the engine's number format id, 0 General
  std::string text;   // a text, or a formula with its "=" in the engine's syntax
};

// The number format slot of a boolean: the document's own logical format.
constexpr int kBooleanFormat = -1;

// Whether a format id shows a date: its serial moves with the document's null date.
constexpr bool IsDateFormat(int format) { return format == 14 || format == 22; }

// Nothing for a text the engine's cell refuses (a formula it cannot read,
// more than a cell holds).
std::optional<CalcCell> TypeCalcCell(std::string_view text);

}  // namespace velcom_python
