/*
 * Exports one year's payroll document to a temporary file through GetXMLFile, then loads that file
 * into a single UTF-16 string. The loading runs ForEachKeptRun twice over the same path: the first
 * pass only counts the kept bytes, the second converts them in place. Each kept byte becomes
 * exactly one UTF-16 unit, which is why a byte count can size the string, and the file must not
 * change between the passes.
 */
#include "product/xmlexport/payroll_string.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/sys/convert.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "product/acquire/temp_record_file.h"
#include "product/xmlexport/xml_export.h"

namespace velmora::xmlexport {
namespace {

// The payroll document's query options.
constexpr std::string_view kFieldList =
    "Trans ID, Detail ID, Is Source, Date, Through Date, Last Modified, Pay Period Start, Pay Period End, Type, "
    "Document Number, Cleared, Name, Name Type, Salutation1, Street 1, Street 2, City, State, ZIP, Federal Filing "
    "Status, Federal Allowances, Federal Extra, State Filing Status, State Allowances, State Extra, Accrued Sick, "
    "Accrued Vacation, Payroll Item, Account, Payroll MajorMinor, Detail Name, Sales Item, Description, Rate";
constexpr std::string_view kSumFieldList = "Quantity, Hours, ISTT, Wagebase, Amount, Debit, Credit";

constexpr std::size_t kChunkSize = 1 << 20;

// Walks a file's bytes without its CR LF pairs (one split across two reads
// included) and hands each run of kept bytes to the sink.
template <class Sink>
void ForEachKeptRun(velsys::ReadableFile& file, std::vector<char>& chunk, Sink&& sink) {
  // Set when a read ended on a CR whose following byte is still unknown. That CR is withheld until
  // the next read, or the end of the file, shows whether it belongs to a pair.
  bool pending_cr = false;
  for (;;) {
    const velsys::ReadResult got = file.Read(chunk.data(), chunk.size());
    if (got.error) throw velsys::RuntimeError(velsys::RuntimeErrorFromSystemError(got.error));
    if (got.bytes == 0) break;
    std::string_view data(chunk.data(), got.bytes);
    if (pending_cr) {
      pending_cr = false;
      if (data.front() == '\n') {
        data.remove_prefix(1);
      } else {
        // The read has overwritten the chunk that held this CR, so a literal stands in for it.
        sink(std::string_view("\r"));
      }
    }
    while (!data.empty()) {
      const void* cr = std::memchr(data.data(), '\r', data.size());
      if (cr == nullptr) {
        sink(data);
        break;
      }
      const std::size_t at = static_cast<const char*>(cr) - data.data();
      // This run is empty when the CR comes first, so a sink must accept zero bytes.
      sink(data.substr(0, at));
      if (at + 1 == data.size()) {
        pending_cr = true;
        break;
      }
      if (data[at + 1] == '\n') {
        data.remove_prefix(at + 2);
      } else {
        // A lone CR is kept and only that byte is skipped, so the next one is examined afresh:
        // "a\r\r\nb" keeps "a", the first CR and "b".
        sink(data.substr(at, 1));
        data.remove_prefix(at + 1);
      }
    }
  }
  // A CR as the very last byte has no LF to pair with and is kept.
  if (pending_cr) sink(std::string_view("\r"));
}

// The UTF-16 unit of each byte above ASCII in a single-byte code page.
std::array<char16_t, 128> UpperHalfUnits(const velsys::CodePage& page) {
  std::array<char16_t, 128> units{};
  for (int b = 0; b < 128; ++b) {
    const char byte = static_cast<char>(0x80 + b);
    std::string utf8;
    page.AppendUtf8(std::string_view(&byte, 1), utf8);
    const std::u16string wide = velcom::Utf8ToUtf16(utf8);
    // A byte that does not convert to exactly one unit becomes "?", which keeps the string's
    // length equal to the byte count.
    units[b] = wide.size() == 1 ? wide[0] : u'?';
  }
  return units;
}

// Never returns null, so callers dereference the result directly.
std::unique_ptr<velsys::ReadableFile> OpenOrThrow(velsys::Env& env, const std::string& path) {
  std::error_code error;
  auto file = env.OpenForReading(path, error);
  if (!file) throw velsys::RuntimeError(velsys::RuntimeErrorFromSystemError(error));
  return file;
}

}  // namespace

velcom::Bstr ReadJoinedLines(velsys::Env& env, const std::string& path) {
  if (!env.FileExists(path)) return {};
  std::vector<char> chunk(kChunkSize);
  std::size_t length = 0;
  ForEachKeptRun(*OpenOrThrow(env, path), chunk, [&](std::string_view run) { length += run.size(); });

  // A null source reserves the length without copying any text; the second pass fills it.
  velcom::Bstr text = velcom::Bstr::Attach(velcom::SysAllocStringLen(nullptr, static_cast<velcom::UINT>(length)));
  if (length > 0 && text.get() == nullptr) throw velsys::RuntimeError(velsys::kErrOutOfMemory);
  const std::array<char16_t, 128> upper = UpperHalfUnits(env.AnsiCodePage());
  char16_t* out = text.get();
  std::size_t filled = 0;
  ForEachKeptRun(*OpenOrThrow(env, path), chunk, [&](std::string_view run) {
    // If the second pass yields more bytes than the first counted, the excess is dropped instead
    // of being written past the string's end.
    const std::size_t n = std::min(run.size(), length - filled);  // the file is ours; guard all the same
    for (std::size_t i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>(run[i]);
      out[filled + i] = byte < 0x80 ? byte : upper[byte - 0x80];
    }
    filled += n;
  });
  return text;
}

velcom::Bstr GetXMLFileAsString(velsys::Env& env, velcom::ComPtr<halyard::IHalyardLink>& bridge,
                                std::string_view year) {
  // Must stay alive until the return statement has read the file, because the file is deleted
  // along with it.
  auto document = acquire::TempRecordFile::Make(env, acquire::kPayrollStringTempPrefix);
  if (!document) {
    env.ShowMessageBox({std::string(kMessageTitle), std::string(kNoTempFileMessage), velsys::MessageBoxButtons::kOk,
                        velsys::MessageBoxIcon::kCritical});
    return {};
  }
  const std::string text(year);
  // Both ends come from the same text: "2023" gives 2023/1/1 and 2023/12/31.
  const auto low = velsys::ParseDate(text + "/1/1");
  const auto high = velsys::ParseDate(text + "/12/31");
  if (!low || !high) throw velsys::RuntimeError(velsys::kErrTypeMismatch);

  XmlFileRequest request{*low, *high, document->path(), "kvPayrollWorld", {}, true};
  using acquire::Option;
  acquire::ExportQueryOptions& o = request.options;
  o[Option::kQuerySubtotalType] = "summaryRows";
  o[Option::kFieldList] = kFieldList;
  o[Option::kSumFieldList] = kSumFieldList;
  o[Option::kTransactionSubset] = "allPayrollDetail";
  o[Option::kPostingStatus] = "kvPostingEither";
  o[Option::kSummarySort] = "True";
  GetXMLFile(env, bridge, request);
  // Runs only after the export has returned; if that left no file at the path, the result is an
  // empty string.
  return ReadJoinedLines(env, document->path());
}

}  // namespace velmora::xmlexport
