// Lines of the delimited text file: a record as one line, or a name and a
// value. Lines are collected and handed to the output file in large pieces.
// Records and values come in the output's code page (read from the record
// file as they stand), so that their text is never decoded and encoded back:
// every byte the quoting looks at is ASCII, the same in each code page.
#pragma once

#include <string>
#include <string_view>

#include "product/textexport/line_buffer.h"
#include "product/textexport/record_scan.h"
#include "product/textexport/text_field.h"
#include "product/util/output_file.h"

namespace velmora::textexport {

class TextLineWriter {
 public:
  // delimiter as TextDelimiter gives it, in UTF-8; it is written in the
  // output's code page.
  TextLineWriter(util::TextOutputFile& output, std::string_view delimiter);
  TextLineWriter(const TextLineWriter&) = delete;
  TextLineWriter& operator=(const TextLineWriter&) = delete;

  // One record as one line: its fields quoted, joined by the delimiter. A
  // record that ends with a NUL ends its line with the delimiter.
  void WriteTextLine(std::string_view record);
  // name (ASCII), the delimiter, then the value (already unwrapped) quoted.
  void WriteNameValueLine(std::string_view name, std::string_view value);

  // Hands what is collected to the output file; throws velsys::RuntimeError
  // when the output has failed to write (a full disk, a vanished directory).
  void Flush();
  // Flushes, then closes the output file; throws as Flush does when any of
  // the file could not be written.
  void Finish();

 private:
  struct InCodePage {};
  TextLineWriter(util::TextOutputFile& output, const std::string& delimiter, InCodePage);

  // Field by field, for any delimiter.
  void AppendFieldByField(std::string_view record);
  // Runs of fields that need no quoting copied whole with their NULs
  // replaced; only the fields that may need it go through the quoter. For a
  // one-byte delimiter.
  void AppendByRuns(std::string_view record);
  void EndLine();

  util::TextOutputFile& output_;
  TextFieldQuoter quoter_;
  bool runs_ = false;  // AppendByRuns can serve the delimiter
  FieldFinder may_need_quoting_;
  LineBuffer lines_;
};

}  // namespace velmora::textexport
