/*
 * Converts between the engine's plain C++ values and the VARIANTs of automation calls. Incoming
 * values are unwrapped from their references as borrowed copies, and UTF-16 text is encoded into a
 * caller's buffer that can be reused. Outgoing results share one pattern: initialise the caller's
 * VARIANT, then set its type and payload, or do nothing when no result is wanted.
 */
#include "platform/excel/automation/automation_values.h"

#include "platform/com/bstr.h"

namespace velexcel {

using enum velcom::VarEnum;
using velcom::AllocFromUtf16;
using velcom::AllocFromUtf8;
using velcom::DISP_E_PARAMNOTFOUND;
using velcom::HRESULT;
using velcom::IDispatch;
using velcom::LONG;
using velcom::VARIANT_FALSE;
using velcom::VARIANT_TRUE;
using velcom::VARTYPE;

VARIANT Dereferenced(const VARIANT& value) {
  // This is a bitwise copy, so a BSTR or interface pointer in it still belongs to the original.
  // Callers must not clear the copy or use it after the original is gone.
  if ((value.vt & VT_BYREF) == 0) return value;
  VARIANT plain{};
  if (value.byref == nullptr) return plain;
  const VARTYPE base = value.vt & ~VT_BYREF;
  switch (base) {
    // The variant pointed to may itself be a reference, so the walk continues until it reaches a
    // plain value.
    case VT_VARIANT: return Dereferenced(*value.pvarVal);
    case VT_I2: plain.iVal = *value.piVal; break;
    case VT_I4: plain.lVal = *value.plVal; break;
    case VT_R8: plain.dblVal = *value.pdblVal; break;
    case VT_DATE: plain.date = *value.pdate; break;
    case VT_BSTR: plain.bstrVal = *value.pbstrVal; break;
    case VT_BOOL: plain.boolVal = *value.pboolVal; break;
    case VT_ERROR: plain.scode = *value.pscode; break;
    case VT_DISPATCH: plain.pdispVal = *value.ppdispVal; break;
    case VT_UNKNOWN: plain.punkVal = *value.ppunkVal; break;
    default: return plain;
  }
  // The type is set last, so an unsupported base type returned from the default case stays
  // VT_EMPTY.
  plain.vt = base;
  return plain;
}

bool IsMissing(const VARIANT& value) {
  const VARIANT plain = Dereferenced(value);
  return plain.vt == VT_ERROR && plain.scode == DISP_E_PARAMNOTFOUND;
}

void Utf16ToUtf8(std::u16string_view text, std::string& out) {
  // Three bytes per unit is the worst case: a surrogate pair needs four bytes but uses two units.
  // Sizing up front lets the loops write through p without checking for space.
  out.resize(text.size() * 3);
  char* p = out.data();
  std::size_t i = 0;
  // Most texts are ASCII: copy those units without the branches below.
  for (; i < text.size() && text[i] < 0x80; ++i) *p++ = static_cast<char>(text[i]);
  for (; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // The increment consumes the low surrogate as well. For D83D DE00 this gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    // A surrogate that reaches this point has no partner; its replacement is written as the three
    // bytes EF BF BD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

namespace {
VARIANT* Fresh(VARIANT* result) {
  // VariantInit releases nothing, so the caller must not pass a VARIANT that still owns a string
  // or an object.
  if (result != nullptr) VariantInit(result);
  return result;
}
}  // namespace

void ReturnEmpty(VARIANT* result) { Fresh(result); }

void ReturnBool(VARIANT* result, bool value) {
  if (!Fresh(result)) return;
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void ReturnLong(VARIANT* result, LONG value) {
  if (!Fresh(result)) return;
  result->vt = VT_I4;
  result->lVal = value;
}

void ReturnDouble(VARIANT* result, double value) {
  if (!Fresh(result)) return;
  result->vt = VT_R8;
  result->dblVal = value;
}

void ReturnDate(VARIANT* result, double value) {
  if (!Fresh(result)) return;
  result->vt = VT_DATE;
  result->date = value;
}

void ReturnString(VARIANT* result, std::string_view utf8) {
  if (!Fresh(result)) return;
  result->vt = VT_BSTR;
  result->bstrVal = AllocFromUtf8(utf8);
}

void ReturnString16(VARIANT* result, std::u16string_view text) {
  if (!Fresh(result)) return;
  result->vt = VT_BSTR;
  result->bstrVal = AllocFromUtf16(text);
}

void ReturnError(VARIANT* result, HRESULT code) {
  if (!Fresh(result)) return;
  result->vt = VT_ERROR;
  result->scode = code;
}

void ReturnObject(VARIANT* result, IDispatch* object) {
  if (!Fresh(result)) return;
  // The reference is taken only when there is a result to hold it; otherwise nobody would release
  // it. The object must not be null.
  object->AddRef();
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
}

}  // namespace velexcel
