/*
 * Undoes doubled quotation marks, returning the literal itself when it has none.
 */
#include "product/acquire/text_mark.h"

namespace velmora::acquire {

std::string_view TextMarkValue(std::string_view literal, std::string& scratch) {
  std::size_t quote = literal.find('"');
  if (quote == std::string_view::npos) return literal;
  scratch.clear();
  std::size_t from = 0;
  for (; quote != std::string_view::npos; quote = literal.find('"', from)) {
    if (quote + 1 == literal.size() || literal[quote + 1] != '"') return literal;
    // Keeps the pair's first mark and skips its second: a""b appends a", then b.
    scratch.append(literal.substr(from, quote + 1 - from));
    from = quote + 2;
  }
  scratch.append(literal.substr(from));
  return scratch;
}

}  // namespace velmora::acquire
