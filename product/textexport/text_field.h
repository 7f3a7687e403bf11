// One field of a bridge record as a delimited text line holds it, so that a
// spreadsheet or CSV reader that splits the line at the delimiter gets the
// field's value back.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "product/textexport/line_buffer.h"

namespace velmora::textexport {

// A field that starts with =" and ends with " (the bridge's mark for a value a
// spreadsheet must keep as text) without that mark, its doubled quotation
// marks read as one (acquire::TextMarkValue); any other field as it is. An
// equals sign and a lone quotation mark give the lone quotation mark. The
// result views field or scratch.
std::string_view UnwrapTextField(std::string_view field, std::string& scratch);

// Quotes fields for one delimiter.
class TextFieldQuoter {
 public:
  // delimiter is not empty (see TextDelimiter).
  explicit TextFieldQuoter(std::string_view delimiter);

  // The field unwrapped, then:
  //  - holding a quotation mark: quotation marks doubled and the field wrapped
  //    in them, except that a field already wrapped in quotation marks keeps
  //    its wrapping (only the marks inside are doubled, and a field with none
  //    inside stays as it is); a lone quotation mark is written as """";
  //  - holding the delimiter, a carriage return or a line feed, beginning or
  //    ending with a space, or (for a longer delimiter) ending with its start
  //    or beginning with its end: wrapped in quotation marks;
  //  - otherwise unchanged.
  // The result views the field or this quoter's buffer, until the next call.
  std::string_view Quote(std::string_view field);
  // The same for a field already unwrapped.
  std::string_view QuoteUnwrapped(std::string_view field);
  // Quote(field) appended to lines: a field that needs quoting is quoted
  // straight into the line, with no copy in between.
  void AppendQuoted(std::string_view field, LineBuffer& lines);

  const std::string& delimiter() const { return delimiter_; }

 private:
  // Which of the bytes that may need quoting the field holds.
  struct Content {
    bool quote = false, line_break = false, delimiter_start = false;
  };
  Content Holds(std::string_view field) const;
  // What quoting a field (unwrapped) takes: the field as it is (or the
  // quoted lone quotation mark), or `text` wrapped in quotation marks, the
  // marks inside doubled or not.
  struct Quoting {
    enum Kind { kAsIs, kWrapped, kWrappedDoubled } kind;
    std::string_view text;
  };
  Quoting QuotingOf(std::string_view field) const;
  std::string_view Wrapped(std::string_view field, bool double_quotes);

  std::string delimiter_;
  char delimiter_first_;
  // Bytes that may make a field need quoting: the quotation mark, CR, LF and
  // the delimiter's first byte.
  std::array<bool, 256> special_{};
  std::string unwrapped_;
  std::string quoted_;
};

struct TextField {
  std::string_view text;  // the field as written
  std::size_t next;       // the position after the field's NUL, 0 after the last field
};

// The field of record starting at the 1-based position start (as
// acquire::NextField), quoted. The text lives until the quoter's next call.
TextField NextTextField(std::string_view record, std::size_t start, TextFieldQuoter& quoter);

}  // namespace velmora::textexport
