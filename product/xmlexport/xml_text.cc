#include "product/xmlexport/xml_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  classes['\r'] = ByteClass::kCarriage;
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

char* WriteCharacterReference(char* out, char32_t point) {
  *out++ = '&';
  *out++ = '#';
  out = std::to_chars(out, out + 8, static_cast<std::uint32_t>(point)).ptr;
  *out++ = ';';
  return out;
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

// Writes the character at text[at] that is not ASCII; at advances past it.
// At most 10 bytes ("&#1114111;") for the 4 bytes of the longest sequence.
char* WriteNonAscii(char* out, std::string_view text, std::size_t& at) {
  char32_t point = 0;
  const std::size_t size = DecodeUtf8(text, at, point);
  if (size == 0) {
    ++at;
    *out++ = '?';
    return out;
  }
  at += size;
  if (point == 0xFFFE || point == 0xFFFF) {  // not characters to XML
    *out++ = '?';
    return out;
  }
  return WriteCharacterReference(out, point);
}

// Whether any of the word's eight bytes is one character data cannot copy:
// above ASCII, a control character (tab and line feed included, which the
// byte loop then copies), or a markup character. The test may flag a word
// that holds none; it never misses one.
[[maybe_unused]] bool WordNeedsEscaping(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::uint64_t flags = word & kHighs;
  flags |= (word - kOnes * 0x20) & ~word & kHighs;
  for (const char c : {'&', '<', '>', '\'', '"'})
    flags |= has_zero_byte(word ^ (kOnes * static_cast<unsigned char>(c)));
  return flags != 0;
}

#if defined(__SSE2__)
// The bytes of sixteen that character data cannot copy as they stand, one bit
// each: those above ASCII (a signed comparison takes them for controls),
// control characters (tab and line feed too, which the byte loop copies) and
// markup characters.
unsigned EscapedBytesOf(__m128i chunk) {
  const auto is = [&](char c) { return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)); };
  const __m128i flagged =
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)), _mm_or_si128(is('&'), is('<'))),
                   _mm_or_si128(_mm_or_si128(is('>'), is('\'')), is('"')));
  return static_cast<unsigned>(_mm_movemask_epi8(flagged));
}

