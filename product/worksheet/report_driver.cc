#include "product/worksheet/report_driver.h"

#include <optional>
#include <string>

#include "platform/com/call_failure.h"
#include "product/acquire/query_options_change.h"
#include "product/acquire/query_step.h"
#include "product/acquire/record_file.h"
#include "product/acquire/temp_record_file.h"
#include "product/worksheet/automation.h"
#include "product/worksheet/loader.h"
#include "product/worksheet/messages.h"
#include "product/worksheet/version_helpers.h"

namespace velmora::worksheet {
namespace {

constexpr std::int32_t kCursorWait = 2;         // xlWait
constexpr std::int32_t kCursorDefault = -4143;  // xlDefault

void Check(const CallResult& r) {
  if (!r.ok()) throw velcom::CallFailure(r.status, r.description);
}

// Every change of the application's state goes through its Application.
CallResult SetApplication(IDispatch* application, std::u16string_view property, const Variant& value) {
  ComPtr<IDispatch> app;
  if (CallResult r = GetObject(application, u"Application", &app); !r.ok()) return r;
  return Put(app.get(), property, value);
}

// Puts the application back as it was before the report changed it, on
// every path out of the report.
class RestoreOnExit {
 public:
  explicit RestoreOnExit(IDispatch* application) : application_(application) {}
  ~RestoreOnExit() {
    try {
      SetApplication(application_, u"StatusBar", Variant::Bool(false));
      SetApplication(application_, u"Cursor", Variant::Int32(kCursorDefault));
      SetApplication(application_, u"ScreenUpdating", Variant::Bool(true));
    } catch (...) {
      // Best effort: the report's own outcome is what the caller hears of.
    }
  }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  IDispatch* application_;
};

}  // namespace

void RunWorksheetReport(velsys::Env& env, ReportState& state, IDispatch* worksheet, double low_date, double high_date,
                        const std::optional<acquire::WorksheetQuery>& query) {
  // The options stay this report's until the bridge has read them, and go
  // back to what they were if the report fails.
  acquire::QueryOptionsChange options(env);
  const acquire::StoredQuery stored = query ? acquire::StoredQuery(*query) : acquire::StoredQuery();
  ComPtr<IDispatch> application;
  std::optional<RestoreOnExit> restore;
  std::optional<acquire::TempRecordFile> record_file;
  // With the options stored: the application prepared, the worksheet cleared
  // and the record file named.
  const auto prepare = [&]() -> const std::string* {
    Check(GetObject(worksheet, u"Application", &application));
    state.excel = application;
    Check(SetApplication(application.get(), u"StatusBar", Variant::String(kRetrievingStatus)));
    restore.emplace(application.get());
    ComPtr<IDispatch> cells;
    Check(GetObject(worksheet, u"Cells", &cells));
    Check(Call(cells.get(), kDispidDelete));
    Check(SetApplication(application.get(), u"Cursor", Variant::Int32(kCursorWait)));
    if (auto made = acquire::TempRecordFile::Make(env, acquire::kExportTempPrefix))
      record_file.emplace(std::move(*made));
    if (!record_file) {
      env.ShowMessageBox({std::string(kMessageTitle), std::string(kNoTempNameMessage), velsys::MessageBoxButtons::kOk,
                          velsys::MessageBoxIcon::kNone});
      return nullptr;
    }
    return &record_file->path();
  };
  if (acquire::RunQuery({env, options, state.bridge}, stored, low_date, high_date, prepare)) {
    LoadWorksheet({env, worksheet, application.get(), [&state] { return AppVersionNumber(state); }},
                  record_file->path());
    record_file->Delete();
    Check(SetApplication(application.get(), u"ScreenUpdating", Variant::Bool(false)));
  }
  restore.reset();
  options.Keep();
}

std::int32_t AppVersionNumber(const ReportState& state) {
  if (!state.excel) return 0;
  Variant version;
  if (!Get(state.excel.get(), u"Version", &version).ok()) return 0;
  Variant text;
  if (velcom::Failed(velcom::VariantChangeType(text.get(), version.get(), velcom::VT_BSTR))) return 0;
  return MajorVersionFromText(velcom::ToUtf8(text.get()->bstrVal));
}

}  // namespace velmora::worksheet
