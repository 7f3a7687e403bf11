// How the bridge writes a value into a record: dates as a spreadsheet reads
// them, amounts with two decimals, and texts that a spreadsheet would take
// for something else (retyped_text.h) written as a string literal, ="..."
// with every quotation mark inside doubled, so that they stay text.
#pragma once

#include <string>
#include <string_view>

#include "platform/bridge/server/query/catalog.h"
#include "platform/bridge/server/sqlite.h"

namespace halyard {

// Appends column `column` of the current row to `out`.
void AppendValue(const Statement& row, int column, ValueKind kind, std::string& out);

// Appends a text, as a string literal when a spreadsheet would retype it.
void AppendText(std::string_view text, std::string& out);

// "YYYY-MM-DD[ hh:mm:ss]" as "MM/DD/YYYY[ hh:mm:ss]"; other texts unchanged.
void AppendUsDate(std::string_view iso, std::string& out);

}  // namespace halyard
