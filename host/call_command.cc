// velmora call PROGID MEMBER [ARG ...]: create the object, resolve the member
// by name and invoke it with every argument by reference, typed by the type
// library.
#include <iostream>
#include <memory>
#include <vector>

#include "host/cli_values.h"
#include "host/commands.h"
#include "host/interrupts.h"
#include "host/invoke.h"
#include "platform/com/activation.h"
#include "platform/com/registration.h"

namespace host {
namespace {

using velcom::VARIANT;

struct CallRequest {
  std::string progid;
  std::string member;
  std::vector<std::string> args;
};

// Types one command-line argument for its parameter. A text that does not
// read as the parameter's type goes as a string, for the member to accept or
// refuse: the failure the caller sees is the object's own.
velcom::Variant TypeArgument(const velcom::TypeLibHandle& lib, const velcom::ParamDesc* param,
                             const std::string& text) {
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
      break;
    default: break;
  }
  return velcom::Variant::String(text);
}

bool TakesAnObject(const velcom::ParamDesc& param) {
  const velcom::VARTYPE base = param.type & ~velcom::VT_BYREF;
  return base == velcom::VT_DISPATCH || base == velcom::VT_UNKNOWN;
}

// A failed call: the status and description, then for arguments that did not
// fit, what the member takes.
void PrintCallFailure(const CallRequest& request, const velcom::MemberDesc* decl, const std::vector<std::string>& names,
                      const Invocation& call) {
  std::string what = request.member;
  if (call.status == velcom::DISP_E_UNKNOWNNAME) what = request.progid + "." + request.member;
  const std::optional<std::size_t> refused = call.refused_arg;
  if (refused && *refused < names.size()) what += " (argument " + names[*refused] + ")";
  PrintFailure(what, call.status, call.description);
  if (decl == nullptr) return;
  if (call.status == velcom::DISP_E_BADPARAMCOUNT) {
    std::cerr << "velmora: " << request.member << " takes " << decl->params.size() << " arguments\n";
  } else if (refused && *refused < decl->params.size() && TakesAnObject(decl->params[*refused])) {
    const velcom::ParamDesc& param = decl->params[*refused];
    std::cerr << "velmora: " << param.name << " takes an object (" << param.type_name
              << "); only Nothing can be given on this command line\n";
  }
}

int RunCall(const CallRequest& request) {
  velcom::ComPtr<velcom::IDispatch> object = CreateByProgId(request.progid);
  if (!object) return kExitCallFailed;
  velcom::CLSID clsid;
  velcom::ClsidFromProgId(request.progid, &clsid);
  velcom::TypeLibHandle lib;
  velcom::LoadTypeLibForClass(clsid, &lib);  // without one, arguments go as strings
  const velcom::MemberDesc* decl = velcom::FindDeclaration(lib, clsid, request.member);

  std::vector<velcom::Variant> values(request.args.size());
  std::vector<std::string> names(request.args.size()), before(request.args.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const velcom::ParamDesc* param = decl && i < decl->params.size() ? &decl->params[i] : nullptr;
    names[i] = param ? param->name : "arg" + std::to_string(i + 1);
    values[i] = TypeArgument(lib, param, request.args[i]);
    before[i] = velcom::VariantToDisplay(*values[i].get());
  }

  // Whatever was given is passed: an unknown member, a wrong number or kind of
  // arguments fail the call with the object's status, as any failure does.
  EnableInterrupts();
  Invocation call = InvokeByName(object.get(), request.member, values);
  if (velcom::Failed(call.status)) {
    PrintCallFailure(request, decl, names, call);
    return kExitCallFailed;
  }

  if (call.result.vt() != velcom::VT_EMPTY) std::cout << velcom::VariantToDisplay(*call.result.get()) << "\n";
  std::cout.flush();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string after = velcom::VariantToDisplay(*values[i].get());
    if (after != before[i]) std::cerr << "arg " << names[i] << " = " << after << "\n";
  }
  return ReturnedStatus();
}

}  // namespace

void RegisterCallCommand(CLI::App& app, CommandContext& context) {
  auto request = std::make_shared<CallRequest>();
  auto* cmd = app.add_subcommand("call", "Create an object by ProgID and call one of its members");
  cmd->add_option("PROGID", request->progid, "Corvelle.PayrollData, Corvelle.TextFile or Corvelle.XMLFile")->required();
  cmd->add_option("MEMBER", request->member, "Member name, in any letter case")->required();
  cmd->add_option("ARG", request->args,
                  "Arguments in the member's order: dates as YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an "
                  "automation date number; enumerations by name or number; objects only as Nothing");
  cmd->callback([&context, request] { context.exit_status = RunCall(*request); });
}

}  // namespace host
