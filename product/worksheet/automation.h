// Late-bound calls into the spreadsheet application's objects: properties
// and methods by name or by DISPID, failures as status codes with the
// application's description.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace velmora::worksheet {

using velcom::ComPtr;
using velcom::DISPID;
using velcom::HRESULT;
using velcom::IDispatch;
using velcom::Variant;

// The members the product calls by number rather than by name.
inline constexpr DISPID kDispidValue = 6;
inline constexpr DISPID kDispidDelete = 117;
inline constexpr DISPID kDispidCount = 118;

// The outcome of one call: its status and, for a failure, the description
// the object gave (or the runtime's).
struct CallResult {
  HRESULT status = velcom::S_OK;
  std::string description;
  bool ok() const { return velcom::Succeeded(status); }
};

CallResult IdOf(IDispatch* object, std::u16string_view name, DISPID* id);

// Arguments in call order.
CallResult Get(IDispatch* object, DISPID id, Variant* result, std::initializer_list<Variant> args = {});
CallResult Get(IDispatch* object, std::u16string_view name, Variant* result, std::initializer_list<Variant> args = {});
CallResult Put(IDispatch* object, DISPID id, const Variant& value);
CallResult Put(IDispatch* object, std::u16string_view name, const Variant& value);
CallResult Call(IDispatch* object, DISPID id, std::initializer_list<Variant> args = {}, Variant* result = nullptr);
// The same with arguments the caller keeps and frees (a loop of calls can
// reuse their storage).
CallResult Get(IDispatch* object, DISPID id, Variant* result, std::span<const velcom::VARIANT> args);
CallResult Put(IDispatch* object, DISPID id, const velcom::VARIANT& value);

// A property that holds an object, as that object's IDispatch.
CallResult GetObject(IDispatch* object, std::u16string_view name, ComPtr<IDispatch>* result,
                     std::initializer_list<Variant> args = {});

}  // namespace velmora::worksheet
