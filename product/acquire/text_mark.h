// The bridge's text mark: a field written as a string literal, ="...", so that
// a spreadsheet keeps its value as text. The text and XML exports take the
// value out of it.
#pragma once

#include <string>
#include <string_view>

namespace velmora::acquire {

// The value of the literal between =" and the closing quotation mark, as a
// spreadsheet reads it: each doubled quotation mark is one. A literal with a
// lone quotation mark inside is not one a spreadsheet writes; it is its own
// value, as it stands. The result views literal, or scratch when a doubled
// mark was undone.
std::string_view TextMarkValue(std::string_view literal, std::string& scratch);

}  // namespace velmora::acquire
