/*
 * Serves late-bound calls from description tables and member thunks. DispatchInvoke finds the
 * member, maps the caller's arguments to parameters, gets a storage address for each parameter
 * through Prepare, and hands these addresses to the thunk. Converted values live in ArgSlot temps
 * until changes are stored back and the temps are cleared. A failure of the member itself returns
 * as DISP_E_EXCEPTION with the details in EXCEPINFO, while errors found before the call are
 * returned directly.
 */
#include "platform/com/dispatch.h"

#include <vector>

#include "platform/com/error_info.h"

namespace velcom {
namespace {

// Sizes the fixed array of targets in DispatchInvoke, so the count check there must stay ahead of
// filling it.
constexpr std::size_t kMaxParams = 32;

// How one argument reaches the member: straight to the caller's storage when
// the caller passed a reference of the declared type, else through a
// converted copy that is written back if the caller passed a reference.
struct ArgSlot {
  void* target = nullptr;  // what the member receives
  VARIANT temp{};          // converted copy, when used
  VARIANT* caller = nullptr;
  bool uses_temp = false;
  bool write_back = false;
};

bool IsObjectType(VARTYPE base) { return base == VT_DISPATCH || base == VT_UNKNOWN; }

// Converts `src` into the slot's temp for a parameter of `param`.
HRESULT Convert(const ParamDesc& param, VARIANT* src, ArgSlot& slot) {
  const VARTYPE base = param.type & ~VT_BYREF;
  slot.uses_temp = true;
  slot.caller = src;
  // Both sides must be references. A VT_I2 reference given for a VT_I4 | VT_BYREF parameter is
  // stored back after the call; for a plain VT_I4 parameter the member's change stays in the temp.
  slot.write_back = (src->vt & VT_BYREF) != 0 && (param.type & VT_BYREF) != 0;
  if (IsObjectType(base)) {
    VARIANT plain{};
    if (HRESULT hr = VariantCopyInd(&plain, src); Failed(hr)) return DISP_E_TYPEMISMATCH;
    // An empty argument counts as a null object reference, not as a type mismatch.
    if (plain.vt == VT_EMPTY) {
      plain.vt = base;
      plain.punkVal = nullptr;
    }
    if (!IsObjectType(plain.vt)) {
      VariantClear(&plain);
      return DISP_E_TYPEMISMATCH;
    }
    slot.temp.vt = base;
    slot.temp.punkVal = nullptr;
    if (plain.punkVal != nullptr) {
      const IID& iid = param.iid ? *param.iid : (base == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
      void* p = nullptr;
      HRESULT hr = plain.punkVal->QueryInterface(iid, &p);
      // The queried pointer holds its own reference, so the copy can be released here. The new
      // reference belongs to temp and goes when temp is cleared.
      VariantClear(&plain);
      if (Failed(hr)) return DISP_E_TYPEMISMATCH;
      slot.temp.punkVal = static_cast<IUnknown*>(p);
    }
    slot.target = ValueAddress(slot.temp);
    return S_OK;
  }
  if (HRESULT hr = VariantChangeType(&slot.temp, src, base); Failed(hr)) return hr;
  slot.target = ValueAddress(slot.temp);
  return S_OK;
}

HRESULT Prepare(const ParamDesc& param, VARIANT* src, ArgSlot& slot) {
  const VARTYPE base = param.type & ~VT_BYREF;
  // Object arguments skip the direct route even when the type matches, because Convert must query
  // them for the parameter's declared interface.
  if (!IsObjectType(base)) {
    if (src->vt == (base | VT_BYREF) && src->byref != nullptr) {
      slot.target = src->byref;
      return S_OK;
    }
    // A reference to a VARIANT that already holds the exact type also needs no copy: the member
    // works on the value inside it.
    if (src->vt == (VT_VARIANT | VT_BYREF) && src->pvarVal != nullptr && src->pvarVal->vt == base) {
      slot.target = ValueAddress(*src->pvarVal);
      return S_OK;
    }
  }
  return Convert(param, src, slot);
}

}  // namespace

HRESULT DispatchGetIDsOfNames(const InterfaceDesc& desc, OLECHAR** names, UINT count, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  const MemberDesc* member = names[0] ? FindMember(desc, std::u16string_view(names[0])) : nullptr;
  ids[0] = member ? member->dispid : DISPID_UNKNOWN;
  HRESULT hr = member ? S_OK : DISP_E_UNKNOWNNAME;
  // Further names are the member's parameters, answered by position.
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (member == nullptr || names[i] == nullptr) continue;
    const std::u16string_view name(names[i]);
    for (std::size_t p = 0; p < member->params.size(); ++p) {
      if (NameEquals(member->params[p].name, name)) {
        ids[i] = static_cast<DISPID>(p);
        break;
      }
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// The pending description is taken before the null check, so it is consumed even when the caller
// wants no details and cannot surface in a later failure.
void FillExcepInfo(EXCEPINFO* exception, HRESULT code, const char* default_source) {
  auto info = TakeErrorInfo(code);
  if (exception == nullptr) return;
  ClearExcepInfo(exception);
  exception->scode = code;
  std::string source = info && !info->source.empty() ? info->source : default_source;
  std::string description = info && !info->description.empty() ? info->description : HrDescription(code);
  exception->bstrSource = AllocFromUtf8(source);
  exception->bstrDescription = AllocFromUtf8(description);
}

HRESULT DispatchInvoke(void* self, const DispatchTable& table, DISPID id, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
  const InterfaceDesc& desc = *table.desc;
  const MemberDesc* member = FindMemberById(desc, id);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
  if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
  // FindMemberById returns a pointer into desc.members, so its offset is also the index into the
  // parallel calls table.
  const std::size_t index = static_cast<std::size_t>(member - desc.members.data());
  MemberCall call = index < table.calls.size() ? table.calls[index] : nullptr;
  if (call == nullptr) return E_NOTIMPL;

  static const DISPPARAMS kNoParams{};
  const DISPPARAMS& dp = params ? *params : kNoParams;
  const std::size_t count = member->params.size();
  // Counts must match exactly; there is no filling in of omitted arguments.
  if (dp.cArgs != count || count > kMaxParams) return DISP_E_BADPARAMCOUNT;
  if (dp.cNamedArgs > dp.cArgs) return DISP_E_BADPARAMCOUNT;

  // Caller's argument index for each parameter: named ones first in rgvarg,
  // the positional ones after them in reverse order.
  std::vector<int> source(count, -1);
  // With three arguments of which one is named with id 2, source[2] becomes 0, then the positional
  // loop sets source[0] to 2 and source[1] to 1. An id out of range or given twice is refused.
  for (UINT n = 0; n < dp.cNamedArgs; ++n) {
    const DISPID p = dp.rgdispidNamedArgs ? dp.rgdispidNamedArgs[n] : DISPID_UNKNOWN;
    if (p < 0 || static_cast<std::size_t>(p) >= count || source[p] != -1) {
      if (arg_error) *arg_error = n;
      return DISP_E_PARAMNOTFOUND;
    }
    source[p] = static_cast<int>(n);
  }
  const UINT positional = dp.cArgs - dp.cNamedArgs;
  for (UINT k = 0; k < positional; ++k) {
    const int arg = static_cast<int>(dp.cArgs - 1 - k);
    // A positional argument may not land on a parameter that was already named.
    if (source[k] != -1) {
      if (arg_error) *arg_error = static_cast<UINT>(arg);
      return DISP_E_PARAMNOTFOUND;
    }
    source[k] = arg;
  }

  // Targets point into the temps of these slots, so the vector must not grow or move after Prepare
  // has run.
  std::vector<ArgSlot> slots(count);
  auto release_temps = [&] {
    for (ArgSlot& s : slots) VariantClear(&s.temp);
  };
  // Named and positional arguments add up to count and each claimed a different parameter, so no
  // entry of source is still -1 here.
  for (std::size_t p = 0; p < count; ++p) {
    HRESULT hr = Prepare(member->params[p], &dp.rgvarg[source[p]], slots[p]);
    if (Failed(hr)) {
      if (arg_error) *arg_error = static_cast<UINT>(source[p]);
      // Earlier parameters may already own converted strings or object references.
      release_temps();
      return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
  }

  VARIANT retval{};
  retval.vt = member->result;
  void* targets[kMaxParams + 1];
  for (std::size_t p = 0; p < count; ++p) targets[p] = slots[p].target;
  // The result's storage follows the last parameter, where the thunk expects it; VT_EMPTY marks a
  // member without a result.
  if (member->result != VT_EMPTY) targets[count] = ValueAddress(retval);

  HRESULT hr;
  // A C++ exception must not cross the interface boundary, so it becomes a failing status and
  // takes the same path as one.
  try {
    hr = call(self, targets);
  } catch (...) {
    hr = E_UNEXPECTED;
  }

  // Changes are stored back before the temps are cleared, and also when the member failed.
  for (ArgSlot& s : slots) {
    if (s.uses_temp && s.write_back) VariantStoreByRef(s.caller, s.temp);
  }
  release_temps();

  if (Failed(hr)) {
    VariantClear(&retval);
    FillExcepInfo(exception, hr, desc.name);
    return DISP_E_EXCEPTION;
  }
  // The plain copy hands any string or object in retval to the caller, so it is cleared here only
  // when nobody takes it.
  if (result != nullptr) {
    *result = retval;
  } else {
    VariantClear(&retval);
  }
  return S_OK;
}

}  // namespace velcom
