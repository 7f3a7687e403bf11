#include "product/worksheet/cell_address.h"

#include <charconv>

namespace velmora::worksheet {

std::size_t WriteCellAddress(int column, std::int32_t row, char* out) {
  if (column < 1 || column > kMaxColumns) return 0;
  // Bijective base 26: the rule that gives AA for 27 and ZZ for 702, carried
  // on to three letters.
  char letters[4];
  int n = 0;
  for (int c = column; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  std::size_t length = 0;
  while (n > 0) out[length++] = letters[--n];
  const auto [end, ec] = std::to_chars(out + length, out + kCellAddressRoom, row);
  return static_cast<std::size_t>(end - out);
}

std::string CellAddress(int column, std::int32_t row) {
  char address[kCellAddressRoom];
  return std::string(address, WriteCellAddress(column, row, address));
}

}  // namespace velmora::worksheet
