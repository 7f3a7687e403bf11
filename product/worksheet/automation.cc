#include "product/worksheet/automation.h"

#include <vector>

namespace velmora::worksheet {
namespace {

// Calling a member of Nothing is run-time error 91.
const CallResult kNothing{velcom::RuntimeErrorHr(91), "Object variable or With block variable not set"};

// Up to this many arguments go on the stack (the product's calls take one or
// two; a longer array costs its zeroing on every call).
constexpr std::size_t kStackArguments = 4;

CallResult InvokeReversed(IDispatch* object, DISPID id, velcom::WORD flags, std::span<velcom::VARIANT> reversed,
                          Variant* result, bool property_put) {
  velcom::DISPID put_id = velcom::DISPID_PROPERTYPUT;
  velcom::DISPPARAMS params{reversed.data(), property_put ? &put_id : nullptr,
                            static_cast<velcom::UINT>(reversed.size()), property_put ? 1u : 0u};
  velcom::EXCEPINFO exception{};
  velcom::UINT arg_error = 0;
  HRESULT hr = object->Invoke(id, velcom::GUID_NULL, velcom::kLocaleUsEnglish, flags, &params,
                              result ? result->get() : nullptr, &exception, &arg_error);
  CallResult out{hr, ""};
  if (hr == velcom::DISP_E_EXCEPTION) {
    out.status = exception.scode ? exception.scode : velcom::E_FAIL;
    out.description = velcom::ToUtf8(exception.bstrDescription);
  }
  if (out.description.empty() && velcom::Failed(out.status)) out.description = velcom::HrDescription(out.status);
  if (exception.bstrSource != nullptr || exception.bstrDescription != nullptr || exception.bstrHelpFile != nullptr)
    velcom::ClearExcepInfo(&exception);
  return out;
}

// Arguments go last first, copied as they are (the caller still owns what they hold).
template <class Argument, class Raw>
CallResult InvokeWith(IDispatch* object, DISPID id, velcom::WORD flags, std::span<const Argument> args, Raw raw_of,
                      Variant* result, bool property_put) {
  if (object == nullptr) return kNothing;
  velcom::VARIANT on_stack[kStackArguments];
  std::vector<velcom::VARIANT> on_heap;
  velcom::VARIANT* reversed = on_stack;
  if (args.size() > kStackArguments) {
    on_heap.resize(args.size());
    reversed = on_heap.data();
  }
  std::size_t i = args.size();
  for (const Argument& a : args) reversed[--i] = raw_of(a);
  return InvokeReversed(object, id, flags, {reversed, args.size()}, result, property_put);
}

CallResult Invoke(IDispatch* object, DISPID id, velcom::WORD flags, std::initializer_list<Variant> args,
                  Variant* result, bool property_put) {
  return InvokeWith(
      object, id, flags, std::span<const Variant>(args.begin(), args.size()), [](const Variant& a) { return *a.get(); },
      result, property_put);
}

CallResult Invoke(IDispatch* object, DISPID id, velcom::WORD flags, std::span<const velcom::VARIANT> args,
                  Variant* result, bool property_put) {
  return InvokeWith(
      object, id, flags, args, [](const velcom::VARIANT& a) { return a; }, result, property_put);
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

CallResult Put(IDispatch* object, DISPID id, const Variant& value) { return Put(object, id, *value.get()); }

CallResult Put(IDispatch* object, std::u16string_view name, const Variant& value) {
  DISPID id;
  if (CallResult r = IdOf(object, name, &id); !r.ok()) return r;
  return Put(object, id, value);
}

CallResult Get(IDispatch* object, DISPID id, Variant* result, std::span<const velcom::VARIANT> args) {
  return Invoke(object, id, velcom::DISPATCH_PROPERTYGET | velcom::DISPATCH_METHOD, args, result, false);
}

CallResult Put(IDispatch* object, DISPID id, const velcom::VARIANT& value) {
  return Invoke(object, id, velcom::DISPATCH_PROPERTYPUT, std::span<const velcom::VARIANT>(&value, 1), nullptr, true);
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
