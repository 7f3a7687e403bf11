#include "product/textexport/text_export.h"

#include <memory>
#include <string_view>

#include "platform/com/error_info.h"
#include "platform/com/hresult.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/bridge.h"
#include "product/acquire/query_options_change.h"
#include "product/acquire/query_settings.h"
#include "product/acquire/record_file.h"
#include "product/acquire/temp_record_file.h"
#include "product/textexport/text_file_writer.h"
#include "product/util/call_failure.h"
#include "product/util/output_file.h"
#include "product/util/pending_output_file.h"
#include "product/util/strings.h"

namespace velmora::textexport {
namespace {

constexpr std::string_view kGeneralTransactionList = "kvTransactionListGeneral";

void ShowMessage(velsys::Env& env, std::string_view text, velsys::MessageBoxIcon icon) {
  env.ShowMessageBox({std::string(kMessageTitle), std::string(text), velsys::MessageBoxButtons::kOk, icon});
}

// The name an output file gets when the caller names none: the query the
// bridge runs, which for a blank query type is the general transaction list.
std::string_view OutputBaseName(std::string_view queryType) {
  return util::TrimSpaces(queryType).empty() ? kGeneralTransactionList : queryType;
}

// The query options for the bridge. The company query runs the general
// transaction list for the single day highDate.
void StoreQueryOptions(velsys::Env& env, TextFileCall& call) {
  std::string_view query_type = call.kvQueryType;
  if (util::TrimSpaces(query_type).empty()) {
    query_type = kGeneralTransactionList;
  } else if (IsCompanyQuery(query_type)) {
    query_type = kGeneralTransactionList;
    call.lowDate = call.highDate;
  }
  acquire::SaveQuerySetting(env, "kvQueryType", query_type);
  acquire::SaveExportQueryOptions(env, call.options);
}

void RunBridge(velcom::ComPtr<halyard::IHalyardLink>& bridge, const std::string& record_file,
               const TextFileCall& call) {
  const velcom::HRESULT hr = acquire::RunBridgeExport(bridge, record_file, call.lowDate, call.highDate);
  if (velcom::Succeeded(hr)) return;
  const auto info = velcom::TakeErrorInfo(hr);
  throw util::CallFailure(hr, info && !info->description.empty() ? info->description : velcom::HrDescription(hr));
}

}  // namespace

void GetTextFile(velsys::Env& env, TextFileCall& call, velcom::ComPtr<halyard::IHalyardLink>& bridge) {
  auto record_file = acquire::TempRecordFile::Make(env, acquire::kExportTempPrefix);
  if (!record_file) {
    ShowMessage(env, kNoTemporaryNameMessage, velsys::MessageBoxIcon::kNone);
    return;
  }
  // Decided on the delimiter as passed, before the lines trim or replace it.
  const std::string_view extension = call.delimiter == "," ? "csv" : "txt";
  util::OpenedOutputFile opened =
      util::OpenOutputFile(env, call.optputFileName, OutputBaseName(call.kvQueryType), extension);
  if (opened.status < util::kOutputReady || !opened.file) {
    ShowMessage(env, kNoOutputFileMessage, velsys::MessageBoxIcon::kCritical);
    return;
  }
  util::PendingOutputFile output(call.optputFileName, std::move(opened.file));

  // The options stay this export's until the bridge has read them, and go
  // back to what they were if the export fails.
  acquire::QueryOptionsChange options(env);
  options.Lock();
  StoreQueryOptions(env, call);
  RunBridge(bridge, record_file->path(), call);
  options.Unlock();
  WriteTextFile(env, output.file(), record_file->path(), call.delimiter, call.kvQueryType);
  output.Commit();
  options.Keep();
}

}  // namespace velmora::textexport
