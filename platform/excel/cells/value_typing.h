// What a text put into a cell becomes, as if a user typed it: a number, a
// date or time (with the number format that shows it), a boolean, a formula,
// or text. Dates and numbers read as US English (platform/sys/convert.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velexcel {

struct TypedText {
  enum class Kind {
    kEmpty,
    kNumber,       // `number`, shown with `format` (0 General, or a percent format)
    kDate,         // `number` is an automation date, shown with `format`
    kBool,         // `boolean`
    kText,         // `text`
    kFormula,      // `text` is the formula without "="
    kTextFormula,  // a lone string literal (="00123"): `text` the formula, `literal` its value
    kBadFormula,   // starts with "=" but cannot be a formula: the cell refuses it
  };
  Kind kind = Kind::kEmpty;
  double number = 0;
  std::uint32_t format = 0;
  bool boolean = false;
  std::string_view text;
  std::string_view literal;
};

// `scratch` holds the literal's value when there is one.
TypedText TypeText(std::string_view text, std::string& scratch);

// A formula (without "=") that is one string literal: its value never changes.
bool IsLoneStringLiteral(std::string_view formula);

}  // namespace velexcel
