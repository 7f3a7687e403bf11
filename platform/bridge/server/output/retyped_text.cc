#include "platform/bridge/server/output/retyped_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace halyard {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::ranges::equal(text, lower, [](char a, char b) { return Lower(a) == b; });
}

// A leading character that makes the text a formula ("=+-@"), or (the
// apostrophe) a text without its first character.
bool IsFormulaStart(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\''; }

// Texts a spreadsheet reads as a constant that is not text.
constexpr std::array<std::string_view, 9> kConstants = {
    "true", "false", "#null!", "#div/0!", "#value!", "#ref!", "#name?", "#num!", "#n/a",
};
constexpr std::size_t kShortestConstant = std::ranges::min(kConstants, {}, &std::string_view::size).size();
constexpr std::size_t kLongestConstant = std::ranges::max(kConstants, {}, &std::string_view::size).size();

// Punctuation that numbers, dates and times are written with.
constexpr std::string_view kNumberPunctuation = " \t.,:/-+$%()";

// Words that may stand among the digits of a number, date or time: the
// exponent, the halves of the day and the months.
constexpr std::string_view kNumberWords[] = {
    "e",                            // 1e5
    "a",     "p",    "am",   "pm",  // 1:30 PM
    "jan",   "feb",  "mar",  "apr",    "may",       "jun",     "jul",      "aug",
    "sep",   "sept", "oct",  "nov",    "dec",       "january", "february", "march",
    "april", "june", "july", "august", "september", "october", "november", "december",
};

// What each byte may be in a number or a date. Texts are judged byte by byte
// for every value of every row, so this is a table, not a search per byte.
enum class CharClass : unsigned char { kOther, kDigit, kPunctuation, kLetter };
constexpr std::array<CharClass, 256> kClasses = [] {
  std::array<CharClass, 256> classes{};
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = CharClass::kDigit;
  for (char c : kNumberPunctuation) classes[static_cast<unsigned char>(c)] = CharClass::kPunctuation;
  for (char c = 'a'; c <= 'z'; ++c) {
    classes[static_cast<unsigned char>(c)] = CharClass::kLetter;
    classes[static_cast<unsigned char>(c - 'a' + 'A')] = CharClass::kLetter;
  }
  return classes;
}();
CharClass ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

constexpr std::size_t kLongestNumberWord = std::ranges::max(kNumberWords, {}, &std::string_view::size).size();

// For each letter, the lengths of the words above that begin with it, one
// bit each: most words of a text begin otherwise or are of another length,
// and are settled by one test.
constexpr std::array<std::uint32_t, 26> kNumberWordLengths = [] {
  std::array<std::uint32_t, 26> lengths{};
  for (std::string_view w : kNumberWords) lengths[static_cast<std::size_t>(w.front() - 'a')] |= 1u << w.size();
  return lengths;
}();
static_assert(kLongestNumberWord < 32);

// `word` is letters only.
bool IsNumberWord(std::string_view word) {
  if (word.size() > kLongestNumberWord) return false;
  if ((kNumberWordLengths[static_cast<std::size_t>(Lower(word.front()) - 'a')] >> word.size() & 1) == 0) return false;
  return std::ranges::any_of(kNumberWords, [&](std::string_view w) { return EqualsIgnoringCase(word, w); });
}

bool IsConstant(std::string_view text) {
  if (text.size() < kShortestConstant || text.size() > kLongestConstant) return false;
  return std::ranges::any_of(kConstants, [&](std::string_view k) { return EqualsIgnoringCase(text, k); });
}

// Whether the text is made only of digits, the punctuation of numbers and
// dates and the words above, with at least one digit: everything a
// spreadsheet might read as a number or a date is of this form (and some
// texts that it keeps, such as a telephone number, which wrapping keeps too).
bool MayReadAsNumberOrDate(std::string_view text) {
  bool digit = false;
  for (std::size_t i = 0; i < text.size();) {
    switch (ClassOf(text[i])) {
      case CharClass::kDigit:
        digit = true;
        ++i;
        break;
      case CharClass::kPunctuation: ++i; break;
      case CharClass::kLetter: {
        std::size_t end = i;
        while (end < text.size() && ClassOf(text[end]) == CharClass::kLetter) ++end;
        if (!IsNumberWord(text.substr(i, end - i))) return false;
        i = end;
        break;
      }
      case CharClass::kOther: return false;
    }
  }
  return digit;
}

}  // namespace

bool SpreadsheetWouldRetype(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  if (IsFormulaStart(text.front())) return true;
  return IsConstant(text) || MayReadAsNumberOrDate(text);
}

}  // namespace halyard
