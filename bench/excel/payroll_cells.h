// The cells of a payroll report, made up on the fly: fifteen columns of the
// texts a bridge record holds (names, identifiers, dates, amounts, hours).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace excel_bench {

inline constexpr int kColumns = 15;

// The text of a cell, as the component would put it.
inline void CellText(std::uint32_t row, int column, std::string& out) {
  static const char* const kNames[] = {"Ada Lovelace", "Ben Ong",  "Cy Young",    "Dana Scully",
                                       "Eli Wallach",  "Fay Wray", "Gus Grissom", "Hal Roach"};
  static const char* const kDepartments[] = {"Payroll", "Sales", "Support", "Warehouse", "Research"};
  char text[64];
  int n = 0;
  switch (column) {
    case 0: n = std::snprintf(text, sizeof text, "E%06u", row); break;
    case 1: n = std::snprintf(text, sizeof text, "%s", kNames[row % 8]); break;
    case 2: n = std::snprintf(text, sizeof text, "%s", kDepartments[row % 5]); break;
    case 3: n = std::snprintf(text, sizeof text, "%u/%u/2026", row % 12 + 1, row % 28 + 1); break;
    case 4: n = std::snprintf(text, sizeof text, "%u.%02u", 1000 + row % 4000, row % 100); break;
    case 5: n = std::snprintf(text, sizeof text, "%u", 30 + row % 15); break;
    case 6: n = std::snprintf(text, sizeof text, "%u.%02u", row % 900, (row * 7) % 100); break;
    case 7: n = std::snprintf(text, sizeof text, "=\"%05u\"", row % 100000); break;
    case 8: n = std::snprintf(text, sizeof text, "Check %u", row); break;
    case 9: n = std::snprintf(text, sizeof text, "%s", row % 3 ? "TRUE" : "FALSE"); break;
    case 10: n = std::snprintf(text, sizeof text, "-%u.%02u", row % 300, row % 100); break;
    case 11: n = std::snprintf(text, sizeof text, "Memo for week %u", row % 52); break;
    case 12: n = std::snprintf(text, sizeof text, "%u", row); break;
    case 13: n = std::snprintf(text, sizeof text, "ACC-%04u", row % 2000); break;
    default: n = std::snprintf(text, sizeof text, "%u.5", row % 77); break;
  }
  out.assign(text, static_cast<std::size_t>(n));
}

}  // namespace excel_bench
