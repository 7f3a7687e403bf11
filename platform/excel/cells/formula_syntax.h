// The grammar of A1-style formulas as a person types them (without the
// leading "="): whether a text is a formula the application would accept,
// and which cells, names and sheets it refers to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/excel/cells/a1_address.h"

namespace velexcel {

struct FormulaReference {
  std::string sheet;       // "" for the formula's own sheet
  std::string last_sheet;  // the last sheet of "First:Last!A1", else ""
  std::optional<Area> area;
  std::string name;  // a defined name when `area` is empty
};

struct FormulaScan {
  std::vector<FormulaReference> references;
  // The formula reaches cells its text does not name: INDIRECT, OFFSET,
  // ranges between computed ends, structured or external references.
  bool reaches_anywhere = false;
};

// The references of a well-formed formula; nothing when the text is not one.
std::optional<FormulaScan> ScanFormula(std::string_view formula);

inline bool IsValidFormula(std::string_view formula) { return ScanFormula(formula).has_value(); }

}  // namespace velexcel
