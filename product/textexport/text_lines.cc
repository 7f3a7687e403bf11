#include "product/textexport/text_lines.h"

#include "platform/sys/codepage.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"

namespace velmora::textexport {
namespace {

// Lines are handed to the output once this much is collected.
constexpr std::size_t kFlushSize = 256 * 1024;
// The buffer starts at this and doubles while lines come (the flush at
// kFlushSize empties it): most text files are a few lines.
constexpr std::size_t kFirstRoom = 4096;

void ThrowIfFailed(std::error_code error) {
  if (!error) return;
  const int number = velsys::RuntimeErrorFromSystemError(error);
  throw velsys::RuntimeError(number, "The text file could not be written completely (" +
                                         std::string(velsys::RuntimeErrorDescription(number)) + ": " + error.message() +
                                         ")");
}

}  // namespace

TextLineWriter::TextLineWriter(util::TextOutputFile& output, std::string_view delimiter)
    : TextLineWriter(output, velsys::Utf8ToAnsi(delimiter, output.page()), InCodePage{}) {}

// Takes the delimiter already converted, because the choice of path depends on its size in the
// code page: "§" is two bytes in UTF-8 but one in code page 1252, and so can use runs. For an
// empty delimiter the finder gets a quotation mark only because front() needs a character; runs_
// is false then.
TextLineWriter::TextLineWriter(util::TextOutputFile& output, const std::string& delimiter, InCodePage)
    : output_(output),
      quoter_(delimiter),
      runs_(delimiter.size() == 1 && delimiter.front() != '\0'),
      may_need_quoting_(delimiter.empty() ? '"' : delimiter.front()) {
  lines_.Room(kFirstRoom);
}

void TextLineWriter::WriteTextLine(std::string_view record) {
  if (runs_) {
    AppendByRuns(record);
  } else {
    AppendFieldByField(record);
  }
  EndLine();
}

void TextLineWriter::AppendFieldByField(std::string_view record) {
  const std::string& delimiter = quoter_.delimiter();
  for (std::size_t start = 1;;) {
    const acquire::Field field = acquire::NextField(record, start);
    quoter_.AppendQuoted(field.text, lines_);
    if (field.next == 0) break;
    lines_.Append(delimiter);
    start = field.next;
  }
}

void TextLineWriter::AppendByRuns(std::string_view record) {
  const char delimiter = quoter_.delimiter().front();
  for (std::size_t at = 0;;) {
    // The fields before the one found, each with the NUL after it, need no
    // quoting: they are already in the line, and the rest is overwritten.
    const FieldSpan field =
        may_need_quoting_.FindCopying(record, at, lines_.Room(record.size() - at + record_scan::kStep));
    lines_.Commit((field.found() ? field.begin : record.size()) - at);
    if (!field.found()) return;
    quoter_.AppendQuoted(record.substr(field.begin, field.end - field.begin), lines_);
    if (field.end == record.size()) return;
    lines_.Append(delimiter);
    at = field.end + 1;
  }
}

void TextLineWriter::WriteNameValueLine(std::string_view name, std::string_view value) {
  lines_.Append(name);
  lines_.Append(quoter_.delimiter());
  lines_.Append(quoter_.QuoteUnwrapped(value));
  EndLine();
}

void TextLineWriter::EndLine() {
  lines_.Append("\r\n");
  if (lines_.size() >= kFlushSize) Flush();
}

void TextLineWriter::Flush() {
  if (lines_.size() > 0) output_.WriteInCodePage(lines_.view());
  lines_.Clear();
  // Checked even when nothing was collected, since the output's error sticks from earlier writes.
  ThrowIfFailed(output_.error());
}

void TextLineWriter::Finish() {
  Flush();
  ThrowIfFailed(output_.Close());
}

}  // namespace velmora::textexport
