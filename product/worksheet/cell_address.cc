#include "product/worksheet/cell_address.h"

#include <charconv>

namespace velmora::worksheet {

std::string CellAddress(int column, std::int32_t row) {
  if (column < 1 || column > kMaxColumns) return "";
  // Bijective base 26: the rule that gives AA for 27 and ZZ for 702, carried
  // on to three letters.
  char letters[4];
  int n = 0;
  for (int c = column; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  std::string address;
  address.reserve(static_cast<std::size_t>(n) + 8);
  while (n > 0) address.push_back(letters[--n]);
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, row);
  address.append(digits, end);
  return address;
}

}  // namespace velmora::worksheet
