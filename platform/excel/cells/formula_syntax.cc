#include "platform/excel/cells/formula_syntax.h"

#include "platform/excel/cells/cell.h"

namespace velexcel {
namespace {

// Parentheses, calls and arrays nest at most this deep; deeper texts are
// refused rather than followed down the stack.
constexpr int kMaxDepth = 255;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Names, cell references and function names are made of these.
bool IsWordStart(char c) {
  return IsLetter(c) || c == '_' || c == '\\' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c) || c == '.' || c == '?'; }

bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// What a word can be as one end of a range: a cell ("B7"), a whole column
// or row ("C", "$3"), or neither (a name).
enum class Shape { kNone, kCell, kLine };

Shape ShapeOf(std::string_view word) {
  if (ParseArea(word, GridSize{})) return Shape::kCell;
  const std::string both = std::string(word) + ":" + std::string(word);
  return ParseArea(both, GridSize{}) ? Shape::kLine : Shape::kNone;
}

// Whether an operand yields a reference (which ranges, intersections and
// unions combine) or only a value.
enum class Yields { kValue, kReference };

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<FormulaScan> Run() {
    Yields yields;
    SkipSpaces();
    if (!Expression(0, yields)) return std::nullopt;
    SkipSpaces();
    if (!AtEnd()) return std::nullopt;
    return std::move(scan_);
  }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  void SkipSpaces() {
    while (!AtEnd() && IsSpace(text_[at_])) ++at_;
  }
  std::string_view Word() {
    const std::size_t start = at_;
    while (!AtEnd() && IsWordChar(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  void Add(FormulaReference reference) {
    if (recording_) scan_.references.push_back(std::move(reference));
  }

  std::size_t BinaryOperator() const {
    if (AtEnd()) return 0;
    const std::string_view rest = text_.substr(at_);
    if (rest.starts_with("<>") || rest.starts_with("<=") || rest.starts_with(">=")) return 2;
    switch (rest.front()) {
      case '+':
      case '-':
      case '*':
      case '/':
      case '^':
      case '&':
      case '=':
      case '<':
      case '>':
      case ':': return 1;
      default: return 0;
    }
  }

  static bool StartsOperand(char c) {
    return c == '"' || c == '(' || c == '{' || c == '#' || c == '\'' || c == '[' || c == '.' || IsDigit(c) ||
           IsWordStart(c);
  }

  // operand (operator operand)*, a space between two references being their intersection.
  bool Expression(int depth, Yields& yields) {
    if (depth > kMaxDepth || !Operand(depth, yields)) return false;
    for (;;) {
      const std::size_t before = at_;
      SkipSpaces();
      if (AtEnd()) return true;
      if (const std::size_t length = BinaryOperator()) {
        const bool range = text_[at_] == ':';
        at_ += length;
        Yields right;
        if (!Operand(depth, right)) return false;
        if (range) {
          // A range between ends computed at run time (a name, a call): any cell between.
          if (yields != Yields::kReference || right != Yields::kReference) return false;
          scan_.reaches_anywhere = true;
        } else {
          yields = Yields::kValue;
        }
        continue;
      }
      if (at_ > before && StartsOperand(text_[at_])) {
        Yields right;
        if (!Operand(depth, right)) return false;
        if (yields != Yields::kReference || right != Yields::kReference) return false;
        continue;
      }
      return true;
    }
  }

  // Prefix signs and "@", a primary, "%" after it.
  bool Operand(int depth, Yields& yields) {
    bool prefixed = false;
    bool intersected = false;
    for (;;) {
      SkipSpaces();
      const char c = Peek();
      if (c == '+' || c == '-') {
        prefixed = true;
      } else if (c == '@') {
        if (intersected) return false;
        intersected = true;
      } else {
        break;
      }
      ++at_;
    }
    if (AtEnd() || !Primary(depth, yields)) return false;
    while (Peek() == '%') {
      ++at_;
      prefixed = true;
    }
    if (prefixed || intersected) yields = Yields::kValue;
    return true;
  }

  bool Primary(int depth, Yields& yields) {
    yields = Yields::kValue;
    const char c = text_[at_];
    if (c == '"') return String();
    if (c == '(') return Parenthesized(depth + 1, yields);
    if (c == '{') return Array();
    if (c == '#') return ErrorLiteral();
    if (IsDigit(c) || c == '.') return NumberOrRows(yields);
    if (c == '\'') return QuotedSheet(yields);
    if (c == '[') return Bracketed(yields);
    if (IsWordStart(c)) return WordOperand(depth, yields);
    return false;
  }

  bool String() {
    for (++at_; !AtEnd(); ++at_) {
      if (text_[at_] != '"') continue;
      if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
        ++at_;
        continue;
      }
      ++at_;
      return true;
    }
    return false;
  }

  bool ErrorLiteral() {
    for (const std::string_view error : kErrorTexts) {
      if (text_.size() - at_ >= error.size() && EqualsIgnoringCase(text_.substr(at_, error.size()), error)) {
        at_ += error.size();
        return true;
      }
    }
    return false;
  }

  bool Number() {
    std::size_t digits = 0;
    for (; IsDigit(Peek()); ++at_) ++digits;
    if (Peek() == '.') {
      for (++at_; IsDigit(Peek()); ++at_) ++digits;
    }
    if (digits == 0) return false;
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!IsDigit(Peek())) return false;
      while (IsDigit(Peek())) ++at_;
    }
    return !IsWordChar(Peek());
  }

