// A query's XML section from a record file: the header's captions named, the
// records written with their value treatments, custom fields and address
// blocks, in record or transaction mode; or the company elements. Whatever
// the records hold, the section is well-formed, ASCII XML, and stays so with
// its line ends removed.
//
// Input: chunks as record_input.h lays them out. Chunk 1's fields: the flags
// (its first byte: 1 transaction mode, 2 the query settings, 4 the file's
// last record cut short), the query type, the subtotal type, and the
// modification dates; every further chunk is a record (the company record,
// the header, the data records).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/record_input.h"
#include "platform/sys/convert.h"
#include "platform/sys/env.h"
#include "platform/sys/runtime_error.h"
#include "product/util/output_file.h"
#include "product/xmlexport/document_output.h"
#include "product/xmlexport/query_section.h"
#include "tests/support/memory_file.h"

namespace {

// The record file comes from memory; nothing else of the system is used.
class RecordFileEnv final : public velsys::EnvWrapper {
 public:
  explicit RecordFileEnv(std::string_view file) : EnvWrapper(velsys::Env::Current()), file_(file) {}
  std::unique_ptr<velsys::ReadableFile> OpenForReading(std::string_view, std::error_code&) override {
    return std::make_unique<testing_support::MemoryReadableFile>(file_, true);
  }
  const velsys::CodePage& AnsiCodePage() override { return velsys::CodePage::Default(); }
  void PumpMessages() override {}

 private:
  std::string_view file_;
};

std::string_view FieldOr(const std::vector<std::string_view>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string_view();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> chunks =
      velmora_fuzz::Chunks(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<std::string_view> options = velmora_fuzz::Fields(chunks[0]);
  const std::string_view flag_field = FieldOr(options, 0);
  const unsigned flags = flag_field.empty() ? 0 : static_cast<unsigned char>(flag_field[0]);

  std::string file;
  for (std::size_t i = 1; i < chunks.size(); ++i) velmora_fuzz::AppendRecord(file, chunks[i]);
  if ((flags & 4) && !file.empty()) file.pop_back();

  using velmora::acquire::Option;
  velmora::acquire::ExportQueryOptions query_options;
  query_options[Option::kQuerySubtotalType] = FieldOr(options, 2);
  query_options[Option::kModDateFrom] = FieldOr(options, 3);
  query_options[Option::kModDateTo] = FieldOr(options, 4);
  const velmora::xmlexport::SectionRequest request{
      .query_type = FieldOr(options, 1),
      .low_date = velsys::ParseDate(query_options[Option::kModDateFrom]).value_or(0),
      .high_date = velsys::ParseDate(query_options[Option::kModDateTo]).value_or(-1e6),
      .options = query_options,
      .write_query_settings = (flags & 2) != 0,
      .transaction_mode = (flags & 1) != 0,
  };

  RecordFileEnv env(file);
  std::string written;
  velmora::util::TextOutputFile output(std::make_unique<testing_support::MemoryWritableFile>(written),
                                       velsys::CodePage::Default());
  bool complete = false;
  {
    velmora::xmlexport::DocumentOutput out(output);
    try {
      complete = velmora::xmlexport::WriteQuerySection(env, "records", out, request);
    } catch (const velsys::RuntimeError&) {
      return 0;  // a record cut short: the export fails, its output is removed
    }
    out.Flush();
  }
  if (!complete) {
    FUZZ_CHECK(written.empty());
    return 0;
  }
  FUZZ_CHECK(velmora_fuzz::IsAscii(written));
  // The company information is two elements side by side; the export puts
  // them inside a root of their own.
  std::string error;
  if (!velmora_fuzz::IsWellFormedXml("<fuzz>" + written + "</fuzz>", &error)) {
    std::fprintf(stderr, "not well-formed: %s\n%s\n", error.c_str(), written.c_str());
    FUZZ_CHECK(false);
  }
  // As GetXMLFileAsString joins it, without its CR LF line ends: no carriage
  // return is left raw (values' and markup's are references), and the text
  // is still well-formed (none was inside a tag).
  std::string joined;
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written.compare(at, 2, "\r\n") == 0) {
      ++at;
      continue;
    }
    joined.push_back(written[at]);
  }
  FUZZ_CHECK(joined.find('\r') == std::string::npos);
  if (!velmora_fuzz::IsWellFormedXml("<fuzz>" + joined + "</fuzz>", &error)) {
    std::fprintf(stderr, "not well-formed without its line ends: %s\n%s\n", error.c_str(), joined.c_str());
    FUZZ_CHECK(false);
  }
  return 0;
}
