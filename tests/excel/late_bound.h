// Calls objects the way a late-bound automation client does: names through
// GetIDsOfNames, then Invoke with the arguments in reverse order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/interfaces.h"
#include "platform/com/variant.h"

namespace excel_test {

using namespace velcom;

struct Outcome {
  HRESULT hr = E_FAIL;
  Variant result;
  HRESULT scode = 0;  // from EXCEPINFO when hr is DISP_E_EXCEPTION
  std::string description;

  bool ok() const { return Succeeded(hr); }
  // The result as an object; null when it is none.
  ComPtr<IDispatch> object() const;
  std::string text() const;  // the result as UTF-8, for BSTR results
};

DISPID IdOf(IDispatch* object, std::u16string_view name);

// Property get (or method call) with DISPATCH_METHOD | DISPATCH_PROPERTYGET.
Outcome Get(IDispatch* object, std::u16string_view name, std::vector<Variant> args = {});
// Property put: `value` goes as the named argument DISPID_PROPERTYPUT.
Outcome Put(IDispatch* object, std::u16string_view name, Variant value, std::vector<Variant> args = {});
Outcome InvokeId(IDispatch* object, DISPID id, WORD flags, std::vector<Variant> args, const Variant* put = nullptr);

// Get and expect success; the result as an object.
ComPtr<IDispatch> GetObject(IDispatch* object, std::u16string_view name, std::vector<Variant> args = {});

}  // namespace excel_test
