// Writes a record file (record_format.h): the bridge answers RunExport with
// one, and tests and benchmarks make their inputs with it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/sys/codepage.h"
#include "platform/sys/env.h"
#include "platform/sys/file.h"

namespace halyard::contract {

// Writes records in the code page, scrambled with kRecordKey. Errors stick;
// Close reports the first one.
class RecordFileWriter {
 public:
  RecordFileWriter(std::unique_ptr<velsys::WritableFile> file, const velsys::CodePage& page);

  // Creates (or truncates) a record file in the environment's code page.
  static std::unique_ptr<RecordFileWriter> Create(velsys::Env& env, std::string_view path, std::error_code& error);

  // One record from its UTF-8 text. A text that is empty in the code page
  // cannot be told from the end of the file and is refused (invalid_argument).
  std::error_code WriteRecord(std::string_view text);
  // One record from its fields, joined with NUL.
  std::error_code WriteFields(std::span<const std::string> fields);
  std::error_code WriteFields(std::span<const std::string_view> fields);
  std::error_code Close();

 private:
  std::unique_ptr<velsys::WritableFile> file_;
  const velsys::CodePage& page_;
  std::string record_;
  std::string joined_;
  std::error_code error_;
};

// Makes the UTF-8 text that follows kRecordLengthBytes bytes kept for the
// length at `start` of `buffer`, up to its end, into the record
// RecordFileWriter::WriteRecord writes for it, in place: the text in the code
// page, its length before it, scrambled. So a writer of many records can
// build each where it goes. Refuses what WriteRecord refuses, leaving the
// buffer as it was.
std::error_code SealRecord(std::string& buffer, std::size_t start, const velsys::CodePage& page);

}  // namespace halyard::contract
