// What registration writes into the store and what activation reads back:
// classes with their server and threading model, ProgIDs, type libraries and
// interfaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/typelib.h"

namespace velcom {

// The marshaller every automation-compatible interface is registered with.
inline constexpr CLSID CLSID_AutomationMarshaler = MakeGuid("{00020424-0000-0000-C000-000000000046}");

// Registers a library's type library, its classes as in-process servers
// (apartment threading) with their ProgIDs, and its interfaces.
HRESULT RegisterInprocServer(const TypeLibDesc& lib, const std::string& module_path);
// Registers the classes of `lib` as served by the executable `exe_path`.
HRESULT RegisterLocalServer(const TypeLibDesc& lib, const std::string& exe_path);
// Removes everything the two calls above wrote for `lib`.
HRESULT UnregisterServer(const TypeLibDesc& lib);

struct ClassRegistration {
  std::string inproc_path;   // library to load, or ""
  std::string local_server;  // executable to start, or ""
  std::string threading_model;
  std::string progid;
  std::optional<GUID> typelib;
  std::string typelib_version;  // "1.3"
};

// REGDB_E_CLASSNOTREG for a class the store does not hold, REGDB_E_READREGDB
// (with a description naming the store, error_info.h) when the store cannot
// be read.
HRESULT LookupClass(const CLSID& clsid, ClassRegistration* out);
// ProgID (any letter case) or "{CLSID}" text to a class identifier; fails as
// LookupClass does.
HRESULT ClsidFromProgId(std::string_view progid, CLSID* clsid);
// Path of the module a registered type library lives in.
std::optional<std::string> LookupTypeLibPath(const GUID& libid, std::string_view version);

}  // namespace velcom
