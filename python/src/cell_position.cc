/*
 * Reads a one-cell address in a single pass and gives nothing for text that is malformed or lies
 * outside the sheet.
 */
#include "python/src/cell_position.h"

namespace velcom_python {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int LetterValue(char c) { return (c >= 'a' ? c - 'a' : c - 'A') + 1; }

}  // namespace

std::optional<CellPosition> ParseCellPosition(std::string_view text) {
  constexpr long kMaxRow = 1'048'576, kMaxColumn = 16'384;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  long column = 0;
  const std::size_t letters = i;
  // Letters are base-26 digits from 1 to 26: "AB" is 1 * 26 + 2 = 28. The caps of three letters
  // and seven digits keep the sums small, and leftover characters fail the final check.
  for (; i < text.size() && i - letters < 3 && IsLetter(text[i]); ++i) column = column * 26 + LetterValue(text[i]);
  if (i == letters) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  long row = 0;
  const std::size_t digits = i;
  for (; i < text.size() && i - digits < 7 && text[i] >= '0' && text[i] <= '9'; ++i) row = row * 10 + (text[i] - '0');
  if (i == digits || i != text.size() || row < 1 || row > kMaxRow || column > kMaxColumn) return std::nullopt;
  return CellPosition{row, column};
}

}  // namespace velcom_python
