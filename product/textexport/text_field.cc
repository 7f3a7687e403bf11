/*
 * Turns a record's field into the text that stands between two delimiters of an output line. A
 * field first loses its text mark, then one scan of its bytes tells which kinds of special byte it
 * holds, and from that it is either passed through as a view or rebuilt in quotation marks. The
 * quoter keeps one buffer for unwrapped text and one for quoted text and reuses both, so a result
 * must be used before the next call on the same quoter.
 */
#include "product/textexport/text_field.h"

#include "product/acquire/record_file.h"
#include "product/acquire/text_mark.h"
#include "product/textexport/record_scan.h"

namespace velmora::textexport {
namespace {

constexpr char kQuote = '"';
// A lone quotation mark, quoted.
constexpr std::string_view kQuotedLoneQuote = R"("""")";

// A field that ends with the start of a longer delimiter, or begins with its
// end, would run into the delimiters around it ("a|" before "||" reads as
// "a|||"), so it is quoted as one holding the delimiter is.
bool TouchesDelimiterOf(std::string_view field, std::string_view delimiter) {
  // Proper parts of the delimiter are tried, from 1 byte to one less than its length; a one-byte
  // delimiter has none, so the result is then false.
  for (std::size_t part = 1; part < delimiter.size(); ++part) {
    if (field.ends_with(delimiter.substr(0, part)) || field.starts_with(delimiter.substr(delimiter.size() - part)))
      return true;
  }
  return false;
}

bool IsWrappedInQuotes(std::string_view field) {
  return field.size() >= 2 && field.front() == kQuote && field.back() == kQuote;
}

}  // namespace

std::string_view UnwrapTextField(std::string_view field, std::string& scratch) {
  if (!field.starts_with("=\"") || field.back() != kQuote) return field;
  // =" alone: its quotation mark both opens and closes, so only the equals
  // sign is the mark.
  if (field.size() == 2) return field.substr(1);
  // The 3 bytes taken off are the two of the opening mark and the closing quotation mark: ="007"
  // has 6 bytes, and the 3 from position 2 on are 007.
  return acquire::TextMarkValue(field.substr(2, field.size() - 3), scratch);
}

TextFieldQuoter::TextFieldQuoter(std::string_view delimiter)
    : delimiter_(delimiter), delimiter_first_(delimiter.empty() ? kQuote : delimiter.front()) {
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  for (const char c : {kQuote, '\r', '\n', delimiter_first_}) special_[static_cast<unsigned char>(c)] = true;
}

std::string_view TextFieldQuoter::Quote(std::string_view field) {
  return QuoteUnwrapped(UnwrapTextField(field, unwrapped_));
}

std::string_view TextFieldQuoter::QuoteUnwrapped(std::string_view field) {
  if (field.empty()) return field;
  const bool blank_at_end = field.front() == ' ' || field.back() == ' ';
  const auto [quote, line_break, delimiter_start] = Holds(field);
  if (quote) {
    if (field.size() == 1) return kQuotedLoneQuote;
    if (IsWrappedInQuotes(field)) {
      const std::string_view inner = field.substr(1, field.size() - 2);
      if (inner.find(kQuote) == std::string_view::npos) return field;
      // The outer pair is taken off first so that it is not doubled too: "a"b" gives the inner a"b
      // and comes out as "a""b".
      return Wrapped(inner, true);
    }
    return Wrapped(field, true);
  }
  // For a one-byte delimiter the scan's flag is already the answer. For a longer one it tells just
  // that the first byte occurs, which spares the search in fields without it.
  const bool holds_delimiter = delimiter_.size() == 1
                                   ? delimiter_start
                                   : (delimiter_start && field.find(delimiter_) != std::string_view::npos) ||
                                         TouchesDelimiterOf(field, delimiter_);
  return blank_at_end || line_break || holds_delimiter ? Wrapped(field, false) : field;
}

TextFieldQuoter::Content TextFieldQuoter::Holds(std::string_view field) const {
  using namespace record_scan;
  if (field.size() >= kStep) {
    // A chunk at a time; the last chunk ends with the field, over bytes
    // already seen.
    const Chunk quote = Broadcast(kQuote), cr = Broadcast('\r'), lf = Broadcast('\n'),
                delimiter = Broadcast(delimiter_first_);
    Flags quotes = 0, line_breaks = 0, delimiters = 0;
    const auto take = [&](Chunk chunk) {
      quotes |= Equal(chunk, quote);
      line_breaks |= Equal(chunk, cr) | Equal(chunk, lf);
      delimiters |= Equal(chunk, delimiter);
    };
    std::size_t at = 0;
    for (; field.size() - at >= kStep; at += kStep) take(Load(field.data() + at));
    // Seeing bytes twice does no harm, since the flags are merged with OR.
    if (at < field.size()) take(Load(field.data() + field.size() - kStep));
    return {quotes != 0, line_breaks != 0, delimiters != 0};
  }
  Content content;
  for (const char c : field) {
    if (!special_[static_cast<unsigned char>(c)]) continue;
    content.quote |= c == kQuote;
    content.line_break |= c == '\r' || c == '\n';
    content.delimiter_start |= c == delimiter_first_;
  }
  return content;
}

std::string_view TextFieldQuoter::Wrapped(std::string_view field, bool double_quotes) {
  // The field must not view quoted_, which is overwritten from here on; unwrapped text therefore
  // has its own buffer.
  quoted_.clear();
  quoted_.push_back(kQuote);
  if (double_quotes) {
    for (std::size_t from = 0;;) {
      const std::size_t quote = field.find(kQuote, from);
      if (quote == std::string_view::npos) {
        quoted_.append(field.substr(from));
        break;
      }
      // The run is copied up to and including the mark, then the mark is added again: a"b goes in
      // as a", then ", then b.
      quoted_.append(field.substr(from, quote + 1 - from));
      quoted_.push_back(kQuote);
      from = quote + 1;
    }
  } else {
    quoted_.append(field);
  }
  quoted_.push_back(kQuote);
  return quoted_;
}

TextField NextTextField(std::string_view record, std::size_t start, TextFieldQuoter& quoter) {
  const acquire::Field field = acquire::NextField(record, start);
  return {quoter.Quote(field.text), field.next};
}

}  // namespace velmora::textexport
