// Creating objects: by class identifier or ProgID, from an in-process library
// (loaded once, unloaded only when it says it can be) or a local server
// (a child process per object, reached over a private channel).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/interfaces.h"
#include "platform/com/typelib.h"

namespace velcom {

enum ClassContext : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
};

// Entry points a component library exports.
inline constexpr const char kDllGetClassObject[] = "DllGetClassObject";
inline constexpr const char kDllCanUnloadNow[] = "DllCanUnloadNow";
inline constexpr const char kDllRegisterServer[] = "DllRegisterServer";
inline constexpr const char kDllUnregisterServer[] = "DllUnregisterServer";
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
// By ProgID or "{CLSID}" text.
HRESULT CreateObject(std::string_view progid, REFIID iid, void** out, DWORD context = CLSCTX_ALL);

template <class I>
HRESULT CreateInstance(REFCLSID clsid, DWORD context, ComPtr<I>* out) {
  return CoCreateInstance(clsid, nullptr, context, InterfaceId<I>::value, out->OutVoid());
}

// Asks every loaded library whether it can be unloaded and unloads those
// that answer S_OK. Returns the number unloaded.
int CoFreeUnusedLibraries();
// Whether the library at `path` is loaded by the runtime.
bool IsLibraryLoaded(const std::string& path);

// A registered type library, its module kept loaded while the handle lives.
class TypeLibHandle {
 public:
  TypeLibHandle() = default;
  const TypeLibDesc* get() const { return desc_; }
  const TypeLibDesc* operator->() const { return desc_; }
  explicit operator bool() const { return desc_ != nullptr; }

 private:
  friend HRESULT LoadTypeLibForClass(REFCLSID, TypeLibHandle*);
  std::shared_ptr<void> module_;
  const TypeLibDesc* desc_ = nullptr;
};

// The type library a class is registered with.
HRESULT LoadTypeLibForClass(REFCLSID clsid, TypeLibHandle* out);

}  // namespace velcom
