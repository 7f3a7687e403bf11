/*
 * Turns raw IDispatch input into something members can use and turns their failures into what
 * IDispatch callers expect. Names are first resolved to ids against an object's member table. For
 * a call, Read must succeed before the accessors are used, since it checks the counts and pointers
 * they rely on. The arguments stay in the caller's DISPPARAMS and are only pointed to, so they
 * must outlive the CallArguments.
 */
#include "platform/excel/automation/call_arguments.h"

#include "platform/com/bstr.h"
#include "platform/excel/automation/automation_values.h"

namespace velexcel {

using enum velcom::VarEnum;
using velcom::AllocFromUtf8;
using velcom::DISP_E_BADPARAMCOUNT;
using velcom::DISP_E_EXCEPTION;
using velcom::DISP_E_NONAMEDARGS;
using velcom::DISP_E_UNKNOWNNAME;
using velcom::DISPATCH_METHOD;
using velcom::DISPATCH_PROPERTYGET;
using velcom::DISPATCH_PROPERTYPUT;
using velcom::DISPATCH_PROPERTYPUTREF;
using velcom::DISPID;
using velcom::DISPID_PROPERTYPUT;
using velcom::DISPID_UNKNOWN;
using velcom::DISPPARAMS;
using velcom::E_INVALIDARG;
using velcom::EXCEPINFO;
using velcom::Failed;
using velcom::HRESULT;
using velcom::LONG;
using velcom::OLECHAR;
using velcom::S_OK;
using velcom::UINT;
using velcom::WORD;

namespace {

bool SameName(std::string_view declared, const OLECHAR* name) {
  std::size_t i = 0;
  for (; name[i] != 0; ++i) {
    if (i >= declared.size()) return false;
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    char d = declared[i];
    if (d >= 'A' && d <= 'Z') d = static_cast<char>(d + 32);
    // The cast keeps a declared byte above 0x7F from turning negative before it is compared with a
    // UTF-16 unit.
    if (c != static_cast<unsigned char>(d)) return false;
  }
  // Rejects a name that is only a prefix, such as "Cell" against "Cells".
  return i == declared.size();
}

}  // namespace

HRESULT LookUpMembers(std::span<const MemberName> members, OLECHAR** names, UINT count, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  HRESULT hr = S_OK;
  ids[0] = DISPID_UNKNOWN;
  if (names[0] != nullptr) {
    for (const MemberName& member : members) {
      if (SameName(member.name, names[0])) {
        ids[0] = member.id;
        break;
      }
    }
  }
  if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  for (UINT i = 1; i < count; ++i) {
    // Names after the first are parameter names. Asking for one makes the whole lookup fail, yet
    // ids[0] still holds the member's id if that was found.
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT CallArguments::Read(const DISPPARAMS* params, WORD flags, CallArguments& out) {
  // Static because params_ keeps pointing at it after Read returns.
  static const DISPPARAMS kNone{};
  out.params_ = params ? params : &kNone;
  out.put_ = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  out.get_ = (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
  const DISPPARAMS& p = *out.params_;
  if (p.cArgs > 0 && p.rgvarg == nullptr) return E_INVALIDARG;
  if (p.cNamedArgs > p.cArgs) return DISP_E_BADPARAMCOUNT;
  if (out.put_) {
    if (p.cArgs == 0) return DISP_E_BADPARAMCOUNT;
    // The value is rgvarg[0], named DISPID_PROPERTYPUT (some callers leave the name out).
    if (p.cNamedArgs > 1 ||
        (p.cNamedArgs == 1 && (p.rgdispidNamedArgs == nullptr || p.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))) {
      return DISP_E_NONAMEDARGS;
    }
    // The assigned value is not counted as a positional argument: a put with cArgs 3 has size 2.
    out.count_ = p.cArgs - 1;
  } else {
    if (p.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    out.count_ = p.cArgs;
  }
  return S_OK;
}

VARIANT CallArguments::operator[](std::size_t i) const {
  const DISPPARAMS& p = *params_;
  // Automation stores arguments last to first. With cArgs 3, index 0 reads rgvarg[2]; in a put,
  // index 1 reads rgvarg[1] and slot 0 is left for value(). There is no range check, so i must be
  // below size().
  return Dereferenced(p.rgvarg[p.cArgs - 1 - i]);
}

bool CallArguments::present(std::size_t i) const { return i < count_ && !IsMissing((*this)[i]); }

VARIANT CallArguments::value() const { return Dereferenced(params_->rgvarg[0]); }

HRESULT Raise(EXCEPINFO* exception, const CallError& error) {
  if (exception != nullptr) {
    ClearExcepInfo(exception);
    exception->scode = error.code;
    exception->bstrSource = AllocFromUtf8("Workbook engine");
    exception->bstrDescription = AllocFromUtf8(error.description);
  }
  // The specific code travels in scode, so a caller that passes no EXCEPINFO learns only that the
  // call failed.
  return DISP_E_EXCEPTION;
}

std::optional<LONG> ArgumentAsLong(const VARIANT& value) {
  switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_R8:
    case VT_DATE: {
      VARIANT converted{};
      if (Failed(VariantChangeType(&converted, &value, VT_I4))) return std::nullopt;
      return converted.lVal;
    }
    // Text, Booleans, objects and empty values give no number, so a caller that accepts sheet
    // names must handle text itself.
    default: return std::nullopt;
  }
}

}  // namespace velexcel
