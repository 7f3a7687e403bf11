// velmora call PROGID MEMBER [ARG ...]: create the object, resolve the member
// by name and invoke it with every argument by reference, typed by the type
// library.
#include <iostream>
#include <memory>
#include <vector>

#include "host/cli_values.h"
#include "host/commands.h"
#include "platform/com/activation.h"
#include "platform/com/registration.h"
#include "platform/sys/ui.h"

namespace host {
namespace {

using velcom::VARIANT;

struct CallRequest {
  std::string progid;
  std::string member;
  std::vector<std::string> args;
};

// Storage the BYREF arguments point at, owned by the host for the call.
struct Argument {
  std::string name;
  velcom::Variant value;
  std::string before;  // rendering before the call, to report changes
};

// The member's declaration in the class's type library, when it has one.
const velcom::MemberDesc* Declaration(const velcom::TypeLibHandle& lib, const velcom::CLSID& clsid,
                                      const std::string& member) {
  if (!lib) return nullptr;
  const velcom::CoClassDesc* coclass = velcom::FindCoClass(*lib.get(), clsid);
  if (coclass == nullptr || coclass->default_interface == nullptr) return nullptr;
  return velcom::FindMember(*coclass->default_interface, std::string_view(member));
}

std::optional<std::int32_t> EnumValue(const velcom::TypeLibHandle& lib, const char* type_name,
                                      const std::string& text) {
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

// Types one command-line argument for its parameter. A text that does not
// read as the parameter's type goes as a string, for the member's own
// conversion to accept or refuse.
std::optional<velcom::Variant> TypeArgument(const velcom::TypeLibHandle& lib, const velcom::ParamDesc* param,
                                            const std::string& text, std::string* error) {
  if (param == nullptr) return velcom::Variant::String(text);
  const velcom::VARTYPE base = param->type & ~velcom::VT_BYREF;
  switch (base) {
    case velcom::VT_DATE:
      if (auto d = ParseCommandLineDate(text)) return velcom::Variant::Date(*d);
      break;
    case velcom::VT_I4:
      if (auto n = ParseCommandLineLong(text)) return velcom::Variant::Int32(*n);
      if (auto n = EnumValue(lib, param->type_name, text)) return velcom::Variant::Int32(*n);
      break;
    case velcom::VT_DISPATCH:
    case velcom::VT_UNKNOWN:
      if (text.empty() || text == "Nothing" || text == "nothing") return velcom::Variant::Dispatch(nullptr);
      *error = std::string(param->name) + " takes an object (" + param->type_name +
               "); only Nothing can be given on this command line";
      return std::nullopt;
    default: break;
  }
  return velcom::Variant::String(text);
}

void PrintFailure(const std::string& what, velcom::HRESULT hr, const std::string& description) {
  std::cerr << "velmora: " << what << " failed: " << velcom::HrToString(hr) << " "
            << (description.empty() ? velcom::HrDescription(hr) : description) << "\n";
}

bool IsUsageFailure(velcom::HRESULT hr) {
  return hr == velcom::DISP_E_BADPARAMCOUNT || hr == velcom::DISP_E_TYPEMISMATCH ||
         hr == velcom::DISP_E_PARAMNOTFOUND || hr == velcom::DISP_E_OVERFLOW;
}

int RunCall(const CallRequest& request) {
  velcom::CLSID clsid;
  velcom::HRESULT hr = velcom::ClsidFromProgId(request.progid, &clsid);
  velcom::ComPtr<velcom::IDispatch> object;
  if (velcom::Succeeded(hr))
    hr = velcom::CoCreateInstance(clsid, nullptr, velcom::CLSCTX_ALL, velcom::IID_IDispatch, object.OutVoid());
  if (velcom::Failed(hr)) {
    PrintFailure("creating " + request.progid, hr, "");
    return kExitCallFailed;
  }

  velcom::TypeLibHandle lib;
  velcom::LoadTypeLibForClass(clsid, &lib);  // without one, arguments go as strings
  const velcom::MemberDesc* decl = Declaration(lib, clsid, request.member);

  std::u16string name = velcom::Utf8ToUtf16(request.member);
  velcom::OLECHAR* names[] = {name.data()};
  velcom::DISPID id = velcom::DISPID_UNKNOWN;
  hr = object->GetIDsOfNames(velcom::GUID_NULL, names, 1, velcom::kLocaleUsEnglish, &id);
  if (velcom::Failed(hr)) {
    std::cerr << "velmora: " << request.progid << " has no member " << request.member << " ("
              << velcom::HrToString(hr) << ")\n";
    return kExitUsage;
  }

  std::vector<Argument> args(request.args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const velcom::ParamDesc* param = decl && i < decl->params.size() ? &decl->params[i] : nullptr;
    std::string error;
    auto value = TypeArgument(lib, param, request.args[i], &error);
    if (!value) {
      std::cerr << "velmora: " << error << "\n";
      return kExitUsage;
    }
    args[i].name = param ? param->name : "arg" + std::to_string(i + 1);
    args[i].value = std::move(*value);
    args[i].before = velcom::VariantToDisplay(*args[i].value.get());
  }
  // Every argument by reference, the last one first.
  std::vector<VARIANT> refs(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    VARIANT& target = *args[i].value.get();
    VARIANT& ref = refs[args.size() - 1 - i];
    ref.vt = static_cast<velcom::VARTYPE>(target.vt | velcom::VT_BYREF);
    ref.byref = velcom::ValueAddress(target);
  }
  velcom::DISPPARAMS params{refs.data(), nullptr, static_cast<velcom::UINT>(refs.size()), 0};
  velcom::Variant result;
  velcom::EXCEPINFO exception{};
  velcom::UINT arg_error = 0;
  hr = object->Invoke(id, velcom::GUID_NULL, velcom::kLocaleUsEnglish, velcom::DISPATCH_METHOD, &params,
                      result.get(), &exception, &arg_error);
  const std::string description = velcom::ToUtf8(exception.bstrDescription);
  const velcom::HRESULT scode = exception.scode;
  velcom::ClearExcepInfo(&exception);
  if (velcom::Failed(hr)) {
    if (IsUsageFailure(hr)) {
      std::string what = request.member;
      if (hr != velcom::DISP_E_BADPARAMCOUNT && arg_error < refs.size())
        what += " (argument " + args[refs.size() - 1 - arg_error].name + ")";
      PrintFailure(what, hr, "");
      if (hr == velcom::DISP_E_BADPARAMCOUNT && decl)
        std::cerr << "velmora: " << request.member << " takes " << decl->params.size() << " arguments\n";
      return kExitUsage;
    }
    PrintFailure(request.member, hr == velcom::DISP_E_EXCEPTION && scode != 0 ? scode : hr, description);
    return kExitCallFailed;
  }

  if (result.vt() != velcom::VT_EMPTY) std::cout << velcom::VariantToDisplay(*result.get()) << "\n";
  std::cout.flush();
  for (const Argument& a : args) {
    const std::string after = velcom::VariantToDisplay(*a.value.get());
    if (after != a.before) std::cerr << "arg " << a.name << " = " << after << "\n";
  }
  return velsys::MessageBoxCount() > 0 ? kExitMessageBox : kExitOk;
}

}  // namespace

void RegisterCallCommand(CLI::App& app, CommandContext& context) {
  auto request = std::make_shared<CallRequest>();
  auto* cmd = app.add_subcommand("call", "Create an object by ProgID and call one of its members");
  cmd->add_option("PROGID", request->progid, "Corvelle.PayrollData, Corvelle.TextFile or Corvelle.XMLFile")
      ->required();
  cmd->add_option("MEMBER", request->member, "Member name, in any letter case")->required();
  cmd->add_option("ARG", request->args,
                  "Arguments in the member's order: dates as YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an "
                  "automation date number; enumerations by name or number; objects only as Nothing");
  cmd->callback([&context, request] { context.exit_status = RunCall(*request); });
}

}  // namespace host
