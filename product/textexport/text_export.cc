#include "product/textexport/text_export.h"

#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "product/acquire/query_options_change.h"
#include "product/acquire/query_step.h"
#include "product/acquire/record_file.h"
#include "product/acquire/temp_record_file.h"
#include "product/textexport/text_file_writer.h"
#include "product/util/output_file.h"
#include "product/util/pending_output_file.h"
#include "product/util/strings.h"

namespace velmora::textexport {
namespace {

void ShowMessage(velsys::Env& env, std::string_view text, velsys::MessageBoxIcon icon) {
  env.ShowMessageBox({std::string(kMessageTitle), std::string(text), velsys::MessageBoxButtons::kOk, icon});
}

// The name an output file gets when the caller names none: the query the
// bridge runs, which for a blank query type is the general transaction list.
std::string_view OutputBaseName(std::string_view query_type) {
  return util::TrimSpaces(query_type).empty() ? acquire::kGeneralTransactionList : query_type;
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
      util::OpenOutputFile(env, call.output_file_name, OutputBaseName(call.query_type), extension);
  if (opened.status < util::kOutputReady || !opened.file) {
    ShowMessage(env, kNoOutputFileMessage, velsys::MessageBoxIcon::kCritical);
    return;
  }
  util::PendingOutputFile output(call.output_file_name, std::move(opened.file));

  // The options stay this export's until the bridge has read them, and go
  // back to what they were if the export fails.
  acquire::QueryOptionsChange options(env);
  acquire::RunQuery({env, options, bridge}, acquire::ExportQuery{call.query_type, &call.options}, call.low_date,
                    call.high_date, record_file->path());
  std::optional<std::jthread> letting_go;
  WriteTextFile(env, output.file(), record_file->path(), call.delimiter, call.query_type,
                [&] { letting_go = record_file->DeleteInBackground(); });
  output.Commit();
  options.Keep();
}

}  // namespace velmora::textexport
