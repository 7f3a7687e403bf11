/*
 * Implements copying, clearing and conversion of VARIANT values, plus the factories of the owning
 * Variant class. Inputs that may be references first go through Dereference, which gives a
 * borrowed plain value; VariantCopy or a conversion then produces one with its own string or
 * interface reference. VariantChangeType relies on AsNumber and ToText, and VariantStoreByRef
 * relies on VariantChangeType. New values are completed before old ones are freed, so a failed
 * call leaves the destination as it was, and source and destination may be the same variant.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/com/interfaces.h"
#include "platform/sys/convert.h"

namespace velcom {
namespace {

bool IsInterface(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// A plain copy of what a BYREF variant points at (no ownership taken).
std::optional<VARIANT> Dereference(const VARIANT& src) {
  if ((src.vt & VT_BYREF) == 0) return src;
  // A null address or an unsupported type gives no value, which the copying and converting callers
  // report as DISP_E_BADVARTYPE.
  if (src.byref == nullptr) return std::nullopt;
  const VARTYPE base = src.vt & ~VT_BYREF;
  // Recursion follows nested references, so a VT_VARIANT reference to a VT_I4 | VT_BYREF still
  // ends at the number.
  if (base == VT_VARIANT) return Dereference(*src.pvarVal);
  // v borrows any string or interface pointer it picks up, so it must not be passed to
  // VariantClear.
  VARIANT v{};
  v.vt = base;
  switch (base) {
    case VT_I2: v.iVal = *src.piVal; break;
    case VT_I4: v.lVal = *src.plVal; break;
    case VT_R8: v.dblVal = *src.pdblVal; break;
    case VT_DATE: v.date = *src.pdate; break;
    case VT_BSTR: v.bstrVal = *src.pbstrVal; break;
    case VT_BOOL: v.boolVal = *src.pboolVal; break;
    case VT_ERROR: v.scode = *src.pscode; break;
    case VT_DISPATCH: v.pdispVal = *src.ppdispVal; break;
    case VT_UNKNOWN: v.punkVal = *src.ppunkVal; break;
    default: return std::nullopt;
  }
  return v;
}

// Numeric value of a plain variant, for conversions between numbers.
std::optional<double> AsNumber(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return 0.0;
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    // True counts as -1, matching VARIANT_TRUE, so converting it to VT_I4 gives -1 rather than 1.
    case VT_BOOL: return v.boolVal ? -1.0 : 0.0;
    case VT_BSTR: return velsys::ParseNumber(ToUtf8(v.bstrVal));
    default: return std::nullopt;
  }
}

std::string NumberText(double value) {
  // Whole numbers below 1e15 in magnitude print all their digits, which fits the buffer. Others
  // get up to 15 significant digits, so 2.5 gives "2.5" and 1e15 gives "1E+15".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.15G", value);
  return text;
}

// The US English short form: "12/22/2026", "12/22/2026 3:04:05 PM", or the
// time alone for a date on the zero day.
std::string LocaleDateText(DATE date) {
  auto when = velsys::FromAutomationDate(date);
  // A value that is no valid date is shown as its number instead of failing.
  if (!when) return NumberText(date);
  char text[48];
  const bool has_time = when->hour != 0 || when->minute != 0 || when->second != 0;
  const bool zero_day = when->year == 1899 && when->month == 12 && when->day == 30;
  // Hours 0 and 12 both show as 12, told apart by AM and PM; hour 15 shows as 3 PM.
  int hour12 = when->hour % 12 == 0 ? 12 : when->hour % 12;
  const char* half = when->hour < 12 ? "AM" : "PM";
  // The zero day without a time falls through to the last branch and prints as "12/30/1899".
  if (zero_day && has_time) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour12, when->minute, when->second, half);
  } else if (has_time) {
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", when->month, when->day, when->year, hour12,
                  when->minute, when->second, half);
  } else {
    std::snprintf(text, sizeof text, "%d/%d/%d", when->month, when->day, when->year);
  }
  return text;
}

HRESULT ToText(const VARIANT& v, std::string* out) {
  switch (v.vt) {
    case VT_EMPTY: *out = ""; return S_OK;
    case VT_BSTR: *out = ToUtf8(v.bstrVal); return S_OK;
    case VT_BOOL: *out = v.boolVal ? "True" : "False"; return S_OK;
    case VT_DATE: *out = LocaleDateText(v.date); return S_OK;
    case VT_I2:
    case VT_I4:
    // AsNumber has a value for each of these three types, so the result can be dereferenced
    // unchecked.
    case VT_R8: *out = NumberText(*AsNumber(v)); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

void VariantInit(VARIANT* v) { *v = VARIANT{}; }

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_POINTER;
  // The comparison includes the VT_BYREF bit, so a reference to a string or object matches no case
  // and its target is kept.
  switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    default: break;
  }
  *v = VARIANT{};
  return S_OK;
}

// dest must already hold a valid variant, since its old contents are freed; an uninitialised one
// needs VariantInit first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_POINTER;
  if (dest == src) return S_OK;
  // A plain copy is enough for numbers and references. A string gets its own buffer, sized by its
  // stored length so embedded nulls survive, and an interface gets one more reference.
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if (IsInterface(src->vt) && src->punkVal != nullptr) {
    src->punkVal->AddRef();
  }
  // Clearing comes after AddRef: if dest holds the last reference to the same object, the object
  // survives.
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_POINTER;
  auto plain = Dereference(*src);
  if (!plain) return DISP_E_BADVARTYPE;
  // plain is a local copy, so its address differs from dest even when src and dest are the same,
  // and a reference can be resolved in place.
  return VariantCopy(dest, &*plain);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, VARTYPE type) {
  if (dest == nullptr || src == nullptr) return E_POINTER;
  auto plain = Dereference(*src);
  if (!plain) return DISP_E_BADVARTYPE;
  const VARIANT& from = *plain;
  // This comes before the check below so that VT_NULL and VT_ERROR can still be copied to their
  // own type.
  if (from.vt == type) return VariantCopy(dest, &from);
  if (from.vt == VT_NULL || from.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  VARIANT out{};
  out.vt = type;
  switch (type) {
    case VT_EMPTY: break;
    case VT_I2:
    case VT_I4: {
      auto n = AsNumber(from);
      if (!n) return DISP_E_TYPEMISMATCH;
      // Rounding comes before the range check. 40000 is accepted for VT_I4 but gives
      // DISP_E_OVERFLOW for VT_I2, whose largest value is 32767.
      auto rounded = velsys::RoundToInt32(*n);
      if (!rounded) return DISP_E_OVERFLOW;
      if (type == VT_I2) {
        if (*rounded < std::numeric_limits<SHORT>::min() || *rounded > std::numeric_limits<SHORT>::max())
          return DISP_E_OVERFLOW;
        out.iVal = static_cast<SHORT>(*rounded);
      } else {
        out.lVal = *rounded;
      }
      break;
    }
    case VT_R8: {
      auto n = AsNumber(from);
      if (!n) return DISP_E_TYPEMISMATCH;
      out.dblVal = *n;
      break;
    }
    case VT_DATE: {
      std::optional<double> n;
      if (from.vt == VT_BSTR) {
        const std::string text = ToUtf8(from.bstrVal);
        // Text is tried as a date first and then as a plain day number.
        n = velsys::ParseDate(text);
        if (!n) n = velsys::ParseNumber(text);
      } else if (from.vt != VT_BOOL) {
        n = AsNumber(from);
      }
      if (!n) return DISP_E_TYPEMISMATCH;
      // The number must also stand for a representable date, or the conversion overflows.
      if (!velsys::FromAutomationDate(*n)) return DISP_E_OVERFLOW;
      out.date = *n;
      break;
    }
    case VT_BOOL: {
      std::optional<double> n;
      if (from.vt == VT_BSTR) {
        const std::string text = ToUtf8(from.bstrVal);
        // Only these spellings are taken as words; other text must parse as a number, where
        // nonzero means true.
        if (text == "True" || text == "true" || text == "TRUE")
          n = -1;
        else if (text == "False" || text == "false" || text == "FALSE")
          n = 0;
        else
          n = velsys::ParseNumber(text);
      } else {
        n = AsNumber(from);
      }
      if (!n) return DISP_E_TYPEMISMATCH;
      // Any nonzero number becomes VARIANT_TRUE, so 0.5 is true here although conversion to an
      // integer would round it.
      out.boolVal = *n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case VT_BSTR: {
      std::string text;
      if (HRESULT hr = ToText(from, &text); Failed(hr)) return hr;
      out.bstrVal = AllocFromUtf8(text);
      break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      if (!IsInterface(from.vt)) return DISP_E_TYPEMISMATCH;
      if (from.punkVal == nullptr) {
        out.punkVal = nullptr;
        break;
      }
      void* p = nullptr;
      const IID& iid = type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
      // QueryInterface returns a counted reference, which out then owns. A refusal is reported as
      // a type mismatch whatever its own status was.
      if (Failed(from.punkVal->QueryInterface(iid, &p))) return DISP_E_TYPEMISMATCH;
      out.punkVal = static_cast<IUnknown*>(p);
      break;
    }
    default: return DISP_E_BADVARTYPE;
  }
  VariantClear(dest);
  *dest = out;
  return S_OK;
}

// The storage behind ref must hold a valid value, because an old string, object or variant there
// is freed.
HRESULT VariantStoreByRef(VARIANT* ref, const VARIANT& value) {
  if (ref == nullptr || (ref->vt & VT_BYREF) == 0 || ref->byref == nullptr) return E_INVALIDARG;
  const VARTYPE base = ref->vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    // The copy is complete before the target is cleared, so value may be the target itself.
    VARIANT copy{};
    if (HRESULT hr = VariantCopyInd(&copy, &value); Failed(hr)) return hr;
    VariantClear(ref->pvarVal);
    *ref->pvarVal = copy;
    return S_OK;
  }
  VARIANT converted{};
  if (HRESULT hr = VariantChangeType(&converted, &value, base); Failed(hr)) return hr;
  switch (base) {
    case VT_I2: *ref->piVal = converted.iVal; break;
    case VT_I4: *ref->plVal = converted.lVal; break;
    case VT_R8: *ref->pdblVal = converted.dblVal; break;
    case VT_DATE: *ref->pdate = converted.date; break;
    case VT_BOOL: *ref->pboolVal = converted.boolVal; break;
    case VT_ERROR: *ref->pscode = converted.scode; break;
    case VT_BSTR:
      // The new string moves into the caller's storage, so converted must not be cleared
      // afterwards. The interface case below transfers its reference in the same way.
      SysFreeString(*ref->pbstrVal);
      *ref->pbstrVal = converted.bstrVal;
      return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (*ref->ppunkVal) (*ref->ppunkVal)->Release();
      *ref->ppunkVal = converted.punkVal;
      return S_OK;
    default: VariantClear(&converted); return DISP_E_BADVARTYPE;
  }
  // The types that reach this point own nothing, so converted needs no clearing.
  return S_OK;
}

// Has no failure result: a reference that cannot be followed gives an empty string.
std::string VariantToDisplay(const VARIANT& v) {
  auto plain = Dereference(v);
  if (!plain) return "";
  switch (plain->vt) {
    case VT_DATE: {
      std::string iso = velsys::FormatIsoDateTime(plain->date);
      // A date that cannot be formatted is shown as its raw number.
      return iso.empty() ? NumberText(plain->date) : iso;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: return plain->punkVal ? "(object)" : "Nothing";
    case VT_ERROR: return HrToString(plain->scode);
    case VT_NULL: return "Null";
    default: {
      std::string text;
      // The status can be ignored, because ToText leaves text empty for a type it refuses.
      ToText(*plain, &text);
      return text;
    }
  }
}

Variant Variant::Int32(LONG value) {
  Variant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = value;
  return v;
}
Variant Variant::Int16(SHORT value) {
  Variant v;
  v.v_.vt = VT_I2;
  v.v_.iVal = value;
  return v;
}
Variant Variant::Double(double value) {
  Variant v;
  v.v_.vt = VT_R8;
  v.v_.dblVal = value;
  return v;
}
Variant Variant::Date(DATE value) {
  Variant v;
  v.v_.vt = VT_DATE;
  v.v_.date = value;
  return v;
}
Variant Variant::Bool(bool value) {
  Variant v;
  v.v_.vt = VT_BOOL;
  v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
// Goes through a temporary Bstr so that the overload below can take over its buffer.
Variant Variant::String(std::string_view utf8) { return String(Bstr::FromUtf8(utf8)); }
Variant Variant::String(Bstr text) {
  Variant v;
  v.v_.vt = VT_BSTR;
  // Detach hands the buffer to the variant, whose destructor then frees it.
  v.v_.bstrVal = text.Detach();
  return v;
}
Variant Variant::Error(HRESULT code) {
  Variant v;
  v.v_.vt = VT_ERROR;
  v.v_.scode = code;
  return v;
}
Variant Variant::Dispatch(IDispatch* object) {
  Variant v;
  v.v_.vt = VT_DISPATCH;
  v.v_.pdispVal = object;
  // Balances the Release in the destructor; the caller keeps its own reference, and a null object
  // is allowed.
  if (object) object->AddRef();
  return v;
}
Variant Variant::ByRef(VARTYPE type, void* target) {
  Variant v;
  // target is neither copied nor freed, so it must outlive each use of the variant and really have
  // the given type.
  v.v_.vt = static_cast<VARTYPE>(type | VT_BYREF);
  v.v_.byref = target;
  return v;
}

// Resetting the structure after freeing the strings makes a repeated call harmless.
void ClearExcepInfo(EXCEPINFO* info) {
  if (info == nullptr) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

}  // namespace velcom
