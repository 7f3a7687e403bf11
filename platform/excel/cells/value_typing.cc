/*
 * Sorts a cell's input by trying readings in a fixed order: empty, apostrophe, equals sign,
 * boolean, number, percentage, date, and plain text when none fits. TypeText returns at the first
 * reading that succeeds, so the order settles input that could be read in more than one way. The
 * result copies no characters: `text` views the caller's input and `literal` views `scratch`, so
 * both must outlive the returned TypedText.
 */
#include "platform/excel/cells/value_typing.h"

#include "platform/excel/cells/formula_syntax.h"
#include "platform/excel/cells/styles.h"
#include "platform/sys/convert.h"

namespace velexcel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// `upper` must already be in upper case, because only the ASCII letters of `text` are folded.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// The value of a formula that is one string literal and nothing else.
bool LoneStringLiteral(std::string_view formula, std::string& value) {
  formula = Trim(formula);
  if (formula.size() < 2 || formula.front() != '"' || formula.back() != '"') return false;
  value.clear();
  // The bounds leave out the outer quotes, and a doubled quote inside stands for one: "a""b" gives
  // a"b, while "a"&"b" stops at its second quote and is refused. On a refusal `value` may hold the
  // part read so far.
  for (std::size_t i = 1; i + 1 < formula.size(); ++i) {
    if (formula[i] == '"') {
      // The second quote of a pair must come before the closing one, so "a"" is not a literal.
      if (i + 2 < formula.size() && formula[i + 1] == '"') {
        value += '"';
        ++i;
        continue;
      }
      return false;  // the literal ends before the formula does
    }
    value += formula[i];
  }
  return true;
}

// The number format a typed date, time or both takes.
std::uint32_t DateFormatOf(std::string_view text) {
  const bool has_time = text.find(':') != std::string_view::npos;
  const bool has_date = text.find('/') != std::string_view::npos || text.find('-') != std::string_view::npos;
  if (!has_time) return kFormatDate;
  if (has_date) return kFormatDateTime;
  // Two different colon positions mean seconds: 10:30:15 has them, 10:30 does not.
  const bool seconds = text.find(':') != text.rfind(':');
  bool meridiem = false;
  for (const char c : text) meridiem |= c == 'M' || c == 'm';
  if (meridiem) return seconds ? kFormatTimeSecondsAmPm : kFormatTimeAmPm;
  return seconds ? kFormatTimeSeconds : kFormatTime;
}

bool MayBeNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

bool IsLoneStringLiteral(std::string_view formula) {
  std::string value;
  return LoneStringLiteral(formula, value);
}

TypedText TypeText(std::string_view text, std::string& scratch) {
  TypedText typed;
  if (text.empty()) return typed;
  if (text.front() == '\'') {
    // The apostrophe says "this is text" and is not part of it.
    typed.kind = TypedText::Kind::kText;
    typed.text = text.substr(1);
    return typed;
  }
  if (text.front() == '=') {
    typed.text = text.substr(1);
    // Validity is checked first, so a refused formula is never reported as a literal.
    if (!IsValidFormula(typed.text)) {
      typed.kind = TypedText::Kind::kBadFormula;
    } else if (LoneStringLiteral(typed.text, scratch)) {
      typed.kind = TypedText::Kind::kTextFormula;
      typed.literal = scratch;
    } else {
      typed.kind = TypedText::Kind::kFormula;
    }
    return typed;
  }
  typed.kind = TypedText::Kind::kText;
  typed.text = text;
  // Blanks are ignored only for recognizing values; input that stays text keeps them, since
  // `typed.text` was set from the untrimmed input.
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return typed;
  if (EqualsIgnoringCase(trimmed, "TRUE") || EqualsIgnoringCase(trimmed, "FALSE")) {
    typed.kind = TypedText::Kind::kBool;
    // Only TRUE and FALSE get here, so a length of 4 means TRUE.
    typed.boolean = trimmed.size() == 4;
    return typed;
  }
  if (!MayBeNumber(trimmed.front())) return typed;
  if (const auto number = velsys::ParseNumber(trimmed)) {
    typed.kind = TypedText::Kind::kNumber;
    typed.number = *number;
    return typed;
  }
  if (trimmed.back() == '%') {
    if (const auto number = velsys::ParseNumber(trimmed.substr(0, trimmed.size() - 1))) {
      typed.kind = TypedText::Kind::kNumber;
      // The cell holds the fraction and the format shows the percentage: 50% is stored as 0.5, and
      // 12.5% as 0.125 with the format that has decimals.
      typed.number = *number / 100;
      typed.format = trimmed.find('.') == std::string_view::npos ? kFormatPercent : kFormatPercentDecimals;
      return typed;
    }
  }
  // Signs and a leading point can begin a number but not a date, so such input stays text here.
  if (trimmed.front() >= '0' && trimmed.front() <= '9') {
    if (const auto date = velsys::ParseDate(trimmed)) {
      typed.kind = TypedText::Kind::kDate;
      typed.number = *date;
      typed.format = DateFormatOf(trimmed);
      return typed;
    }
  }
  return typed;
}

}  // namespace velexcel
