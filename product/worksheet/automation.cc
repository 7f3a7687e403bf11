/*
 * Funnels property reads, property writes and method calls into one Invoke, which packs the
 * arguments and turns the outcome into a CallResult. The overloads that take a name first ask the
 * object for its DISPID through IdOf, on every call, and stop if that fails. Failures come back as
 * status and description, so callers must test ok() before they use a result. A null object gives
 * error 91 without a call.
 */
#include "product/worksheet/automation.h"

#include <vector>

namespace velmora::worksheet {
namespace {

// Calling a member of Nothing is run-time error 91.
const CallResult kNothing{velcom::RuntimeErrorHr(91), "Object variable or With block variable not set"};

CallResult Invoke(IDispatch* object, DISPID id, velcom::WORD flags, std::initializer_list<Variant> args,
                  Variant* result, bool property_put) {
  if (object == nullptr) return kNothing;
  // Arguments go last first.
  std::vector<velcom::VARIANT> raw(args.size());
  std::size_t i = args.size();
  // For arguments (a, b) raw becomes {b, a}. These are plain copies of the structures: args still
  // owns strings and objects in them, so raw must not be cleared.
  for (const Variant& a : args) raw[--i] = *a.get();
  velcom::DISPID put_id = velcom::DISPID_PROPERTYPUT;
  // Automation requires the new value of a property put to be a named argument with
  // DISPID_PROPERTYPUT.
  velcom::DISPPARAMS params{raw.data(), property_put ? &put_id : nullptr, static_cast<velcom::UINT>(raw.size()),
                            property_put ? 1u : 0u};
  velcom::EXCEPINFO exception{};
  velcom::UINT arg_error = 0;
  HRESULT hr = object->Invoke(id, velcom::GUID_NULL, velcom::kLocaleUsEnglish, flags, &params,
                              result ? result->get() : nullptr, &exception, &arg_error);
  CallResult out{hr, ""};
  if (hr == velcom::DISP_E_EXCEPTION) {
    // DISP_E_EXCEPTION only says that details are in the structure. A zero scode becomes E_FAIL,
    // so that the failure does not read as success.
    out.status = exception.scode ? exception.scode : velcom::E_FAIL;
    out.description = velcom::ToUtf8(exception.bstrDescription);
  }
  if (out.description.empty() && velcom::Failed(out.status)) out.description = velcom::HrDescription(out.status);
  // The strings in the structure belong to the caller, and are released only after the description
  // has been copied.
  velcom::ClearExcepInfo(&exception);
  return out;
}

}  // namespace

CallResult IdOf(IDispatch* object, std::u16string_view name, DISPID* id) {
  if (object == nullptr) return kNothing;
  // GetIDsOfNames wants a writable, NUL-terminated name, which a string_view does not promise.
  std::u16string text(name);
  velcom::OLECHAR* names[] = {text.data()};
  const HRESULT hr = object->GetIDsOfNames(velcom::GUID_NULL, names, 1, velcom::kLocaleUsEnglish, id);
  return {hr, velcom::Failed(hr) ? velcom::HrDescription(hr) : ""};
}

CallResult Get(IDispatch* object, DISPID id, Variant* result, std::initializer_list<Variant> args) {
  // Both flags are passed because a late-bound caller cannot tell a property with arguments from a
  // method.
  return Invoke(object, id, velcom::DISPATCH_PROPERTYGET | velcom::DISPATCH_METHOD, args, result, false);
}

CallResult Get(IDispatch* object, std::u16string_view name, Variant* result, std::initializer_list<Variant> args) {
  DISPID id;
  if (CallResult r = IdOf(object, name, &id); !r.ok()) return r;
  return Get(object, id, result, args);
}

CallResult Put(IDispatch* object, DISPID id, const Variant& value) {
  return Invoke(object, id, velcom::DISPATCH_PROPERTYPUT, {value}, nullptr, true);
}

CallResult Put(IDispatch* object, std::u16string_view name, const Variant& value) {
  DISPID id;
  if (CallResult r = IdOf(object, name, &id); !r.ok()) return r;
  return Put(object, id, value);
}

CallResult Call(IDispatch* object, DISPID id, std::initializer_list<Variant> args, Variant* result) {
  return Invoke(object, id, velcom::DISPATCH_METHOD, args, result, false);
}

CallResult GetObject(IDispatch* object, std::u16string_view name, ComPtr<IDispatch>* result,
                     std::initializer_list<Variant> args) {
  Variant value;
  CallResult r = Get(object, name, &value, args);
  if (!r.ok()) return r;
  Variant as_object;
  // A property holding Nothing can convert successfully and yet carry a null pointer, so both are
  // tested. On failure *result is left as it was.
  if (velcom::Failed(velcom::VariantChangeType(as_object.get(), value.get(), velcom::VT_DISPATCH)) ||
      as_object.get()->pdispVal == nullptr)
    return {velcom::DISP_E_TYPEMISMATCH, "The property holds no object"};
  *result = ComPtr<IDispatch>(as_object.get()->pdispVal);
  return {};
}

}  // namespace velmora::worksheet
