#include "product/xmlexport/xml_text.h"

#include <array>
#include <charconv>

namespace velmora::xmlexport {
namespace {

// What a byte of character data turns into.
enum class ByteClass : unsigned char {
  kCopy,       // copied as it is
  kMarkup,     // one of the five markup characters: an entity
  kCarriage,   // a carriage return: a character reference
  kForbidden,  // a control character XML 1.0 cannot hold
  kNonAscii,   // starts or continues a UTF-8 sequence
};

constexpr std::array<ByteClass, 256> MakeByteClasses(bool markup) {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 0x20; ++b) classes[b] = ByteClass::kForbidden;
  classes['\t'] = ByteClass::kCopy;
  classes['\n'] = ByteClass::kCopy;
  classes['\r'] = markup ? ByteClass::kCopy : ByteClass::kCarriage;
  if (!markup) {
    for (char c : {'&', '<', '>', '\'', '"'}) classes[static_cast<unsigned char>(c)] = ByteClass::kMarkup;
  }
  for (int b = 0x80; b < 0x100; ++b) classes[b] = ByteClass::kNonAscii;
  return classes;
}

constexpr auto kDataClasses = MakeByteClasses(false);
constexpr auto kMarkupClasses = MakeByteClasses(true);

std::string_view EntityOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\'': return "&apos;";
    default: return "&quot;";
  }
}

void AppendCharacterReference(std::string& out, char32_t point) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(point)).ptr;
  out.append("&#");
  out.append(digits, end);
  out.push_back(';');
}

// Decodes the UTF-8 sequence at text[at]; returns its length, 0 when it is
// malformed (an overlong form, a surrogate, a cut-short sequence).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t size = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, point = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, point = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, point = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < size) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return size;
}

// Appends the character at text[at] that is not ASCII; returns the bytes used.
std::size_t AppendNonAscii(std::string& out, std::string_view text, std::size_t at) {
  char32_t point = 0;
  const std::size_t size = DecodeUtf8(text, at, point);
  if (size == 0) {
    out.push_back('?');
    return 1;
  }
  if (point == 0xFFFE || point == 0xFFFF) {
    out.push_back('?');  // not characters to XML
  } else {
    AppendCharacterReference(out, point);
  }
  return size;
}

void AppendClassified(std::string& out, std::string_view text, const std::array<ByteClass, 256>& classes) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && classes[static_cast<unsigned char>(text[run])] == ByteClass::kCopy) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const char c = text[i];
    switch (classes[static_cast<unsigned char>(c)]) {
      case ByteClass::kMarkup: out.append(EntityOf(c)); ++i; break;
      case ByteClass::kCarriage: out.append("&#13;"); ++i; break;
      case ByteClass::kForbidden: out.push_back('?'); ++i; break;
      case ByteClass::kNonAscii: i += AppendNonAscii(out, text, i); break;
      case ByteClass::kCopy: break;
    }
  }
}

bool IsAsciiNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

bool CanStartName(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text) { AppendClassified(out, text, kDataClasses); }

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlEscaped(out, text);
  return out;
}

void AppendAsciiMarkup(std::string& out, std::string_view text) { AppendClassified(out, text, kMarkupClasses); }

std::string MakeXmlName(std::string_view name, std::string_view fallback) {
  if (name.empty()) return std::string(fallback);
  std::string out;
  out.reserve(name.size() + 1);
  if (!CanStartName(name.front()) && IsAsciiNameCharacter(name.front())) out.push_back('_');
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (IsAsciiNameCharacter(c)) {
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back('_');
    char32_t point = 0;
    const std::size_t size = static_cast<unsigned char>(c) < 0x80 ? 0 : DecodeUtf8(name, i, point);
    i += size == 0 ? 1 : size;  // one "_" for each character, whatever its length
  }
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  }
  return true;
}

}  // namespace velmora::xmlexport
