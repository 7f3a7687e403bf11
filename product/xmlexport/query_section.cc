#include "product/xmlexport/query_section.h"

#include "platform/sys/convert.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/query_step.h"
#include "product/acquire/record_file.h"
#include "product/util/strings.h"
#include "product/xmlexport/company_info.h"
#include "product/xmlexport/element_names.h"
#include "product/xmlexport/record_set_name.h"
#include "product/xmlexport/record_writer.h"
#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

// The record file, read to its end or until a read fails.
class RecordSource {
 public:
  RecordSource(velsys::Env& env, std::string_view path) {
    int error = 0;
    reader_ = acquire::RecordFileReader::Open(env, path, error);
    if (!reader_) throw velsys::RuntimeError(error);
  }

  // The next record into text; false at the end of the records. A record
  // (or its length) cut short means the bridge's file is incomplete; bytes
  // after a length of 0 are a read failure.
  bool Next(std::string& text) {
    const int code = reader_->ReadRecord(text);
    if (reader_->truncated()) throw velsys::RuntimeError(velsys::kErrInputPastEndOfFile);
    if (code == acquire::kNoFurtherRecord) return false;
    if (code != 0) throw velsys::RuntimeError(code);
    return true;
  }

 private:
  std::unique_ptr<acquire::RecordFileReader> reader_;
};

void WriteSetting(DocumentOutput& out, std::string_view name, std::string_view value) {
  std::string line = "<" + std::string(name) + ">";
  AppendXmlEscaped(line, value);
  line.append("</").append(name).append(">");
  out.WriteLine(line);
}

// A date option as "YYYY-MM-DD", empty when it is not a readable date.
std::string ModDate(std::string_view text) {
  const auto date = velsys::ParseDate(text);
  return date ? velsys::FormatIsoDate(*date) : std::string();
}

// The options the settings element shows after the query type, in the order
// the export members take them.
struct ShownSetting {
  acquire::Option option;
  std::string_view element;
};

constexpr ShownSetting kShownSettings[] = {
    {acquire::Option::kQuerySubtotalType, "QuerySubtotalType"},
    {acquire::Option::kFieldList, "Field_List"},
    {acquire::Option::kSumFieldList, "Sum_Field_List"},
    {acquire::Option::kTransactionSubset, "TransactionSubset"},
    {acquire::Option::kPostingStatus, "PostingStatus"},
    {acquire::Option::kTransactionDetailLevel, "TransactionDetailLevel"},
    {acquire::Option::kNameFilter, "NameFilter"},
    {acquire::Option::kNameTypeFilter, "NameTypeFilter"},
    {acquire::Option::kNameTypeFilterLevel, "NameTypeFilterLevel"},
    {acquire::Option::kSummarySort, "SummarySort"},
    {acquire::Option::kDOWStart, "DOWStart"},
    {acquire::Option::kAccountFilter, "AccountFilter"},
    {acquire::Option::kSourceAccountFilter, "SourceAccountFilter"},
    {acquire::Option::kModDateFrom, "ModDateFrom"},
    {acquire::Option::kModDateTo, "ModDateTo"},
};

void WriteQuerySettings(DocumentOutput& out, const SectionRequest& request) {
  out.WriteLine("<QuerySettings>");
  WriteSetting(out, "Low_Date", velsys::FormatIsoDate(request.low_date));
  WriteSetting(out, "High_Date", velsys::FormatIsoDate(request.high_date));
  WriteSetting(out, "QueryType", request.query_type);
  for (const ShownSetting& setting : kShownSettings) {
    const std::string& value = request.options[setting.option];
    const bool date = halyard::contract::OptionOf(setting.option).kind == halyard::contract::OptionKind::kDate;
    WriteSetting(out, setting.element, date ? ModDate(value) : value);
  }
  out.WriteLine("</QuerySettings>");
}

}  // namespace

std::string SectionElementName(std::string_view query_type) {
  return MakeXmlName(util::TrimSpaces(query_type), acquire::kGeneralTransactionList);
}

bool WriteQuerySection(velsys::Env& env, std::string_view recordFile, DocumentOutput& out,
                       const SectionRequest& request) {
  RecordSource records(env, recordFile);
  std::string record;
  if (!records.Next(record)) return false;  // not even the company record
  if (acquire::IsCompanyQuery(request.query_type)) {
    WriteAppAndCompanyInfo(record, out);
    // The records after the company's are read all the same: a file the
    // bridge did not write whole fails this section as it fails the others.
    while (records.Next(record)) env.PumpMessages();
    return true;
  }
  if (!records.Next(record)) return false;  // no header
  const std::vector<ColumnName> columns = ToElementName(record);
  const std::string record_set =
      GetRecordSetName(request.query_type, request.options[acquire::Option::kQuerySubtotalType], columns);
  const std::string section = SectionElementName(request.query_type);

  out.WriteLine("<" + section + ">");
  if (request.write_query_settings) WriteQuerySettings(out, request);
  out.WriteLine("<Records>");
  RecordWriter writer(columns, record_set, request.transaction_mode);
  TransactionState transaction;
  std::int32_t record_number = 0;
  while (records.Next(record)) {
    ++record_number;
    writer.WriteTransactionRecord(record, record_number, transaction, out);
    env.PumpMessages();
  }
  RecordWriter::CloseTransaction(transaction, out);
  out.WriteLine("</Records>");
  out.WriteLine("</" + section + ">");
  env.PumpMessages();
  return true;
}

}  // namespace velmora::xmlexport
