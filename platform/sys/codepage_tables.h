// The generated tables behind codepage.h.
#pragma once

#include <cstddef>

namespace velsys::detail {

// Bytes 0x00 to 0x7F are ASCII in every Windows single-byte code page, so a
// table holds only the code points of bytes 0x80 to 0xFF.
struct CodePageTable {
  int number;
  char32_t upper_half[128];
};

extern const CodePageTable kCodePageTables[];
extern const std::size_t kCodePageTableCount;

}  // namespace velsys::detail
