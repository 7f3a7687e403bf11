// Type libraries as static tables: interfaces with their members, DISPIDs,
// vtable slots and parameters; enumerations; creatable classes. A library
// exports its table through DllGetTypeLibrary; the registry records where.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

namespace velcom {

// One parameter. `type` is the automation type the member receives, with
// VT_BYREF when it takes a pointer to the caller's storage. `type_name` is the
// declared type as a caller reads it ("Date", "Long", "String", "Worksheet",
// an enumeration's name). Object parameters name the interface they require.
struct ParamDesc {
  const char* name;
  VARTYPE type;
  const char* type_name;
  const IID* iid = nullptr;
};

// One member. A reserved member holds a vtable slot without a name or DISPID:
// name lookups never find it and it cannot be invoked.
struct MemberDesc {
  const char* name;
  DISPID dispid;
  int slot;
  std::span<const ParamDesc> params;
  VARTYPE result = VT_EMPTY;  // VT_EMPTY when the member returns nothing
  const char* result_type_name = nullptr;
  bool reserved = false;
};

struct InterfaceDesc {
  const char* name;
  IID iid;
  std::span<const MemberDesc> members;
  bool dual = true;
};

struct EnumMemberDesc {
  const char* name;
  std::int32_t value;
};

struct EnumDesc {
  const char* name;
  std::span<const EnumMemberDesc> members;
};

struct CoClassDesc {
  const char* name;
  const char* progid;
  CLSID clsid;
  const InterfaceDesc* default_interface;
  std::span<const IID* const> other_interfaces = {};
};

struct TypeLibRefDesc {
  const char* name;
  GUID libid;
};

struct TypeLibDesc {
  const char* name;
  const char* description;
  GUID libid;
  WORD major;
  WORD minor;
  LCID lcid;
  std::span<const TypeLibRefDesc> references;
  std::span<const InterfaceDesc* const> interfaces;
  std::span<const EnumDesc> enums;
  std::span<const CoClassDesc> coclasses;
};

// Name of the function a library exports to hand out its table.
inline constexpr const char kTypeLibraryExport[] = "DllGetTypeLibrary";
using GetTypeLibraryFn = const TypeLibDesc* (*)();

// Names compare without regard to (ASCII) letter case.
bool NameEquals(const char* declared, std::u16string_view name);

// Case-insensitive (ASCII) name lookup; reserved members are never found.
const MemberDesc* FindMember(const InterfaceDesc& iface, std::u16string_view name);
const MemberDesc* FindMember(const InterfaceDesc& iface, std::string_view name);
const MemberDesc* FindMemberById(const InterfaceDesc& iface, DISPID id);
const CoClassDesc* FindCoClass(const TypeLibDesc& lib, const CLSID& clsid);
const InterfaceDesc* FindInterface(const TypeLibDesc& lib, const IID& iid);

}  // namespace velcom
