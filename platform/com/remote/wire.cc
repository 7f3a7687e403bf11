/*
 * Encodes and decodes message bodies as packed bytes in the machine's own byte order. Apart from a
 * variant's type there are no field tags, so reads must repeat the writes in type and order. A
 * Reader failure is permanent: later reads yield zeros or empty values, so a caller can decode
 * several fields and test ok() once before using them.
 */
#include "platform/com/remote/wire.h"

#include <cstring>

namespace velcom::remote {

void Writer::Units(std::u16string_view text) {
  // The prefix counts code units, not bytes: "abc" is written as 3 followed by 6 bytes.
  U32(static_cast<std::uint32_t>(text.size()));
  Raw(text.data(), text.size() * sizeof(char16_t));
}

HRESULT Writer::Variant(const VARIANT& in) {
  VARIANT v{};
  if (HRESULT hr = VariantCopyInd(&v, &in); Failed(hr)) return hr;
  HRESULT result = S_OK;
  // The type comes from the dereferenced copy, so a VT_I4 | VT_BYREF input travels as a plain
  // VT_I4.
  U16(v.vt);
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: U16(static_cast<std::uint16_t>(v.iVal)); break;
    case VT_I4: I32(v.lVal); break;
    case VT_ERROR: I32(v.scode); break;
    case VT_R8: F64(v.dblVal); break;
    case VT_DATE: F64(v.date); break;
    case VT_BOOL: U16(static_cast<std::uint16_t>(v.boolVal)); break;
    case VT_BSTR: Units(View(v.bstrVal)); break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (v.punkVal != nullptr) result = DISP_E_BADVARTYPE;
      break;
    default: result = DISP_E_BADVARTYPE; break;
  }
  VariantClear(&v);
  return result;
}

bool Reader::Take(void* out, std::size_t n) {
  // Comparing sizes avoids forming a pointer past the end. Zeroing the output on failure gives the
  // callers' uninitialised locals a defined value.
  if (!ok_ || static_cast<std::size_t>(end_ - p_) < n) {
    ok_ = false;
    std::memset(out, 0, n);
    return false;
  }
  std::memcpy(out, p_, n);
  p_ += n;
  return true;
}

std::uint8_t Reader::U8() {
  std::uint8_t v;
  Take(&v, sizeof v);
  return v;
}
std::uint16_t Reader::U16() {
  std::uint16_t v;
  Take(&v, sizeof v);
  return v;
}
std::uint32_t Reader::U32() {
  std::uint32_t v;
  Take(&v, sizeof v);
  return v;
}
std::int32_t Reader::I32() {
  std::int32_t v;
  Take(&v, sizeof v);
  return v;
}
double Reader::F64() {
  double v;
  Take(&v, sizeof v);
  return v;
}
GUID Reader::Guid() {
  GUID g;
  Take(&g, sizeof g);
  return g;
}

std::u16string Reader::Units() {
  const std::uint32_t n = U32();
  // Dividing the remaining bytes cannot overflow, and it refuses an oversized count before the
  // string is allocated: with 10 bytes left, at most 5 units pass.
  if (!ok_ || n > static_cast<std::size_t>(end_ - p_) / sizeof(char16_t)) {
    ok_ = false;
    return {};
  }
  std::u16string text(n, u'\0');
  Take(text.data(), n * sizeof(char16_t));
  return text;
}

void Reader::Variant(VARIANT* out) {
  *out = VARIANT{};
  const VARTYPE vt = U16();
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: out->iVal = static_cast<SHORT>(U16()); break;
    case VT_I4: out->lVal = I32(); break;
    case VT_ERROR: out->scode = I32(); break;
    case VT_R8: out->dblVal = F64(); break;
    case VT_DATE: out->date = F64(); break;
    case VT_BOOL: out->boolVal = static_cast<VARIANT_BOOL>(U16()); break;
    case VT_BSTR: {
      const std::u16string text = Units();
      out->bstrVal = AllocFromUtf16(text);
      break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: out->punkVal = nullptr; break;
    // The payload length of an unknown type cannot be told, so nothing after it could be decoded.
    default: ok_ = false; return;
  }
  // The type is set only once the payload has arrived, so a truncated value leaves VT_EMPTY and no
  // string for the caller to free.
  if (ok_) {
    out->vt = vt;
  } else {
    if (vt == VT_BSTR) SysFreeString(out->bstrVal);
    *out = VARIANT{};
  }
}

}  // namespace velcom::remote
