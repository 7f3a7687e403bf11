/*
 * Trims and splits text by bytes, stepping over whole UTF-8 characters.
 */
#include "product/util/strings.h"

namespace velmora::util {
namespace {

// Bytes of the UTF-8 character that starts with lead.
std::size_t CharacterSize(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Text of spaces only stops here, before npos could enter the length below.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// text must not view rest, which is cleared before text is copied. Splitting "a::b" at "::" gives
// "a" and leaves ":b".
std::string SplitAtDelimiter(std::string_view text, std::string& rest, std::string_view delimiter) {
  const std::size_t at = delimiter.empty() ? std::string_view::npos : text.find(delimiter);
  if (at == std::string_view::npos) {
    rest.clear();
    return std::string(text);
  }
  const std::size_t after = at + CharacterSize(static_cast<unsigned char>(delimiter.front()));
  std::string before(text.substr(0, at));
  // The bound keeps substr from throwing when a character is cut short at the end.
  rest.assign(text.substr(std::min(after, text.size())));
  return before;
}

}  // namespace velmora::util
