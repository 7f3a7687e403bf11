// The plumbing every object of the engine shares: member lookup by name, a
// call's arguments in declaration order, failures reported through EXCEPINFO.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/interfaces.h"
#include "platform/excel/cells/cell_values.h"

namespace velexcel {

struct MemberName {
  std::string_view name;
  velcom::DISPID id;
};

// Names compare without regard to ASCII case; parameter names are not offered.
velcom::HRESULT LookUpMembers(std::span<const MemberName> members, velcom::OLECHAR** names, velcom::UINT count,
                              velcom::DISPID* ids);

class CallArguments {
 public:
  // Refuses named arguments other than the value of a property put.
  static velcom::HRESULT Read(const velcom::DISPPARAMS* params, velcom::WORD flags, CallArguments& out);

  std::size_t size() const { return count_; }
  // The i-th positional argument, references followed.
  velcom::VARIANT operator[](std::size_t i) const;
  // Given, and not a missing optional argument.
  bool present(std::size_t i) const;
  bool is_put() const { return put_; }
  bool is_get() const { return get_; }
  // The value a property put assigns.
  velcom::VARIANT value() const;

 private:
  const velcom::DISPPARAMS* params_ = nullptr;
  std::size_t count_ = 0;
  bool put_ = false;
  bool get_ = false;
};

// Reports `error` to the caller: fills EXCEPINFO, returns DISP_E_EXCEPTION.
velcom::HRESULT Raise(velcom::EXCEPINFO* exception, const CallError& error);

// An argument as a whole number or text, the way index arguments are read.
std::optional<velcom::LONG> ArgumentAsLong(const velcom::VARIANT& value);

}  // namespace velexcel
