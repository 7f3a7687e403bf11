/*
 * Answers a RunExport call by turning it into a record file on disk. The call comes in either
 * through Invoke, which is handed the static description tables to reach the member, or straight
 * through the interface. RunExport then takes a fresh copy of the bridge's settings, logs the
 * call, opens the company source and has it write the records. The same tables make up the type
 * library description that registration uses. Exceptions end at RunExport, where they become a
 * status with error information.
 */
#include "platform/bridge/server/halyard_object.h"

#include "platform/bridge/contract/option_keys.h"
#include "platform/bridge/server/call_log.h"
#include "platform/bridge/server/query/options.h"
#include "platform/bridge/server/sources/company_source.h"
#include "platform/com/call_failure.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace halyard {
namespace {

using velcom::HRESULT;

constexpr velcom::ParamDesc kRunExportParams[] = {{"fileName", velcom::VT_BSTR, "String"},
                                                  {"lowDate", velcom::VT_DATE, "Date"},
                                                  {"highDate", velcom::VT_DATE, "Date"}};
constexpr velcom::MemberDesc kMembers[] = {{"RunExport", DISPID_RunExport, 7, kRunExportParams}};
const velcom::InterfaceDesc kInterface{"IHalyardLink", IID_IHalyardLink, kMembers};
const velcom::InterfaceDesc* const kInterfaces[] = {&kInterface};
const velcom::CoClassDesc kClasses[] = {{"HalyardLink", "Halyard.HalyardLink", CLSID_HalyardLink, &kInterface}};
constexpr velcom::MemberCall kCalls[] = {&velcom::CallMember<&IHalyardLink::RunExport>};
const velcom::DispatchTable kDispatch{&kInterface, kCalls};

// Built on first use and shared by every HalyardLink through Module().
velcom::ModuleCounter& ServerObjects() {
  static velcom::ModuleCounter counter;
  return counter;
}

// Every option of the bridge's section, as the store holds it now.
SettingsMap ReadOptions(velsys::Env& env) {
  // A failed listing ends the call here, so no export runs on missing options.
  std::error_code error;
  const auto all = env.ListSettings(error);
  if (error) throw velcom::CallFailure(velcom::E_FAIL, "The settings store cannot be read: " + error.message());
  SettingsMap options;
  const NameLess less;
  const std::string app(contract::kSettingsApplication), section(contract::kSettingsSection);
  for (const velsys::Setting& s : all) {
    // NameLess only orders names, so two count as equal when neither sorts before the other.
    const bool same_app = !less(s.application, app) && !less(app, s.application);
    const bool same_section = !less(s.section, section) && !less(section, s.section);
    // Should two settings land on the same key, the one listed last wins.
    if (same_app && same_section) options[s.key] = s.value;
  }
  return options;
}

class HalyardLink final : public velcom::ComObject<HalyardLink, IHalyardLink> {
 public:
  static velcom::ModuleCounter& Module() { return ServerObjects(); }

  // No type information is offered: the count is 0 and GetTypeInfo refuses, which leaves callers
  // GetIDsOfNames and Invoke.
  HRESULT GetTypeInfoCount(velcom::UINT* count) override {
    *count = 0;
    return velcom::S_OK;
  }
  HRESULT GetTypeInfo(velcom::UINT, velcom::LCID, velcom::ITypeInfo**) override { return velcom::E_NOTIMPL; }
  HRESULT GetIDsOfNames(velcom::REFIID, velcom::OLECHAR** names, velcom::UINT count, velcom::LCID,
                        velcom::DISPID* ids) override {
    if (!OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
    return velcom::DispatchGetIDsOfNames(kInterface, names, count, ids);
  }
  HRESULT Invoke(velcom::DISPID member, velcom::REFIID, velcom::LCID, velcom::WORD flags, velcom::DISPPARAMS* params,
                 velcom::VARIANT* result, velcom::EXCEPINFO* exception, velcom::UINT* arg_error) override {
    if (!OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
    return velcom::DispatchInvoke(static_cast<IHalyardLink*>(this), kDispatch, member, flags, params, result, exception,
                                  arg_error);
  }

  HRESULT RunExport(BSTR file_name, DATE low_date, DATE high_date) override {
    // Checked again because a direct interface call does not pass through Invoke.
    if (!OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
    try {
      velsys::Env& env = velsys::Env::Default();
      const std::string file = velcom::ToUtf8(file_name);
      // Read anew on each call, so a changed option holds from the next export. It comes before
      // the log entry, which records the settings too.
      const SettingsMap settings = ReadOptions(env);
      LogCall(file, low_date, high_date, settings);
      const std::unique_ptr<CompanyModel> company = ResolveCompanySource()->Open();
      company->WriteRecords(env, {settings, low_date, high_date, file});
      return velcom::S_OK;
    } catch (const velcom::CallFailure& e) {
      // A CallFailure brings its own status; any other standard exception becomes E_FAIL with its
      // text.
      return e.Report("Halyard");
    } catch (const std::exception& e) {
      velcom::SetErrorInfo({velcom::E_FAIL, "Halyard", e.what()});
      return velcom::E_FAIL;
    }
  }
};

}  // namespace

const velcom::TypeLibDesc kHalyardTypeLib{
    "Halyard", "Halyard bridge server", LIBID_Halyard, 1, 0, velcom::kLocaleUsEnglish, {}, kInterfaces, {}, kClasses};

// The reference from creation is dropped after QueryInterface. On success the caller's reference
// keeps the object alive; for an unsupported iid the release destroys it.
HRESULT CreateHalyardLink(velcom::REFIID iid, void** out) {
  auto* link = velcom::MakeObject<HalyardLink>();
  const HRESULT hr = link->QueryInterface(iid, out);
  link->Release();
  return hr;
}

}  // namespace halyard
