#include "product/textexport/text_lines.h"

#include "platform/sys/runtime_error.h"

namespace velmora::textexport {
namespace {

// Lines are handed to the output once this much is collected.
constexpr std::size_t kFlushSize = 256 * 1024;

void ThrowIfFailed(std::error_code error) {
  if (!error) return;
  const int number = velsys::RuntimeErrorFromSystemError(error);
  throw velsys::RuntimeError(number, "The text file could not be written completely (" +
                                         std::string(velsys::RuntimeErrorDescription(number)) + ": " +
                                         error.message() + ")");
}

}  // namespace

TextLineWriter::TextLineWriter(util::TextOutputFile& output, std::string_view delimiter)
    : output_(output), quoter_(delimiter) {
  lines_.reserve(kFlushSize + 4096);
}

void TextLineWriter::WriteTextLine(std::string_view record) {
  const std::string& delimiter = quoter_.delimiter();
  for (std::size_t start = 1;;) {
    const TextField field = NextTextField(record, start, quoter_);
    lines_.append(field.text);
    if (field.next == 0) break;
    lines_.append(delimiter);
    start = field.next;
  }
  EndLine();
}

void TextLineWriter::WriteNameValueLine(std::string_view name, std::string_view value) {
  lines_.append(name);
  lines_.append(quoter_.delimiter());
  lines_.append(quoter_.QuoteUnwrapped(value));
  EndLine();
}

void TextLineWriter::EndLine() {
  lines_.append("\r\n");
  if (lines_.size() >= kFlushSize) Flush();
}

void TextLineWriter::Flush() {
  if (!lines_.empty()) output_.Write(lines_);
  lines_.clear();
  ThrowIfFailed(output_.error());
}

void TextLineWriter::Finish() {
  Flush();
  ThrowIfFailed(output_.Close());
}

}  // namespace velmora::textexport
