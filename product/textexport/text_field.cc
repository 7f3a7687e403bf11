#include "product/textexport/text_field.h"

#include <cstring>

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

char* Copy(std::string_view text, char* out) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The field in quotation marks at out, which has room for twice the field
// and two more; returns the end.
char* WriteWrapped(std::string_view field, bool double_quotes, char* out) {
  *out++ = kQuote;
  if (double_quotes) {
    for (std::size_t from = 0;;) {
      const std::size_t quote = field.find(kQuote, from);
      if (quote == std::string_view::npos) {
        out = Copy(field.substr(from), out);
        break;
      }
      out = Copy(field.substr(from, quote + 1 - from), out);
      *out++ = kQuote;
      from = quote + 1;
    }
  } else {
    out = Copy(field, out);
  }
  *out++ = kQuote;
  return out;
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
  const Quoting quoting = QuotingOf(field);
  if (quoting.kind == Quoting::kAsIs) return quoting.text;
  return Wrapped(quoting.text, quoting.kind == Quoting::kWrappedDoubled);
}

void TextFieldQuoter::AppendQuoted(std::string_view field, LineBuffer& lines) {
  const Quoting quoting = QuotingOf(UnwrapTextField(field, unwrapped_));
  if (quoting.kind == Quoting::kAsIs) {
    lines.Append(quoting.text);
    return;
  }
  // At worst every byte a doubled quotation mark, and the two around.
  char* const start = lines.Room(2 * quoting.text.size() + 2);
  char* const end = WriteWrapped(quoting.text, quoting.kind == Quoting::kWrappedDoubled, start);
  lines.Commit(static_cast<std::size_t>(end - start));
}

// Inlined into its one caller: its three answers come back in registers, not
// through bytes stored apart and loaded together.
[[gnu::always_inline]] inline TextFieldQuoter::Content TextFieldQuoter::Holds(std::string_view field) const {
  using namespace record_scan;
  const Chunk quote = Broadcast(kQuote), cr = Broadcast('\r'), lf = Broadcast('\n'),
              delimiter = Broadcast(delimiter_first_);
  Flags quotes = 0, line_breaks = 0, delimiters = 0;
  const auto take = [&](Chunk chunk) {
    quotes |= Equal(chunk, quote);
    line_breaks |= Equal(chunk, cr) | Equal(chunk, lf);
    delimiters |= Equal(chunk, delimiter);
  };
  if (field.size() >= kStep) {
    // A chunk at a time; the last chunk ends with the field, over bytes
    // already seen.
    std::size_t at = 0;
    for (; field.size() - at >= kStep; at += kStep) take(Load(field.data() + at));
    if (at < field.size()) take(Load(field.data() + field.size() - kStep));
  } else if (delimiter_first_ != '\0') {
    // A short field in one chunk with NULs, which none of the bytes looked
    // for is.
    take(LoadShort(field.data(), field.size()));
  } else {
    Content content;
    for (const char c : field) {
      if (!special_[static_cast<unsigned char>(c)]) continue;
      content.quote |= c == kQuote;
      content.line_break |= c == '\r' || c == '\n';
      content.delimiter_start |= c == delimiter_first_;
    }
    return content;
  }
  return {quotes != 0, line_breaks != 0, delimiters != 0};
}

TextFieldQuoter::Quoting TextFieldQuoter::QuotingOf(std::string_view field) const {
  if (field.empty()) return {Quoting::kAsIs, field};
  const bool blank_at_end = field.front() == ' ' || field.back() == ' ';
  const auto [quote, line_break, delimiter_start] = Holds(field);
  if (quote) {
    if (field.size() == 1) return {Quoting::kAsIs, kQuotedLoneQuote};
    if (IsWrappedInQuotes(field)) {
      const std::string_view inner = field.substr(1, field.size() - 2);
      if (inner.find(kQuote) == std::string_view::npos) return {Quoting::kAsIs, field};
      return {Quoting::kWrappedDoubled, inner};
    }
    return {Quoting::kWrappedDoubled, field};
  }
  const bool holds_delimiter = delimiter_.size() == 1
                                   ? delimiter_start
                                   : (delimiter_start && field.find(delimiter_) != std::string_view::npos) ||
                                         TouchesDelimiterOf(field, delimiter_);
  if (blank_at_end || line_break || holds_delimiter) return {Quoting::kWrapped, field};
  return {Quoting::kAsIs, field};
}

std::string_view TextFieldQuoter::Wrapped(std::string_view field, bool double_quotes) {
  quoted_.resize(2 * field.size() + 2);
  char* const end = WriteWrapped(field, double_quotes, quoted_.data());
  quoted_.resize(static_cast<std::size_t>(end - quoted_.data()));
  return quoted_;
}

TextField NextTextField(std::string_view record, std::size_t start, TextFieldQuoter& quoter) {
  const acquire::Field field = acquire::NextField(record, start);
  return {quoter.Quote(field.text), field.next};
}

}  // namespace velmora::textexport
