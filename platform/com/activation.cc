/*
 * Gets from a class identifier or ProgID to an object or type library by way of the class's
 * registration. CreateObject resolves the ProgID and calls CoCreateInstance, which asks
 * CoGetClassObject for a class factory; that comes from an in-process library or a local server.
 * Libraries are held in one process-wide ModuleCache, keyed by path and shared with type library
 * handles. They are unloaded only through CoFreeUnusedLibraries.
 */
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/registration.h"
#include "platform/com/remote/client.h"

namespace velcom {
namespace {

// An entry point the library does not export stays null, so test each pointer before calling it.
// Dropping the last reference does not close the library; only FreeUnused calls dlclose.
struct LoadedModule {
  void* handle = nullptr;
  DllGetClassObjectFn get_class_object = nullptr;
  DllCanUnloadNowFn can_unload_now = nullptr;
  GetTypeLibraryFn get_type_library = nullptr;
};

// Libraries stay loaded until they say they can go; a module in use by a
// type library handle stays too.
class ModuleCache {
 public:
  HRESULT Load(const std::string& path, std::shared_ptr<LoadedModule>* out) {
    // Held across dlopen so that two threads cannot both load the same path. The mutex is not
    // recursive: code a library runs while loading, or in its DllCanUnloadNow, must not call back
    // into this cache.
    std::lock_guard lock(mutex_);
    if (auto it = modules_.find(path); it != modules_.end()) {
      *out = it->second;
      return S_OK;
    }
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps one
    // library's exports from satisfying another's references, which matters as they share entry
    // point names.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return CO_E_DLLNOTFOUND;
    auto module = std::make_shared<LoadedModule>();
    module->handle = handle;
    module->get_class_object = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, kDllGetClassObject));
    module->can_unload_now = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, kDllCanUnloadNow));
    module->get_type_library = reinterpret_cast<GetTypeLibraryFn>(::dlsym(handle, kTypeLibraryExport));
    modules_[path] = module;
    *out = std::move(module);
    return S_OK;
  }

  int FreeUnused() {
    std::lock_guard lock(mutex_);
    int unloaded = 0;
    for (auto it = modules_.begin(); it != modules_.end();) {
      const auto& module = it->second;
      // A count of 1 is the cache's own reference. New references come from Load, which needs this
      // lock, or from copies of an existing outside one, so a count of 1 cannot grow during the
      // check.
      const bool in_use = module.use_count() > 1;
      // A library without DllCanUnloadNow has no way to agree and stays loaded.
      if (!in_use && module->can_unload_now != nullptr && module->can_unload_now() == S_OK) {
        ::dlclose(module->handle);
        it = modules_.erase(it);
        ++unloaded;
      } else {
        ++it;
      }
    }
    return unloaded;
  }

  bool IsLoaded(const std::string& path) {
    std::lock_guard lock(mutex_);
    return modules_.count(path) != 0;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<LoadedModule>> modules_;
};

ModuleCache& Modules() {
  // Never destroyed: libraries are not unloaded while the process exits.
  static ModuleCache* cache = std::make_unique<ModuleCache>().release();
  return *cache;
}

// The module reference lasts only for this call. Afterwards the objects handed out do not raise
// the cache's count, so the library's own DllCanUnloadNow answer has to account for them.
HRESULT InprocClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** out) {
  std::shared_ptr<LoadedModule> module;
  if (HRESULT hr = Modules().Load(path, &module); Failed(hr)) return hr;
  if (module->get_class_object == nullptr) return CO_E_ERRORINDLL;
  return module->get_class_object(clsid, iid, out);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ClassRegistration reg;
  if (HRESULT hr = LookupClass(clsid, &reg); Failed(hr)) return hr;
  // In-process wins when the context allows both and both are registered. Its failure is returned
  // as it is, with no second try at the local server. A context of CLSCTX_LOCAL_SERVER alone with
  // just a library registered ends in REGDB_E_CLASSNOTREG.
  if ((context & CLSCTX_INPROC_SERVER) && !reg.inproc_path.empty())
    return InprocClassObject(reg.inproc_path, clsid, iid, out);
  if ((context & CLSCTX_LOCAL_SERVER) && !reg.local_server.empty())
    return remote::LocalServerClassObject(reg.local_server, clsid, iid, out);
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ComPtr<IClassFactory> factory;
  if (HRESULT hr = CoGetClassObject(clsid, context, IID_IClassFactory, factory.OutVoid()); Failed(hr)) return hr;
  // The factory reference is released on return, whether or not creation succeeds.
  return factory->CreateInstance(outer, iid, out);
}

HRESULT CreateObject(std::string_view progid, REFIID iid, void** out, DWORD context) {
  CLSID clsid;
  if (HRESULT hr = ClsidFromProgId(progid, &clsid); Failed(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, context, iid, out);
}

int CoFreeUnusedLibraries() { return Modules().FreeUnused(); }

bool IsLibraryLoaded(const std::string& path) { return Modules().IsLoaded(path); }

HRESULT LoadTypeLibForClass(REFCLSID clsid, TypeLibHandle* out) {
  ClassRegistration reg;
  if (HRESULT hr = LookupClass(clsid, &reg); Failed(hr)) return hr;
  if (!reg.typelib) return TYPE_E_LIBNOTREGISTERED;
  auto path = LookupTypeLibPath(*reg.typelib, reg.typelib_version);
  if (!path) return TYPE_E_LIBNOTREGISTERED;
  std::shared_ptr<LoadedModule> module;
  if (Failed(Modules().Load(*path, &module)) || module->get_type_library == nullptr) return TYPE_E_CANTLOADLIBRARY;
  const TypeLibDesc* desc = module->get_type_library();
  // Checks that the library at the registered path really describes the registered type library,
  // in case the file there holds a different one.
  if (desc == nullptr || desc->libid != *reg.typelib) return TYPE_E_CANTLOADLIBRARY;
  // The descriptor is the library's own data, so the handle takes the module reference along with
  // it. That keeps the count above 1, and FreeUnused passes the module by. The handle is changed
  // only once every check has passed.
  out->desc_ = desc;
  out->module_ = std::move(module);
  return S_OK;
}

}  // namespace velcom
