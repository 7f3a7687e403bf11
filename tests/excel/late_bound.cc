/*
 * Drives objects through IDispatch by member name and gathers the status, result and exception
 * details of a call in one Outcome. Get and Put first turn the name into a DISPID and stop with
 * DISP_E_UNKNOWNNAME when there is none; otherwise both go through InvokeId, which packs the
 * arguments. Failures come back as values, so a test can examine them, while GetObject also
 * records a test failure.
 */
#include "tests/excel/late_bound.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace excel_test {

ComPtr<IDispatch> Outcome::object() const {
  if (result.vt() != VT_DISPATCH) return {};
  return ComPtr<IDispatch>(result.get()->pdispVal);
}

std::string Outcome::text() const {
  if (result.vt() != VT_BSTR) return "<not a string>";
  return ToUtf8(result.get()->bstrVal);
}

DISPID IdOf(IDispatch* object, std::u16string_view name) {
  // GetIDsOfNames wants writable text that ends in a NUL, and a view promises neither.
  std::u16string copy(name);
  OLECHAR* names[] = {copy.data()};
  DISPID id = DISPID_UNKNOWN;
  // The status is dropped, since callers tell an unknown name by DISPID_UNKNOWN, the value id
  // starts with.
  object->GetIDsOfNames(GUID_NULL, names, 1, kLocaleUsEnglish, &id);
  return id;
}

Outcome InvokeId(IDispatch* object, DISPID id, WORD flags, std::vector<Variant> args, const Variant* put) {
  // These are shallow copies: args and put still own the strings and objects, must outlive the
  // call, and do the freeing.
  std::vector<VARIANT> raw;
  // Named arguments come before positional ones, and those run backwards. Putting v with arguments
  // 2 and 3 gives v, 3, 2, with one of the three named.
  if (put) raw.push_back(*put->get());
  for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(*it->get());
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{raw.data(), put ? &named : nullptr, static_cast<UINT>(raw.size()), put ? 1u : 0u};
  Outcome outcome;
  EXCEPINFO exception{};
  outcome.hr =
      object->Invoke(id, GUID_NULL, kLocaleUsEnglish, flags, &params, outcome.result.get(), &exception, nullptr);
  outcome.scode = exception.scode;
  if (exception.bstrDescription) outcome.description = ToUtf8(exception.bstrDescription);
  // The description has been copied by now, so the strings in the structure can be released.
  ClearExcepInfo(&exception);
  return outcome;
}

Outcome Get(IDispatch* object, std::u16string_view name, std::vector<Variant> args) {
  const DISPID id = IdOf(object, name);
  if (id == DISPID_UNKNOWN) {
    Outcome unknown;
    unknown.hr = DISP_E_UNKNOWNNAME;
    return unknown;
  }
  return InvokeId(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
}

Outcome Put(IDispatch* object, std::u16string_view name, Variant value, std::vector<Variant> args) {
  const DISPID id = IdOf(object, name);
  if (id == DISPID_UNKNOWN) {
    Outcome unknown;
    unknown.hr = DISP_E_UNKNOWNNAME;
    return unknown;
  }
  return InvokeId(object, id, DISPATCH_PROPERTYPUT, std::move(args), &value);
}

ComPtr<IDispatch> GetObject(IDispatch* object, std::u16string_view name, std::vector<Variant> args) {
  const Outcome outcome = Get(object, name, std::move(args));
  EXPECT_TRUE(outcome.ok()) << "getting an object failed: " << outcome.description;
  return outcome.object();
}

}  // namespace excel_test
