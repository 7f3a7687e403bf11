#include "host/invoke.h"

#include <iostream>

#include "host/commands.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"
#include "platform/sys/ui.h"

namespace host {

velcom::ComPtr<velcom::IDispatch> CreateByProgId(const std::string& progid) {
  velcom::ComPtr<velcom::IDispatch> object;
  const velcom::HRESULT hr = velcom::CreateObject(progid, velcom::IID_IDispatch, object.OutVoid());
  if (velcom::Failed(hr)) {
    // A damaged registration store is named, with what is wrong with it.
    const auto info = velcom::TakeErrorInfo(hr);
    PrintFailure("creating " + progid, hr, info ? info->description : "");
    object.Reset();
  }
  return object;
}

Invocation InvokeByName(velcom::IDispatch* object, const std::string& member, std::vector<velcom::Variant>& args) {
  Invocation out;
  std::u16string name = velcom::Utf8ToUtf16(member);
  velcom::OLECHAR* names[] = {name.data()};
  velcom::DISPID id = velcom::DISPID_UNKNOWN;
  out.status = object->GetIDsOfNames(velcom::GUID_NULL, names, 1, velcom::kLocaleUsEnglish, &id);
  if (velcom::Failed(out.status)) return out;
  // Every argument by reference, the last one first.
  std::vector<velcom::VARIANT> refs(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    velcom::VARIANT& target = *args[i].get();
    velcom::VARIANT& ref = refs[args.size() - 1 - i];
    ref.vt = static_cast<velcom::VARTYPE>(target.vt | velcom::VT_BYREF);
    ref.byref = velcom::ValueAddress(target);
  }
  velcom::DISPPARAMS params{refs.data(), nullptr, static_cast<velcom::UINT>(refs.size()), 0};
  velcom::EXCEPINFO exception{};
  velcom::UINT arg_error = 0;
  out.status = object->Invoke(id, velcom::GUID_NULL, velcom::kLocaleUsEnglish, velcom::DISPATCH_METHOD, &params,
                              out.result.get(), &exception, &arg_error);
  if (out.status == velcom::DISP_E_EXCEPTION) {
    out.status = exception.scode != 0 ? exception.scode : velcom::E_FAIL;
    out.description = velcom::ToUtf8(exception.bstrDescription);
  }
  velcom::ClearExcepInfo(&exception);
  // The runtime names the refused argument by its place in the reversed array.
  const bool refused = out.status == velcom::DISP_E_TYPEMISMATCH || out.status == velcom::DISP_E_PARAMNOTFOUND ||
                       out.status == velcom::DISP_E_OVERFLOW;
  if (refused && arg_error < args.size()) out.refused_arg = args.size() - 1 - arg_error;
  return out;
}

std::optional<std::int32_t> EnumValue(const velcom::TypeLibHandle& lib, const char* type_name, const std::string& text) {
  if (!lib) return std::nullopt;
  const std::u16string wide = velcom::Utf8ToUtf16(text);
  for (const velcom::EnumDesc& e : lib->enums) {
    if (std::string_view(e.name) != type_name) continue;
    for (const velcom::EnumMemberDesc& m : e.members) {
      if (velcom::NameEquals(m.name, wide)) return m.value;
    }
  }
  return std::nullopt;
}

void PrintFailure(const std::string& what, velcom::HRESULT status, const std::string& description) {
  std::cerr << "velmora: " << what << " failed: " << velcom::HrToString(status) << " "
            << (description.empty() ? velcom::HrDescription(status) : description) << "\n";
}

int ReturnedStatus() { return velsys::MessageBoxCount() > 0 ? kExitMessageBox : kExitOk; }

}  // namespace host
