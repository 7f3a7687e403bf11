#include "platform/bridge/server/output/retyped_text.h"

#include <algorithm>
#include <array>

namespace halyard {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  return std::ranges::equal(text, lower, [](char a, char b) { return Lower(a) == b; });
}

// A leading character that makes the text a formula, or (the apostrophe) a
// text without its first character.
constexpr std::string_view kFormulaStarts = "=+-@'";

// Texts a spreadsheet reads as a constant that is not text.
constexpr std::array<std::string_view, 9> kConstants = {
    "true", "false", "#null!", "#div/0!", "#value!", "#ref!", "#name?", "#num!", "#n/a",
};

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

// Whether the text is made only of digits, the punctuation of numbers and
// dates and the words above, with at least one digit: everything a
// spreadsheet might read as a number or a date is of this form (and some
// texts that it keeps, such as a telephone number, which wrapping keeps too).
bool MayReadAsNumberOrDate(std::string_view text) {
  bool digit = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (IsDigit(c)) {
      digit = true;
      ++i;
    } else if (kNumberPunctuation.find(c) != std::string_view::npos) {
      ++i;
    } else if (IsLetter(c)) {
      std::size_t end = i;
      while (end < text.size() && IsLetter(text[end])) ++end;
      const std::string_view word = text.substr(i, end - i);
      if (std::ranges::none_of(kNumberWords, [&](std::string_view w) { return EqualsIgnoringCase(word, w); }))
        return false;
      i = end;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool SpreadsheetWouldRetype(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  if (kFormulaStarts.find(text.front()) != std::string_view::npos) return true;
  if (std::ranges::any_of(kConstants, [&](std::string_view k) { return EqualsIgnoringCase(text, k); })) return true;
  return MayReadAsNumberOrDate(text);
}

}  // namespace halyard
