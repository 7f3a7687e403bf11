// The text lines of records: WriteTextLine against the quoter field by field
// (NextTextField), then the written text read back by a CSV reader written
// here, which must give each field's value as the quoting rules promise.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/sys/codepage.h"
#include "product/textexport/text_field.h"
#include "product/textexport/text_file_writer.h"
#include "product/textexport/text_lines.h"
#include "product/util/output_file.h"
#include "tests/support/memory_file.h"

namespace {

using velmora::textexport::TextFieldQuoter;

std::vector<std::string_view> SplitAtNuls(std::string_view record) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const std::size_t nul = record.find('\0', begin);
    fields.push_back(record.substr(begin, nul == std::string_view::npos ? std::string_view::npos : nul - begin));
    if (nul == std::string_view::npos) return fields;
    begin = nul + 1;
  }
}

// The value of a text mark's literal: its quotation marks taken two by two,
// each pair one mark; a lone one leaves the literal as it is.
std::string LiteralValue(std::string_view literal) {
  std::string value;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '"') {
      if (i + 1 == literal.size() || literal[i + 1] != '"') return std::string(literal);
      ++i;
    }
    value.push_back(literal[i]);
  }
  return value;
}

// What a CSV reader gets back from a field as the rules quote it: the value of
// the text mark (=" ... "), and without the quotation marks it was already
// wrapped in.
std::string ValueReadBack(std::string_view field) {
  std::string value(field);
  if (field.size() >= 2 && field.starts_with("=\"") && field.back() == '"') {
    value = field.size() == 2 ? std::string(field.substr(1)) : LiteralValue(field.substr(2, field.size() - 3));
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// Reads one line of text from `at`: fields split at the delimiter, a field
// that starts with a quotation mark read up to its closing one with doubled
// marks as one, the line ended by CR LF outside quotation marks. Empty when
// the line is not well-formed CSV.
std::optional<std::vector<std::string>> ReadCsvLine(std::string_view text, std::size_t& at,
                                                    std::string_view delimiter) {
  std::vector<std::string> fields;
  for (;;) {
    std::string value;
    if (at < text.size() && text[at] == '"') {
      for (++at;; ++at) {
        if (at >= text.size()) return std::nullopt;
        if (text[at] != '"') {
          value.push_back(text[at]);
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          value.push_back('"');
          ++at;
        } else {
          ++at;
          break;
        }
      }
    } else {
      while (at < text.size() && text.substr(at, delimiter.size()) != delimiter && text.substr(at, 2) != "\r\n") {
        value.push_back(text[at++]);
      }
    }
    fields.push_back(std::move(value));
    if (text.substr(at, 2) == "\r\n") {
      at += 2;
      return fields;
    }
    if (text.substr(at, delimiter.size()) != delimiter) return std::nullopt;
    at += delimiter.size();
  }
}

std::string Delimiter(FuzzedDataProvider& input, bool& readable) {
  // The delimiters callers use, and any the product's own rule makes of a text.
  static const char* const kDelimiters[] = {",", ";", "\t", "|", "||", "\xC2\xA7", "::", "ab"};
  const auto choice = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kDelimiters));
  readable = choice < std::size(kDelimiters);
  if (readable) return kDelimiters[choice];
  return velmora::textexport::TextDelimiter(input.ConsumeRandomLengthString(16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  bool readable = false;
  const std::string delimiter = Delimiter(input, readable);
  if (delimiter.empty()) return 0;  // TextDelimiter never gives one
  const velsys::CodePage& page = velsys::CodePage::Default();
  const std::string delimiter_in_page = velsys::Utf8ToAnsi(delimiter, page);

  std::string written;
  velmora::util::TextOutputFile output(std::make_unique<testing_support::MemoryWritableFile>(written), page);
  velmora::textexport::TextLineWriter lines(output, delimiter);
  TextFieldQuoter quoter(delimiter_in_page);

  // Records in the code page, each in a buffer of exactly its size, so that
  // a scan past its end is seen.
  std::vector<std::vector<char>> records;
  std::string expected;
  std::vector<std::vector<std::string>> quoted_lines;
  while (input.remaining_bytes() > 0) {
    const std::string text = input.ConsumeRandomLengthString(300);
    std::vector<char>& record = records.emplace_back(text.begin(), text.end());
    const std::string_view view(record.data(), record.size());
    lines.WriteTextLine(view);

    // The same line field by field, through NextTextField.
    std::vector<std::string>& quoted = quoted_lines.emplace_back();
    const std::vector<std::string_view> fields = SplitAtNuls(view);
    for (std::size_t start = 1, index = 0;; ++index) {
      const velmora::textexport::TextField field = velmora::textexport::NextTextField(view, start, quoter);
      FUZZ_CHECK(index < fields.size());
      quoted.emplace_back(field.text);
      if (field.next == 0) break;
      start = field.next;
    }
    // A record that ends with a NUL ends its line with the delimiter (an empty field).
    if (quoted.size() + 1 == fields.size()) {
      FUZZ_CHECK(fields.back().empty());
      quoted.emplace_back();
    }
    FUZZ_CHECK(quoted.size() == fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      FUZZ_CHECK(quoted[i] == TextFieldQuoter(delimiter_in_page).Quote(fields[i]));
      if (i > 0) expected += delimiter_in_page;
      expected += quoted[i];
    }
    expected += "\r\n";
  }
  lines.Finish();
  FUZZ_CHECK(written == expected);

  if (!readable) return 0;
  std::size_t at = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::string_view view(records[r].data(), records[r].size());
    const std::vector<std::string_view> fields = SplitAtNuls(view);
    // Every line reads back, also at a delimiter of several characters:
    // no unquoted field holds it or runs into it.
    const auto values = ReadCsvLine(written, at, delimiter_in_page);
    FUZZ_CHECK(values.has_value());
    FUZZ_CHECK(values->size() == fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) FUZZ_CHECK((*values)[i] == ValueReadBack(fields[i]));
  }
  FUZZ_CHECK(at == written.size());
  return 0;
}
