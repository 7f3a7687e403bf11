#include "product/worksheet/report_driver.h"

#include <exception>

#include "product/acquire/bridge.h"
#include "product/acquire/query_options_change.h"
#include "product/acquire/query_settings.h"
#include "product/acquire/temp_record_file.h"
#include "product/util/call_failure.h"
#include "product/worksheet/automation.h"
#include "product/worksheet/loader.h"
#include "product/worksheet/messages.h"
#include "product/worksheet/version_helpers.h"
#include "platform/com/error_info.h"

namespace velmora::worksheet {
namespace {

constexpr std::int32_t kCursorWait = 2;        // xlWait
constexpr std::int32_t kCursorDefault = -4143; // xlDefault

void Check(const CallResult& r) {
  if (!r.ok()) throw util::CallFailure(r.status, r.description);
}

// Every change of the application's state goes through its Application.
CallResult SetApplication(IDispatch* application, std::u16string_view property, const Variant& value) {
  ComPtr<IDispatch> app;
  if (CallResult r = GetObject(application, u"Application", &app); !r.ok()) return r;
  return Put(app.get(), property, value);
}

void Restore(IDispatch* application) {
  SetApplication(application, u"StatusBar", Variant::Bool(false));
  SetApplication(application, u"Cursor", Variant::Int32(kCursorDefault));
  SetApplication(application, u"ScreenUpdating", Variant::Bool(true));
}

// Steps that run with the application prepared; the caller restores it.
void Load(velsys::Env& env, ReportState& state, IDispatch* worksheet, IDispatch* application, double low_date,
          double high_date, acquire::QueryOptionsChange& options) {
  ComPtr<IDispatch> cells;
  Check(GetObject(worksheet, u"Cells", &cells));
  Check(Call(cells.get(), kDispidDelete));
  Check(SetApplication(application, u"Cursor", Variant::Int32(kCursorWait)));
  auto record_file = acquire::TempRecordFile::Make(env, "KXL");
  if (!record_file) {
    env.ShowMessageBox({std::string(kMessageTitle), std::string(kNoTempNameMessage), velsys::MessageBoxButtons::kOk,
                        velsys::MessageBoxIcon::kNone});
    return;
  }
  const velcom::HRESULT hr = acquire::RunBridgeExport(state.bridge, record_file->path(), low_date, high_date);
  options.Unlock();  // the bridge has read them
  if (velcom::Failed(hr)) {
    auto info = velcom::TakeErrorInfo(hr);
    throw util::CallFailure(hr, info ? info->description : velcom::HrDescription(hr));
  }
  LoadWorksheet({env, worksheet, application, [&state] { return AppVersionNumber(state); }}, record_file->path());
  record_file->Delete();
  Check(SetApplication(application, u"ScreenUpdating", Variant::Bool(false)));
}

}  // namespace

void RunWorksheetReport(velsys::Env& env, ReportState& state, IDispatch* worksheet, double low_date,
                        double high_date, const std::optional<KVQuery>& query) {
  // The options stay this report's until the bridge has read them, and go
  // back to what they were if the report fails.
  acquire::QueryOptionsChange options(env);
  options.Lock();
  if (query)
    acquire::WriteKVQuerySettings(env, query->accounting_basis, query->transaction_subset, query->detail_level);
  ComPtr<IDispatch> application;
  Check(GetObject(worksheet, u"Application", &application));
  state.excel = application;
  Check(SetApplication(application.get(), u"StatusBar", Variant::String(kRetrievingStatus)));

  std::exception_ptr failure;
  try {
    Load(env, state, worksheet, application.get(), low_date, high_date, options);
  } catch (...) {
    failure = std::current_exception();
  }
  Restore(application.get());
  if (failure) std::rethrow_exception(failure);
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
