// Text helpers shared by the exports.
#pragma once

#include <string>
#include <string_view>

namespace velmora::util {

// The text without the spaces at either end (tabs and other blanks stay, as
// the platform's own trimming leaves them).
std::string_view TrimSpaces(std::string_view text);

// The part of text before the first occurrence of delimiter; rest becomes the
// text from one character after the place where the delimiter begins (right
// after a one-character delimiter). Without an occurrence the whole text comes
// back and rest is empty. An empty delimiter occurs nowhere.
std::string SplitAtDelimiter(std::string_view text, std::string& rest, std::string_view delimiter);

}  // namespace velmora::util
