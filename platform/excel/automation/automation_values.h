// Helpers for the values automation calls pass: following BYREF variants
// without copying, UTF-16 to UTF-8 into a reused buffer, and the results
// members hand back.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/interfaces.h"
#include "platform/com/variant.h"

namespace velexcel {

using velcom::VARIANT;

// The value a (possibly BYREF) variant holds, as a plain variant that owns
// nothing; VT_EMPTY for a reference it cannot follow.
VARIANT Dereferenced(const VARIANT& value);

// A missing optional argument (VT_ERROR with DISP_E_PARAMNOTFOUND).
bool IsMissing(const VARIANT& value);

// UTF-16 to UTF-8 into `out` (cleared first); lone surrogates become U+FFFD.
void Utf16ToUtf8(std::u16string_view text, std::string& out);

// Results; `result` may be null when the caller wants none.
void ReturnEmpty(VARIANT* result);
void ReturnBool(VARIANT* result, bool value);
void ReturnLong(VARIANT* result, velcom::LONG value);
void ReturnDouble(VARIANT* result, double value);
void ReturnDate(VARIANT* result, double value);
void ReturnString(VARIANT* result, std::string_view utf8);
void ReturnString16(VARIANT* result, std::u16string_view text);
void ReturnError(VARIANT* result, velcom::HRESULT code);
// Hands out a new reference to `object`.
void ReturnObject(VARIANT* result, velcom::IDispatch* object);

}  // namespace velexcel
