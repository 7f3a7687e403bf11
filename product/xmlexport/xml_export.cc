#include "product/xmlexport/xml_export.h"

#include "product/acquire/query_options_change.h"
#include "product/acquire/query_step.h"
#include "product/acquire/record_file.h"
#include "product/acquire/temp_record_file.h"
#include "product/util/output_file.h"
#include "product/util/pending_output_file.h"
#include "product/util/strings.h"
#include "product/xmlexport/document_output.h"
#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

constexpr std::string_view kSummaryRows = "summaryRows";

// The list queries of the combined payroll document, in order, before its
// transaction query. Each writes "kvQueryType"; the first also writes the
// document's own options (see WritePayrollWorld).
struct PayrollWorldList {
  std::string_view stored_query_type;
  std::string_view section_query_type;
};

constexpr PayrollWorldList kPayrollWorldLists[] = {
    {"kvTransactionListGeneral", "kvCoInfo"},  // its company record gives the company elements
    {"kvCOA", "kvCOA"},
    {"kvVendorNames", "kvVendorNames"},
    {"kvPayrollItems", "kvPayrollItems"},
    {"kvPaySchedules", "kvPaySchedules"},
    {"kvEmployees", "kvEmployees"},
};

bool IsPayrollWorld(std::string_view queryType) { return EqualsIgnoringCase(queryType, "kvPayrollWorld"); }

void ShowEngineMessage(velsys::Env& env, std::string_view text) {
  env.ShowMessageBox({std::string(kMessageTitle), std::string(text), velsys::MessageBoxButtons::kOk,
                      velsys::MessageBoxIcon::kCritical});
}

std::unique_ptr<util::TextOutputFile> OpenOutput(velsys::Env& env, XmlFileRequest& request) {
  if (request.output_is_own_temporary_file) {
    std::error_code error;
    auto file = env.OpenForReplacing(request.output_file_name, error);
    if (!file) return nullptr;
    return std::make_unique<util::TextOutputFile>(std::move(file), env.AnsiCodePage());
  }
  // Named after the query the bridge runs: the general transaction list for a blank type.
  const std::string_view base_name = util::TrimSpaces(request.query_type).empty()
                                         ? acquire::kGeneralTransactionList
                                         : std::string_view(request.query_type);
  util::OpenedOutputFile opened = util::OpenOutputFile(env, request.output_file_name, base_name, "xml");
  if (opened.status != util::kOutputReady) return nullptr;
  return std::move(opened.file);
}

// One query's run: the bridge writes the record file (acquire::RunQuery),
// the section is written from it, the record file is deleted.
class QueryRunner {
 public:
  QueryRunner(velsys::Env& env, velcom::ComPtr<halyard::IHalyardLink>& bridge, acquire::TempRecordFile& records,
              DocumentOutput& out, acquire::QueryOptionsChange& options)
      : env_(env), bridge_(bridge), records_(records), out_(out), options_(options) {}

  // Stores the query and has the bridge write the record file; low_date
  // becomes high_date for the company query.
  void Query(const acquire::ExportQuery& query, double& low_date, double high_date) {
    acquire::RunQuery({env_, options_, bridge_}, query, low_date, high_date, records_.path());
  }

  // Whether the section was written (the record file held its header).
  bool Write(const SectionRequest& section) {
    const bool written = WriteQuerySection(env_, records_.path(), out_, section);
    records_.Delete();
    return written;
  }

 private:
  velsys::Env& env_;
  velcom::ComPtr<halyard::IHalyardLink>& bridge_;
  acquire::TempRecordFile& records_;
  DocumentOutput& out_;
  acquire::QueryOptionsChange& options_;
};

void WritePayrollWorld(QueryRunner& runner, DocumentOutput& out, XmlFileRequest& request) {
  const double saved_low = request.low_date;
  out.WriteLine("<kvPayrollWorld>");
  out.WriteLine("<kvPayrollExportVersion>2</kvPayrollExportVersion>");
  request.low_date = request.high_date;
  const double high = request.high_date;

  // The payroll transactions: the bridge is asked for every payroll detail in
  // summary rows, while the settings section shows the caller's subset.
  acquire::ExportQueryOptions bridge_options = request.options;
  bridge_options[acquire::Option::kQuerySubtotalType] = kSummaryRows;
  bridge_options[acquire::Option::kTransactionSubset] = "allPayrollDetail";
  for (const PayrollWorldList& list : kPayrollWorldLists) {
    // The first query is a transaction list run for the company record. The
    // store still holds the options of whatever export ran before (a field
    // list of an employee list, a value the bridge refused), which a
    // transaction list would be refused for; so it runs on the document's own
    // options, and the lists after it see those rather than another export's.
    const bool first = &list == &kPayrollWorldLists[0];
    double low = high;
    runner.Query({list.stored_query_type, first ? &bridge_options : nullptr}, low, high);
    runner.Write({list.section_query_type, high, high, request.options, false, false});
  }

  double low = saved_low;
  runner.Query({acquire::kGeneralTransactionList, &bridge_options}, low, high);
  acquire::ExportQueryOptions shown_options = request.options;
  shown_options[acquire::Option::kQuerySubtotalType] = kSummaryRows;
  runner.Write({acquire::kGeneralTransactionList, saved_low, high, shown_options, true, true});
  out.WriteLine("</kvPayrollWorld>");
}

void WriteSingleQuery(QueryRunner& runner, DocumentOutput& out, XmlFileRequest& request) {
  const std::string& type = request.query_type;
  runner.Query({type, &request.options}, request.low_date, request.high_date);
  const SectionRequest section{type, request.low_date, request.high_date, request.options, true, false};
  if (acquire::IsCompanyQuery(type)) {
    // Its two elements stand side by side: the document needs a root.
    out.WriteLine("<" + std::string(kCompanyInfoRoot) + ">");
    runner.Write(section);
    out.WriteLine("</" + std::string(kCompanyInfoRoot) + ">");
    return;
  }
  if (!runner.Write(section)) {
    // The record file ended before the header: the section element stays
    // as the document's (empty) root.
    const std::string name = SectionElementName(type);
    out.WriteLine("<" + name + ">");
    out.WriteLine("</" + name + ">");
  }
}

}  // namespace

void GetXMLFile(velsys::Env& env, velcom::ComPtr<halyard::IHalyardLink>& bridge, XmlFileRequest& request) {
  auto records = acquire::TempRecordFile::Make(env, acquire::kExportTempPrefix);
  if (!records) {
    ShowEngineMessage(env, kNoTempFileMessage);
    return;
  }
  auto file = OpenOutput(env, request);
  if (!file) {
    ShowEngineMessage(env, kNoOutputFileMessage);
    return;
  }
  util::PendingOutputFile output(request.output_file_name, std::move(file));
  DocumentOutput out(output.file());
  // The options go back to what they were if the document fails.
  acquire::QueryOptionsChange options(env);
  QueryRunner runner(env, bridge, *records, out, options);

  out.WriteLine(kXmlDeclaration);
  if (IsPayrollWorld(request.query_type)) {
    WritePayrollWorld(runner, out, request);
  } else {
    WriteSingleQuery(runner, out, request);
  }
  out.Flush();
  const auto letting_go = records->DeleteInBackground();
  output.Commit();
  options.Keep();
}

}  // namespace velmora::xmlexport
