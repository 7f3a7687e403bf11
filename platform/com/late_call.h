// Calling a member of an automation object by name, as a script or the host
// does: every argument by reference to the caller's own storage (so the
// member's changes land in it), the outcome with the failure's description
// and source. The type library tells callers how to type their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/interfaces.h"
#include "platform/com/variant.h"

namespace velcom {

struct Invocation {
  HRESULT status = S_OK;  // the member's own failure, not DISP_E_EXCEPTION
  std::string description;
  std::string source;
  Variant result;
  std::optional<std::size_t> refused_arg;  // the argument of the wrong kind, 0 first
};

// Resolves `member` with GetIDsOfNames and invokes it with `args` (in call
// order, each passed by reference).
Invocation InvokeByName(IDispatch* object, std::string_view member, std::vector<Variant>& args,
                        WORD flags = DISPATCH_METHOD);

// The member's declaration on the class's default interface, when the type
// library has one.
const MemberDesc* FindDeclaration(const TypeLibHandle& lib, const CLSID& clsid, std::string_view member);

// The value of a member of the enumeration `type_name`, named in any letter case.
std::optional<std::int32_t> EnumValue(const TypeLibHandle& lib, const char* type_name, std::string_view text);

}  // namespace velcom