  // A number, or whole rows ("3:5").
  bool NumberOrRows(Yields& yields) {
    const std::size_t start = at_;
    while (IsDigit(Peek())) ++at_;
    if (Peek() == ':' && at_ > start) {
      const std::string_view first = text_.substr(start, at_ - start);
      ++at_;
      return Range("", "", first, yields);
    }
    at_ = start;
    return Number();
  }

  bool Parenthesized(int depth, Yields& yields) {
    if (depth > kMaxDepth) return false;
    ++at_;
    if (!Expression(depth, yields)) return false;
    bool references = yields == Yields::kReference;
    int parts = 1;
    for (;;) {
      SkipSpaces();
      if (AtEnd()) return false;
      const char c = text_[at_++];
      if (c == ')') break;
      if (c != ',') return false;
      Yields next;
      if (!Expression(depth, next)) return false;
      references = references && next == Yields::kReference;
      ++parts;
    }
    // (A1,C3): a union, of references only.
    return parts == 1 || references;
  }

  bool ArrayConstant() {
    SkipSpaces();
    const char c = Peek();
    if (c == '+' || c == '-') {
      ++at_;
      return Number();
    }
    if (c == '"') return String();
    if (c == '#') return ErrorLiteral();
    if (IsDigit(c) || c == '.') return Number();
    const std::string_view word = Word();
    return EqualsIgnoringCase(word, "TRUE") || EqualsIgnoringCase(word, "FALSE");
  }

  // {1,2;3,4}: constants only, every row as long as the first.
  bool Array() {
    ++at_;
    std::size_t width = 0, in_row = 0;
    bool first_row = true;
    for (;;) {
      if (!ArrayConstant()) return false;
      ++in_row;
      SkipSpaces();
      if (AtEnd()) return false;
      const char c = text_[at_++];
      if (c == ',') continue;
      if (c != ';' && c != '}') return false;
      if (first_row)
        width = in_row;
      else if (in_row != width)
        return false;
      first_row = false;
      in_row = 0;
      if (c == '}') return true;
    }
  }

  // [...] with nested brackets; an apostrophe escapes the next character.
  bool SkipBrackets() {
    int depth = 0;
    for (; !AtEnd(); ++at_) {
      const char c = text_[at_];
      if (c == '\'') {
        ++at_;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        ++at_;
        return true;
      }
    }
    return false;
  }

  // The reference after "Sheet!", as far as what follows the "!".
  bool AfterSheet(const std::string& sheet, const std::string& last, Yields& yields) {
    const char c = Peek();
    if (c == '#') return ErrorLiteral();
    if (IsDigit(c)) {
      const std::size_t start = at_;
      while (IsDigit(Peek())) ++at_;
      if (Peek() != ':') return false;
      const std::string_view first = text_.substr(start, at_ - start);
      ++at_;
      return Range(sheet, last, first, yields);
    }
    if (!IsWordStart(c)) return false;
    return CellOrName(sheet, last, Word(), yields);
  }

  // "first:" read; the other end of a range of cells, columns or rows.
  bool Range(const std::string& sheet, const std::string& last, std::string_view first, Yields& yields) {
    const char c = Peek();
    if (!IsWordChar(c)) return false;
    const std::string_view second = Word();
    const auto area = ParseArea(std::string(first) + ":" + std::string(second), GridSize{});
    if (!area) return false;  // "A1:B", "A:B1", "1:A"
    Add({sheet, last, area, {}});
    yields = Yields::kReference;
    return true;
  }

