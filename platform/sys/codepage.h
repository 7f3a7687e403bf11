// The system ANSI code page: the single-byte Windows code page that record
// files and output text files are written in, and the conversions between it
// and the UTF-8 text used everywhere inside the product.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velsys {

class CodePage {
 public:
  // The code page of that number (874, 1250 to 1258); nullptr for any other.
  static const CodePage* Find(int number);
  // Windows-1252, the default system code page.
  static const CodePage& Default();
  // The page $VELMORA_CODEPAGE names, else the default. A value that names no
  // known page falls back to the default too.
  static const CodePage& FromEnvironment();

  int number() const { return number_; }

  // Appends the UTF-8 form of single-byte text. Runs of ASCII are copied as
  // they are.
  void AppendUtf8(std::string_view ansi, std::string& out) const;
  // Appends the code-page form of UTF-8 text; a character the page cannot
  // hold, and each malformed byte, becomes "?".
  void AppendAnsi(std::string_view utf8, std::string& out) const;

  CodePage(int number, const char32_t (&upper_half)[128]);

 private:
  struct Utf8Form {
    char bytes[3];
    std::uint8_t size;
  };

  int number_;
  std::array<Utf8Form, 128> utf8_;                       // bytes 0x80 to 0xFF
  std::vector<std::pair<char32_t, char>> from_unicode_;  // sorted by code point
};

std::string AnsiToUtf8(std::string_view ansi, const CodePage& page);
std::string Utf8ToAnsi(std::string_view utf8, const CodePage& page);

// The length of the longest prefix of text without a byte above 0x7F.
std::size_t AsciiPrefixLength(std::string_view text);

}  // namespace velsys
