// Small packages written from strings, for cases no application would save.
#pragma once

#include <string>
#include <vector>

#include "platform/excel/package/package_builder.h"

namespace excel_test {

inline constexpr char kMainNamespace[] = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// A worksheet part holding `rows` (the markup inside <sheetData>).
std::string SheetPart(const std::string& rows);

struct SheetContent {
  std::string name;
  std::string part;  // the worksheet part's markup
  int sheet_id = 0;  // sheetId; the position when 0
};

// A package of these sheets, shared strings when given, no styles part, and
// `names` as the <definedNames> markup.
std::vector<velexcel::PackagePart> MinimalPackage(const std::vector<SheetContent>& sheets,
                                                  const std::string& shared_strings = "",
                                                  const std::string& names = "");

}  // namespace excel_test
