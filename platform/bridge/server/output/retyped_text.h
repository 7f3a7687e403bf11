// Which texts a spreadsheet would turn into something else when they are
// typed (or put) into a cell: the bridge writes those as a string literal so
// that every spreadsheet keeps them as text.
#pragma once

#include <string_view>

namespace halyard {

// True for a text that a spreadsheet would take for a formula (a leading "=",
// "+", "-" or "@"), hide part of (a leading apostrophe), or read as a number
// (thousands, currency, percent, exponent, fractions, negative in
// parentheses), a date or time (also with month names), a truth value or an
// error value. Blanks around the text do not keep a spreadsheet from it.
bool SpreadsheetWouldRetype(std::string_view text);

}  // namespace halyard
