/*
 * Makes calls by name from the caller's side and looks up declarations in a type library.
 * InvokeByName resolves the name, builds an argument array pointing into the caller's Variants,
 * invokes the member and gathers the outcome in one Invocation. A name that does not resolve ends
 * the call before Invoke.
 */
#include "platform/com/late_call.h"

namespace velcom {

Invocation InvokeByName(IDispatch* object, std::string_view member, std::vector<Variant>& args, WORD flags) {
  Invocation out;
  std::u16string name = Utf8ToUtf16(member);
  OLECHAR* names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  out.status = object->GetIDsOfNames(GUID_NULL, names, 1, kLocaleUsEnglish, &id);
  if (Failed(out.status)) return out;
  // Every argument by reference, the last one first.
  std::vector<VARIANT> refs(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    VARIANT& target = *args[i].get();
    VARIANT& ref = refs[args.size() - 1 - i];
    ref.vt = static_cast<VARTYPE>(target.vt | VT_BYREF);
    // The reference borrows the Variant's storage and owns nothing, so refs needs no clearing, but
    // args must not be resized during the call.
    ref.byref = ValueAddress(target);
  }
  DISPPARAMS params{refs.data(), nullptr, static_cast<UINT>(refs.size()), 0};
  EXCEPINFO exception{};
  UINT arg_error = 0;
  out.status =
      object->Invoke(id, GUID_NULL, kLocaleUsEnglish, flags, &params, out.result.get(), &exception, &arg_error);
  // Replaces the generic status with the member's own, or E_FAIL if none was given.
  if (out.status == DISP_E_EXCEPTION) {
    out.status = exception.scode != 0 ? exception.scode : E_FAIL;
    out.description = ToUtf8(exception.bstrDescription);
    out.source = ToUtf8(exception.bstrSource);
  }
  // Frees the strings, so it must follow the conversions above.
  ClearExcepInfo(&exception);
  // The runtime names the refused argument by its place in the reversed array.
  const bool refused =
      out.status == DISP_E_TYPEMISMATCH || out.status == DISP_E_PARAMNOTFOUND || out.status == DISP_E_OVERFLOW;
  // With three arguments, index 0 in the array is argument 2 in call order.
  if (refused && arg_error < args.size()) out.refused_arg = args.size() - 1 - arg_error;
  return out;
}

const MemberDesc* FindDeclaration(const TypeLibHandle& lib, const CLSID& clsid, std::string_view member) {
  if (!lib) return nullptr;
  const CoClassDesc* coclass = FindCoClass(*lib.get(), clsid);
  if (coclass == nullptr || coclass->default_interface == nullptr) return nullptr;
  return FindMember(*coclass->default_interface, member);
}

std::optional<std::int32_t> EnumValue(const TypeLibHandle& lib, const char* type_name, std::string_view text) {
  if (!lib || type_name == nullptr) return std::nullopt;
  const std::u16string wide = Utf8ToUtf16(text);
  for (const EnumDesc& e : lib->enums) {
    // The type name must match exactly, whereas member names go through NameEquals.
    if (std::string_view(e.name) != type_name) continue;
    for (const EnumMemberDesc& m : e.members) {
      if (NameEquals(m.name, wide)) return m.value;
    }
  }
  return std::nullopt;
}

}  // namespace velcom
