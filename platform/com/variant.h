// VARIANT: the tagged value automation calls pass, with BYREF forms that point
// at the caller's own storage.
#pragma once

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace velcom {

struct IUnknown;
struct IDispatch;

enum VarEnum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_HRESULT = 25,
  VT_VOID = 24,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  WORD reserved1 = 0;
  WORD reserved2 = 0;
  WORD reserved3 = 0;
  union {
    SHORT iVal;
    LONG lVal;
    double dblVal;
    DATE date;
    BSTR bstrVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SHORT* piVal;
    LONG* plVal;
    double* pdblVal;
    DATE* pdate;
    BSTR* pbstrVal;
    VARIANT_BOOL* pboolVal;
    HRESULT* pscode;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    void* byref;
    long long raw = 0;
  };
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (strings, interface references); BYREF targets
// belong to someone else and are left alone.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Copies, following one BYREF level so that `dest` owns a plain value.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts `src` (BYREF followed) to `type` into `dest`. Converting to
// VT_DISPATCH or VT_UNKNOWN queries the interface. Errors:
// DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, VARTYPE type);

// Stores `value` (converted to the reference's type) where the BYREF variant
// `ref` points, freeing what was there. A VT_VARIANT reference takes the value
// as it is.
HRESULT VariantStoreByRef(VARIANT* ref, const VARIANT& value);

// The address of the value inside a plain variant, as a BYREF of its type
// would hold it.
inline void* ValueAddress(VARIANT& v) { return &v.raw; }

// A readable rendering for logs and the host: numbers in decimal, dates as
// YYYY-MM-DDThh:mm:ss, strings as they are, "True"/"False".
std::string VariantToDisplay(const VARIANT& v);

// Owns one VARIANT.
class Variant {
 public:
  Variant() = default;
  Variant(const Variant& other) { VariantCopy(&v_, &other.v_); }
  Variant(Variant&& other) noexcept : v_(other.v_) { other.v_.vt = VT_EMPTY; }
  Variant& operator=(Variant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }
  ~Variant() { VariantClear(&v_); }

  static Variant Int32(LONG value);
  static Variant Int16(SHORT value);
  static Variant Double(double value);
  static Variant Date(DATE value);
  static Variant Bool(bool value);
  static Variant String(std::string_view utf8);
  static Variant String(Bstr text);
  static Variant Error(HRESULT code);
  static Variant Dispatch(IDispatch* object);  // takes its own reference
  // A BYREF variant pointing at `target`, of type `type`.
  static Variant ByRef(VARTYPE type, void* target);

  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARTYPE vt() const { return v_.vt; }
  VARIANT Detach() {
    VARIANT out = v_;
    v_.vt = VT_EMPTY;
    return out;
  }

 private:
  VARIANT v_{};
};

}  // namespace velcom
