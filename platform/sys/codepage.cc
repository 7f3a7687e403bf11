#include "platform/sys/codepage.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/sys/codepage_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velsys {
namespace {

constexpr int kDefaultCodePage = 1252;
// The top bit of each of eight bytes; a word that shares none of them is pure ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  // memcpy allows an address of any alignment, which a cast pointer would not.
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Every known page, built once from the tables.
const std::vector<CodePage>& AllPages() {
  static const std::vector<CodePage> pages = [] {
    std::vector<CodePage> built;
    built.reserve(detail::kCodePageTableCount);
    for (std::size_t i = 0; i < detail::kCodePageTableCount; ++i) {
      built.emplace_back(detail::kCodePageTables[i].number, detail::kCodePageTables[i].upper_half);
    }
    return built;
  }();
  return pages;
}

// Decodes one UTF-8 sequence at text[i]; returns its code point and advances i,
// or returns -1 (and advances one byte) for a malformed sequence.
long DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int extra = 0;
  char32_t point = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, point = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // The sequence needs `extra` bytes after the lead. When the text ends sooner, only the lead is
  // consumed, and the bytes after it are judged on their own.
  if (text.size() - i <= static_cast<std::size_t>(extra)) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    point = (point << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end. C0 80, for example, decodes
  // to 0, below the two-byte minimum of 0x80.
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += extra + 1;
  return static_cast<long>(point);
}

}  // namespace

CodePage::CodePage(int number, const char32_t (&upper_half)[128]) : number_(number) {
  for (int i = 0; i < 128; ++i) {
    const char32_t point = upper_half[i];
    Utf8Form& form = utf8_[i];
    // U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. Three bytes are the longest form built
    // here, so table entries must lie below 0x10000.
    if (point < 0x800) {
      form = {{static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F)), 0}, 2};
    } else {
      form = {{static_cast<char>(0xE0 | (point >> 12)), static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
               static_cast<char>(0x80 | (point & 0x3F))},
              3};
    }
    from_unicode_.emplace_back(point, static_cast<char>(0x80 + i));
  }
  // AppendAnsi searches this list by halving, which needs it in code point order.
  std::sort(from_unicode_.begin(), from_unicode_.end());
}

const CodePage* CodePage::Find(int number) {
  for (const CodePage& page : AllPages()) {
    if (page.number() == number) return &page;
  }
  return nullptr;
}

// The tables must include this page, since the result of Find is dereferenced unchecked.
const CodePage& CodePage::Default() { return *Find(kDefaultCodePage); }

const CodePage& CodePage::FromEnvironment() {
  const char* value = std::getenv("VELMORA_CODEPAGE");
  if (value == nullptr || *value == '\0') return Default();
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  // Trailing characters, as in "1252x", reject the whole value.
  if (*end != '\0') return Default();
  const CodePage* page = Find(static_cast<int>(number));
  return page ? *page : Default();
}

void CodePage::AppendUtf8(std::string_view ansi, std::string& out) const {
  static_assert(sizeof(Utf8Form) == 4);
  // No byte becomes more than three: the room is made once, each form is
  // stored whole (its size byte too, written over or cut off later), and the
  // text is cut back to what was written.
  const std::size_t old_size = out.size();
  out.resize(old_size + 3 * ansi.size() + sizeof(Utf8Form));
  char* to = out.data() + old_size;
  const char* from = ansi.data();
  const char* const end = from + ansi.size();
  const auto put_form = [&](unsigned char byte) {
    const Utf8Form& form = utf8_[byte - 0x80];
    std::memcpy(to, &form, sizeof form);
    to += form.size;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time are stored as they are up to the first one above
  // 0x7F; the bytes after it are stored again once it is decoded. While
  // sixteen bytes are left to read there are more than sixteen bytes of room.
  while (end - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    if (high == 0) {
      from += 16;
      to += 16;
      continue;
    }
    const auto ascii = static_cast<unsigned>(std::countr_zero(high));
    from += ascii;
    to += ascii;
    do {
      put_form(static_cast<unsigned char>(*from));
      ++from;
    } while (from < end && (static_cast<unsigned char>(*from) & 0x80));
  }
#endif
  for (; from < end; ++from) {
    const auto byte = static_cast<unsigned char>(*from);
    if (byte & 0x80) {
      put_form(byte);
    } else {
      *to++ = static_cast<char>(byte);
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

void CodePage::AppendAnsi(std::string_view utf8, std::string& out) const {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t run = AsciiPrefixLength(utf8.substr(i));
    out.append(utf8.data() + i, run);
    i += run;
    if (i == utf8.size()) break;
    const long point = DecodeUtf8(utf8, i);
    const auto found = std::lower_bound(from_unicode_.begin(), from_unicode_.end(), static_cast<char32_t>(point),
                                        [](const auto& entry, char32_t wanted) { return entry.first < wanted; });
    // The search gives the first entry not below the point, so equality must still be tested. A
    // malformed byte arrives as -1 and is ruled out by its sign.
    const bool held = point >= 0 && found != from_unicode_.end() && found->first == static_cast<char32_t>(point);
    out.push_back(held ? found->second : '?');
  }
}

std::string AnsiToUtf8(std::string_view ansi, const CodePage& page) {
  std::string out;
  out.reserve(ansi.size());
  page.AppendUtf8(ansi, out);
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8, const CodePage& page) {
  std::string out;
  out.reserve(utf8.size());
  page.AppendAnsi(utf8, out);
  return out;
}

std::size_t AsciiPrefixLength(std::string_view text) {
  const char* const begin = text.data();
  const char* p = begin;
  const char* const end = begin + text.size();
  // Four words at a time while nothing is found, then the word and byte that hold it.
  while (end - p >= 32) {
    // Joining four words with OR needs one test per 32 bytes. If byte 35 of 40 is the first high
    // one, this loop stops at 32, the word loop advances no further, and the byte loop ends at 35.
    const std::uint64_t any = LoadWord(p) | LoadWord(p + 8) | LoadWord(p + 16) | LoadWord(p + 24);
    if (any & kHighBits) break;
    p += 32;
  }
  while (end - p >= 8 && !(LoadWord(p) & kHighBits)) p += 8;
  while (p < end && !(static_cast<unsigned char>(*p) & 0x80)) ++p;
  return static_cast<std::size_t>(p - begin);
}

}  // namespace velsys
