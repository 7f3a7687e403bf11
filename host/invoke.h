// Calling one member of an automation object the way the host does for every
// command: by name, every argument by reference to the host's own storage,
// with the outcome and the failure's description collected.
#pragma once

#include <string>
#include <vector>

#include <cstdint>
#include <optional>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace host {

struct Invocation {
  velcom::HRESULT status = velcom::S_OK;  // the member's own failure, not DISP_E_EXCEPTION
  std::string description;
  velcom::Variant result;
  std::optional<std::size_t> refused_arg;  // the argument of the wrong kind, 0 first
};

// Creates the object by ProgID; a failure is printed and comes back empty.
velcom::ComPtr<velcom::IDispatch> CreateByProgId(const std::string& progid);

// Invokes `member` with `args` (in call order, each passed by reference, so
// the member's changes land in them).
Invocation InvokeByName(velcom::IDispatch* object, const std::string& member, std::vector<velcom::Variant>& args);

// The value of a member of the enumeration `type_name` of the type library,
// named in any letter case.
std::optional<std::int32_t> EnumValue(const velcom::TypeLibHandle& lib, const char* type_name, const std::string& text);

// Prints "velmora: WHAT failed: 0x... description" to stderr.
void PrintFailure(const std::string& what, velcom::HRESULT status, const std::string& description);

// 0, or 3 when a message box was shown, for a call that returned.
int ReturnedStatus();

}  // namespace host
