/*
 * Maps the workbook engine's reading of a text onto a CalcCell, and yields nothing for a formula
 * it cannot read or for a text or formula over its length limit.
 */
#include "python/src/calc_cell.h"

#include "platform/excel/cells/value_typing.h"

namespace velcom_python {
namespace {

// UTF-16 units of a UTF-8 text: what a cell's limits count.
std::size_t Utf16Units(std::string_view text) {
  std::size_t units = 0;
  // Continuation bytes add nothing, and a lead byte from 0xF0 up adds two for a surrogate pair:
  // "é" is 2 bytes and 1 unit, an emoji of 4 bytes is 2 units.
  for (const unsigned char c : text) units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
  return units;
}

}  // namespace

std::optional<CalcCell> TypeCalcCell(std::string_view text) {
  using Kind = velexcel::TypedText::Kind;
  constexpr std::size_t kMaxTextUnits = 32'767, kMaxFormulaUnits = 8'192;
  std::string scratch;
  const velexcel::TypedText typed = velexcel::TypeText(text, scratch);
  CalcCell cell;
  switch (typed.kind) {
    case Kind::kEmpty: return cell;
    case Kind::kNumber:
    case Kind::kDate:
      cell.kind = CalcCell::Kind::kNumber;
      cell.number = typed.number;
      cell.format = static_cast<int>(typed.format);
      return cell;
    case Kind::kBool:
      cell.kind = CalcCell::Kind::kBool;
      cell.number = typed.boolean ? 1 : 0;
      cell.format = kBooleanFormat;
      return cell;
    case Kind::kFormula:
    case Kind::kTextFormula:
      // The 1 is the "=" put back below, so 8,191 units after it still fit.
      if (Utf16Units(typed.text) + 1 > kMaxFormulaUnits) return std::nullopt;
      cell.kind = CalcCell::Kind::kFormula;
      cell.text.reserve(typed.text.size() + 1);
      cell.text.append("=").append(typed.text);
      return cell;
    case Kind::kText:
      if (Utf16Units(typed.text) > kMaxTextUnits) return std::nullopt;
      cell.kind = CalcCell::Kind::kText;
      cell.text.assign(typed.text);
      return cell;
    case Kind::kBadFormula: break;
  }
  return std::nullopt;
}

}  // namespace velcom_python
