// Texts in and out of spreadsheet markup. Cell texts may hold characters XML
// cannot carry (control characters, U+FFFE); the format writes them as
// _xHHHH_, and a literal "_xHHHH_" as "_x005F_xHHHH_".
#pragma once

#include <string>
#include <string_view>

#include "platform/excel/package/out_buffer.h"

namespace velexcel {

// Element content, escaped for markup and for the _xHHHH_ convention.
void AppendCellText(OutBuffer& out, std::string_view text);
void AppendCellText(std::string& out, std::string_view text);

// An attribute value (without quotes).
void AppendAttribute(std::string& out, std::string_view text);
void AppendAttribute(OutBuffer& out, std::string_view text);

// Undoes the _xHHHH_ convention in text read from a cell or shared string.
void DecodeCellText(std::string_view text, std::string& out);

// Texts with blanks at either end need xml:space="preserve" on <t>.
bool NeedsSpacePreserved(std::string_view text);

}  // namespace velexcel
