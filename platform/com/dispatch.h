// Dispatch from a type library's tables: name lookup, argument count and type
// checks, coercion, BYREF write-back and failures reported through EXCEPINFO.
// An object implements IDispatch by handing its interface description and one
// call thunk per member to these functions.
#pragma once

#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/interfaces.h"
#include "platform/com/typelib.h"

namespace velcom {

// One member's call: `self` is the interface pointer, `args[i]` points at the
// storage of parameter i in its declared type (BSTR*, DATE*, LONG*,
// IDispatch**), followed by the result's storage when the member has one.
using MemberCall = HRESULT (*)(void* self, void* const* args);

struct DispatchTable {
  const InterfaceDesc* desc;
  std::span<const MemberCall> calls;  // parallel to desc->members; null for reserved slots
};

HRESULT DispatchGetIDsOfNames(const InterfaceDesc& desc, OLECHAR** names, UINT count, DISPID* ids);
HRESULT DispatchInvoke(void* self, const DispatchTable& table, DISPID member, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* arg_error);

// Fills EXCEPINFO for a failing status, with the description the member left
// (see error_info.h) or the runtime's own.
void FillExcepInfo(EXCEPINFO* exception, HRESULT code, const char* default_source);

namespace detail {
template <class M>
struct MemberTraits;
template <class C, class... Args>
struct MemberTraits<HRESULT (C::*)(Args...)> {
  using Class = C;
  using ArgTuple = std::tuple<Args...>;
  static constexpr std::size_t kArity = sizeof...(Args);
};
}  // namespace detail

namespace detail {
// A parameter taken by value (a number, a date, a BSTR, an interface pointer)
// is read from its storage; any other pointer is a reference to the storage.
template <class T>
T ArgFrom(void* storage) {
  constexpr bool by_value =
      !std::is_pointer_v<T> || std::is_same_v<T, BSTR> || std::is_same_v<T, IDispatch*> || std::is_same_v<T, IUnknown*>;
  if constexpr (by_value) {
    return *static_cast<T*>(storage);
  } else {
    return static_cast<T>(storage);
  }
}
}  // namespace detail

// The call thunk of a member function: each parameter from its storage.
template <auto Method>
HRESULT CallMember(void* self, void* const* args) {
  using Traits = detail::MemberTraits<decltype(Method)>;
  using Class = typename Traits::Class;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (static_cast<Class*>(self)->*Method)(
        detail::ArgFrom<std::tuple_element_t<I, typename Traits::ArgTuple>>(args[I])...);
  }
  (std::make_index_sequence<Traits::kArity>{});
}

template <auto Method>
constexpr std::size_t ArityOf() {
  return detail::MemberTraits<decltype(Method)>::kArity;
}

}  // namespace velcom
