#include "product/textexport/text_file_writer.h"

#include "platform/sys/runtime_error.h"
#include "product/acquire/query_step.h"
#include "product/acquire/record_file.h"
#include "product/textexport/company_text_lines.h"
#include "product/textexport/text_lines.h"
#include "product/util/strings.h"

namespace velmora::textexport {
namespace {

constexpr std::size_t kLongestDelimiter = 10;  // characters
constexpr std::string_view kFallbackDelimiter = ",";

// Characters as the caller's strings count them: UTF-16 code units.
std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++count;  // not a continuation byte
    if (byte >= 0xF0) ++count;           // a surrogate pair
  }
  return count;
}

[[noreturn]] void ThrowUnreadable(int number, std::string_view what) {
  throw velsys::RuntimeError(number, "The bridge's record file " + std::string(what) + " (" +
                                         std::string(velsys::RuntimeErrorDescription(number)) + ")");
}

// Records are read in the code page the lines are written in.
constexpr auto kLineText = acquire::RecordText::kCodePage;

// Reads the next record into record; false at the end of the records. A
// failed read, a record cut short and bytes after a length of 0 all fail.
bool NextRecord(acquire::RecordFileReader& reader, std::string& record) {
  const int code = reader.ReadRecord(record, kLineText);
  if (reader.truncated()) ThrowUnreadable(velsys::kErrInputPastEndOfFile, "ends in the middle of a record");
  if (code == acquire::kNoFurtherRecord) return false;
  if (code != 0) ThrowUnreadable(code, "cannot be read");
  return true;
}

// The header and data records as lines; a file that ends before the header
// is a query without data.
void WriteRecords(velsys::Env& env, acquire::RecordFileReader& reader, std::string& record, TextLineWriter& lines) {
  if (!NextRecord(reader, record)) return;
  lines.WriteTextLine(record);
  while (NextRecord(reader, record)) {
    lines.WriteTextLine(record);
    env.PumpMessages();
  }
}

}  // namespace

std::string TextDelimiter(std::string_view delimiter) {
  const std::string_view trimmed = util::TrimSpaces(delimiter);
  // A CR or LF in the delimiter would leave the lines' own CR LF as the only
  // thing that tells one record from the next.
  const bool ends_lines = trimmed.find_first_of("\r\n") != std::string_view::npos;
  if (trimmed.empty() || trimmed == "\"" || ends_lines || CharacterCount(trimmed) > kLongestDelimiter)
    return std::string(kFallbackDelimiter);
  return std::string(trimmed);
}

void WriteTextFile(velsys::Env& env, util::TextOutputFile& output, std::string_view recordFileName,
                   std::string& delimiter, std::string_view queryType, const std::function<void()>& records_read) {
  int error_number = 0;
  auto reader = acquire::RecordFileReader::Open(env, recordFileName, error_number);
  if (!reader) ThrowUnreadable(error_number, "cannot be opened");
  delimiter = TextDelimiter(delimiter);

  TextLineWriter lines(output, delimiter);
  std::string record;
  // A file without even the company record is a query without data.
  if (NextRecord(*reader, record)) {
    if (acquire::IsCompanyQuery(queryType)) {
      WriteCompanyTextLines(record, lines);
      // The records the lines leave out are read all the same: a file the
      // bridge did not write whole fails this query as it fails the others.
      while (NextRecord(*reader, record)) env.PumpMessages();
    } else {
      WriteRecords(env, *reader, record, lines);
    }
  }
  reader.reset();
  if (records_read) records_read();
  lines.Finish();
}

}  // namespace velmora::textexport