// Copies the rest of text from i (1 to 15 bytes) when none of it needs
// escaping, tested in one chunk: two overlapping words, or two overlapping
// halves of one, or its first, middle and last byte, the chunk's other bytes
// plain letters. False, with nothing written, when some byte needs escaping.
bool CopyPlainRest(char*& out, const char* data, std::size_t& i, std::size_t size) {
  const char* const rest = data + i;
  const std::size_t left = size - i;
  if (left >= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, rest, 8);
    std::memcpy(&last, data + size - 8, 8);
    if (EscapedBytesOf(_mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first))) != 0) return false;
    std::memcpy(out, &first, 8);
    std::memcpy(out + left - 8, &last, 8);
  } else if (left >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, rest, 4);
    std::memcpy(&last, data + size - 4, 4);
    constexpr int kPlain = 0x61616161;
    if (EscapedBytesOf(_mm_set_epi32(kPlain, kPlain, static_cast<int>(last), static_cast<int>(first))) != 0)
      return false;
    std::memcpy(out, &first, 4);
    std::memcpy(out + left - 4, &last, 4);
  } else {
    const char a = rest[0], b = rest[left / 2], c = rest[left - 1];
    if (EscapedBytesOf(_mm_setr_epi8(a, b, c, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a')) != 0)
      return false;
    out[0] = a;
    out[left / 2] = b;
    out[left - 1] = c;
  }
  out += left;
  i = size;
  return true;
}
#else
// Copies the rest of text from i (fewer than 16 bytes) in two overlapping
// words when none of it needs escaping; false, with nothing written, when
// some does or the rest is too short for words.
bool CopyPlainRest(char*& out, const char* data, std::size_t& i, std::size_t size) {
  const std::size_t left = size - i;
  if (left >= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, data + i, 8);
    std::memcpy(&last, data + size - 8, 8);
    if (WordNeedsEscaping(first) || WordNeedsEscaping(last)) return false;
    std::memcpy(out, &first, 8);
    std::memcpy(out + left - 8, &last, 8);
  } else if (left >= 4) {
    // Four bytes in a word whose other half is plain letters.
    constexpr std::uint64_t kPlainHalf = 0x6161616100000000ULL;
    std::uint32_t first, last;
    std::memcpy(&first, data + i, 4);
    std::memcpy(&last, data + size - 4, 4);
    if (WordNeedsEscaping(kPlainHalf | first) || WordNeedsEscaping(kPlainHalf | last)) return false;
    std::memcpy(out, &first, 4);
    std::memcpy(out + left - 4, &last, 4);
  } else {
    return false;
  }
  out += left;
  i = size;
  return true;
}
#endif

// Writes the byte at data[i] (with the rest of its character when it starts
// a UTF-8 sequence) as character data; i advances past it.
char* WriteOneClassified(char* out, std::string_view text, std::size_t& i, const std::array<ByteClass, 256>& classes) {
  const char c = text[i];
  switch (classes[static_cast<unsigned char>(c)]) {
    case ByteClass::kCopy:
      *out++ = c;
      ++i;
      break;
    case ByteClass::kMarkup: {
      const std::string_view entity = EntityOf(c);
      std::memcpy(out, entity.data(), entity.size());
      out += entity.size();
      ++i;
      break;
    }
    case ByteClass::kCarriage:
      std::memcpy(out, "&#13;", 5);
      out += 5;
      ++i;
      break;
    case ByteClass::kForbidden:
      *out++ = '?';
      ++i;
      break;
    case ByteClass::kNonAscii: out = WriteNonAscii(out, text, i); break;
  }
  return out;
}

char* WriteClassified(char* out, std::string_view text, const std::array<ByteClass, 256>& classes) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  if (&classes == &kDataClasses) {
    while (i < size) {
#if defined(__SSE2__)
      // Sixteen bytes at a time, each chunk stored whole: from its first
      // byte that needs escaping on, what is written next overwrites it (the
      // room for the rest at its longest holds the sixteen bytes).
      bool flagged = false;
      for (; size - i >= 16;) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
        if (const unsigned escaped = EscapedBytesOf(chunk); escaped != 0) {
          const auto plain = static_cast<std::size_t>(std::countr_zero(escaped));
          out += plain;
          i += plain;
          flagged = true;
          break;
        }
        out += 16;
        i += 16;
      }
      if (flagged) {
        out = WriteOneClassified(out, text, i, classes);
        continue;
      }
      if (i == size || CopyPlainRest(out, data, i, size)) break;
#else
      for (std::uint64_t word; size - i >= 8; i += 8) {
        std::memcpy(&word, data + i, 8);
        if (WordNeedsEscaping(word)) break;
        std::memcpy(out, &word, 8);
        out += 8;
      }
      if (size - i < 8 && i < size && CopyPlainRest(out, data, i, size)) break;
#endif
      // A short rest that needs escaping, or the word that does, a byte at a time.
      for (const std::size_t stop = std::min(size, i + 8); i < stop;) out = WriteOneClassified(out, text, i, classes);
    }
    return out;
  }
  while (i < size) out = WriteOneClassified(out, text, i, classes);
  return out;
}

void AppendClassified(std::string& out, std::string_view text, const std::array<ByteClass, 256>& classes) {
  const std::size_t old_size = out.size();
  out.resize(old_size + text.size() * kEscapedBytesPerByte);
  char* const end = WriteClassified(out.data() + old_size, text, classes);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

bool IsAsciiNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

bool CanStartName(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text) { AppendClassified(out, text, kDataClasses); }

char* WriteXmlEscaped(char* out, std::string_view text) { return WriteClassified(out, text, kDataClasses); }

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlEscaped(out, text);
  return out;
}

void AppendAsciiMarkup(std::string& out, std::string_view text) { AppendClassified(out, text, kMarkupClasses); }

char* WriteAsciiMarkup(char* out, std::string_view text) { return WriteClassified(out, text, kMarkupClasses); }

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
    i += CharacterSizeAt(name, i);  // one "_" for each character, whatever its length
  }
  return out;
}

std::size_t CharacterSizeAt(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  char32_t point = 0;
  const std::size_t size = DecodeUtf8(text, at, point);
  return size == 0 ? 1 : size;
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
