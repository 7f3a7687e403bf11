/*
 * Decides whether a text is well-formed markup and writes it so that it can stand inside a
 * document. FragmentScanner makes one pass with a single position and a stack of open element
 * names; its helpers advance that position and report failure by returning false.
 * AppendMarkupValue uses the verdict to choose between keeping the markup and escaping the whole
 * text. WriteMarkupFragment relies on that check having passed and does not repeat it.
 */
#include "product/xmlexport/markup_fragment.h"

#include <algorithm>
#include <vector>

#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

// Names are limited to ASCII and have no colon, so a prefixed tag such as "<a:b>" makes the text
// count as not well-formed and it is escaped instead.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsXmlCharacter(unsigned long point) {
  return point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
         (point >= 0xE000 && point <= 0xFFFD) || (point >= 0x10000 && point <= 0x10FFFF);
}

// Good for one Scan, since the position is not reset. It accepts a sequence of elements and text
// without a single root, so "a<b/>c" and an empty text both pass.
class FragmentScanner {
 public:
  explicit FragmentScanner(std::string_view text) : text_(text) {}

  bool Scan() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '<') {
        // Comments, CDATA sections and processing instructions fail here, because "!" and "?"
        // cannot start a name.
        if (!Tag()) return false;
      } else if (c == '&') {
        if (!Reference()) return false;
      } else if (c == '>' && pos_ >= 2 && text_.substr(pos_ - 2, 3) == "]]>") {
        return false;  // not allowed in character data
      } else {
        ++pos_;
      }
    }
    // An element still open at the end, as in "<a>text", makes the fragment fail.
    return open_.empty();
  }

 private:
  bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void SkipSpaces() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  bool Name(std::string_view& name) {
    const std::size_t start = pos_;
    if (pos_ >= text_.size() || !IsNameStart(text_[pos_])) return false;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    name = text_.substr(start, pos_ - start);
    return true;
  }

  // "&amp;" and the other predefined entities, "&#NNN;" or "&#xHHH;".
  bool Reference() {
    ++pos_;  // "&"
    if (At('#')) {
      ++pos_;
      // Only a small "x" marks hexadecimal; after "&#X" no digit is found and the reference fails.
      const bool hex = At('x');
      if (hex) ++pos_;
      unsigned long point = 0;
      std::size_t digits = 0;
      while (pos_ < text_.size() && (hex ? IsHexDigit(text_[pos_]) : IsDigit(text_[pos_]))) {
        const char d = text_[pos_++];
        const unsigned long value = IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10;
        // The cap is one above the highest code point, so a long run of digits can neither
        // overflow nor wrap back into the valid range. For "&#x41;" point goes from 4 to 65.
        point = std::min(point * (hex ? 16 : 10) + value, 0x110000UL);
        ++digits;
      }
      if (digits == 0 || !At(';') || !IsXmlCharacter(point)) return false;
      ++pos_;
      return true;
    }
    std::string_view name;
    if (!Name(name) || !At(';')) return false;
    ++pos_;
    // Other entity names would need a declaration that a fragment cannot carry, so they fail.
    return name == "amp" || name == "lt" || name == "gt" || name == "apos" || name == "quot";
  }

  bool AttributeValue() {
    if (!At('"') && !At('\'')) return false;
    const char quote = text_[pos_++];
    while (pos_ < text_.size() && text_[pos_] != quote) {
      if (text_[pos_] == '<') return false;
      if (text_[pos_] == '&') {
        if (!Reference()) return false;
      } else {
        ++pos_;
      }
    }
    if (!At(quote)) return false;
    ++pos_;
    return true;
  }

  bool Tag() {
    ++pos_;  // "<"
    if (At('/')) {
      ++pos_;
      std::string_view name;
      if (!Name(name)) return false;
      SkipSpaces();
      // The closing name must match the innermost open element: "<a><b></a></b>" fails at "</a>",
      // where "b" is on top.
      if (!At('>') || open_.empty() || open_.back() != name) return false;
      ++pos_;
      open_.pop_back();
      return true;
    }
    std::string_view name;
    if (!Name(name)) return false;
    std::vector<std::string_view> attributes;
    for (;;) {
      const std::size_t before_space = pos_;
      SkipSpaces();
      if (At('>') || At('/')) break;
      std::string_view attribute;
      // An unchanged position means no space came before the attribute, as in a="1"b="2", which
      // XML forbids.
      if (pos_ == before_space || !Name(attribute)) return false;
      if (std::find(attributes.begin(), attributes.end(), attribute) != attributes.end()) return false;
      attributes.push_back(attribute);
      SkipSpaces();
      if (!At('=')) return false;
      ++pos_;
      SkipSpaces();
      if (!AttributeValue()) return false;
    }
    if (At('/')) {
      ++pos_;
      if (!At('>')) return false;
      ++pos_;
      // An empty element is never pushed, as no closing tag will follow.
      return true;
    }
    ++pos_;  // ">"
    open_.push_back(name);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
};

}  // namespace

bool IsWellFormedFragment(std::string_view text) { return FragmentScanner(text).Scan(); }

char* WriteMarkupFragment(char* out, std::string_view fragment) {
  // Without a carriage return there is nothing to replace, so the tag tracking is skipped.
  if (fragment.find('\r') == std::string_view::npos) return WriteAsciiMarkup(out, fragment);
  // The fragment is well-formed, so "<" only ever opens a tag, and inside a
  // tag only a quotation mark or apostrophe opens an attribute value.
  bool in_tag = false;
  char quote = 0;
  // Start of the text that has been read but not yet written.
  std::size_t run = 0;
  for (std::size_t i = 0; i < fragment.size(); ++i) {
    const char c = fragment[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (!in_tag) {
      in_tag = c == '<';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      in_tag = false;
    } else if (c == '\r') {
      // Between the parts of a tag a carriage return is mere white space, so a blank takes its
      // place. Those in text or in attribute values stay in the run and are left to
      // WriteAsciiMarkup.
      out = WriteAsciiMarkup(out, fragment.substr(run, i - run));
      *out++ = ' ';
      run = i + 1;
    }
  }
  return WriteAsciiMarkup(out, fragment.substr(run));
}

void AppendMarkupValue(std::string& out, std::string_view text) {
  if (!IsWellFormedFragment(text)) {
    AppendXmlEscaped(out, text);
    return;
  }
  const std::size_t old_size = out.size();
  // Grows the string to the worst case so that the writer can work in place; the last resize cuts
  // it back to what was written.
  out.resize(old_size + text.size() * kEscapedBytesPerByte);
  char* const end = WriteMarkupFragment(out.data() + old_size, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace velmora::xmlexport