  bool CellOrName(const std::string& sheet, const std::string& last, std::string_view word, Yields& yields) {
    const Shape shape = ShapeOf(word);
    if (shape != Shape::kNone && Peek() == ':') {
      const std::size_t colon = at_++;
      if (IsWordChar(Peek())) {
        const std::size_t second = at_;
        const Shape other = ShapeOf(Word());
        if (other != Shape::kNone && Peek() != '(') {
          at_ = second;
          return Range(sheet, last, word, yields);
        }
      }
      at_ = colon;  // a range to a name or a call: the operator's
    }
    yields = Yields::kReference;
    if (shape == Shape::kCell) {
      Add({sheet, last, ParseArea(word, GridSize{}), {}});
    } else {
      // A lone column or row, a "$" outside a reference, a digit first: none is a name.
      if (word.find('$') != std::string_view::npos || !IsWordStart(word.front())) return false;
      if (sheet.empty() && (EqualsIgnoringCase(word, "TRUE") || EqualsIgnoringCase(word, "FALSE"))) {
        yields = Yields::kValue;
        return true;
      }
      Add({sheet, last, std::nullopt, std::string(word)});
    }
    if (Peek() == '#') ++at_;  // A1#: the spill range at A1
    return true;
  }

  bool WordOperand(int depth, Yields& yields) {
    const std::string_view word = Word();
    const char next = Peek();
    const bool plain = word.find('$') == std::string_view::npos;
    if (next == '(' && plain) return Call(depth, word, yields);
    if (next == '!' && plain) {
      ++at_;
      return AfterSheet(std::string(word), "", yields);
    }
    if (next == '[' && plain) {
      // Table1[Column]: a table's cells, which the text does not place.
      if (!SkipBrackets()) return false;
      scan_.reaches_anywhere = true;
      yields = Yields::kReference;
      return true;
    }
    if (next == ':' && plain) {
      // First:Last!A1 spans the sheets between.
      const std::size_t colon = at_++;
      if (IsWordStart(Peek())) {
        const std::string_view last = Word();
        if (Peek() == '!' && last.find('$') == std::string_view::npos) {
          ++at_;
          return AfterSheet(std::string(word), std::string(last), yields);
        }
      }
      at_ = colon;
    }
    return CellOrName("", "", word, yields);
  }

  bool Call(int depth, std::string_view function, Yields& yields) {
    if (!IsLetter(function.front()) && function.front() != '_') return false;
    if (EqualsIgnoringCase(function, "INDIRECT") || EqualsIgnoringCase(function, "OFFSET")) {
      scan_.reaches_anywhere = true;
    }
    // A call's result may be called in turn: LAMBDA(x, x + 1)(2).
    while (Peek() == '(') {
      ++at_;
      if (!Arguments(depth + 1)) return false;
    }
    yields = Yields::kReference;  // some functions give references (INDEX, OFFSET)
    return true;
  }

  // After "(": arguments, any of them empty, up to ")".
  bool Arguments(int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
      SkipSpaces();
      if (AtEnd()) return false;
      if (text_[at_] == ')') {
        ++at_;
        return true;
      }
      if (text_[at_] != ',') {
        Yields ignored;
        if (!Expression(depth, ignored)) return false;
        SkipSpaces();
        if (AtEnd()) return false;
        if (text_[at_] == ')') continue;
        if (text_[at_] != ',') return false;
      }
      ++at_;
    }
  }

  // '...'!A1, with '' for an apostrophe in the name.
  bool QuotedSheet(Yields& yields) {
    std::string name;
    for (++at_;; ++at_) {
      if (AtEnd()) return false;
      const char c = text_[at_];
      if (c == '\'') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
          name += '\'';
          ++at_;
          continue;
        }
        ++at_;
        break;
      }
      name += c;
    }
    if (name.empty() || Peek() != '!') return false;
    ++at_;
    if (name.front() == '[') return External(yields);
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) return AfterSheet(name, "", yields);
    return AfterSheet(name.substr(0, colon), name.substr(colon + 1), yields);
  }

  // "!" of a reference to another workbook read: its cells are not ours.
  bool External(Yields& yields) {
    scan_.reaches_anywhere = true;
    const bool recording = recording_;
    recording_ = false;
    const bool ok = AfterSheet("", "", yields);
    recording_ = recording;
    return ok;
  }

  // [1]Sheet!A1, [1]!Name (another workbook) or [@Column] (a table's row).
  bool Bracketed(Yields& yields) {
    if (!SkipBrackets()) return false;
    scan_.reaches_anywhere = true;
    yields = Yields::kReference;
    if (IsWordStart(Peek())) {
      Word();
      if (Peek() != '!') return false;
    }
    if (Peek() != '!') return true;
    ++at_;
    return External(yields);
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool recording_ = true;
  FormulaScan scan_;
};

}  // namespace

std::optional<FormulaScan> ScanFormula(std::string_view formula) { return Parser(formula).Run(); }

}  // namespace velexcel
