// The library's entry points: registration, class objects, unloading, the
// type library, the version resource, and the load and unload hooks that
// stand in for a library entry point.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <mutex>
#include <string>

#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "product/frame/object_safety.h"
#include "product/frame/payroll_data.h"
#include "product/frame/text_file.h"
#include "product/frame/xml_file.h"

#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace velmora::frame {
namespace {

// File and product version 1.00.0001; the marker says the library registers
// itself when its registration entry point is called.
[[gnu::used, gnu::section(".velcom_version")]] const char kVersionResource[] =
    "FileVersion\0"
    "1.00.0001\0"
    "ProductVersion\0"
    "1.00.0001\0"
    "ProductName\0"
    "Corvelle\0"
    "OLESelfRegister\0"
    "\0";

// The project's start procedure, run once before the first object exists.
void StartProcedure() {
  SafetyFlags& flags = LibrarySafetyFlags();
  flags.scripting = true;
  flags.initialising = true;
}

std::once_flag started;

// The path this library was loaded from, as registration records it.
std::string ModulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&StartProcedure), &info) == 0 || info.dli_fname == nullptr) return "";
  char resolved[PATH_MAX];
  return ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

template <class Object>
velcom::HRESULT FactoryFor(velcom::REFIID iid, void** out) {
  auto factory =
      velcom::ComPtr<velcom::ClassFactory<Object>>::Attach(velcom::MakeObject<velcom::ClassFactory<Object>>());
  return factory->QueryInterface(iid, out);
}

// Process attach and detach. The runtime needs nothing of them today; they
// are where per-process set-up of the library belongs.
[[gnu::constructor]] void OnProcessAttach() {}
[[gnu::destructor]] void OnProcessDetach() {}

}  // namespace

}  // namespace velmora::frame

using namespace velmora::frame;

VELMORA_EXPORT velcom::HRESULT DllGetClassObject(velcom::REFCLSID clsid, velcom::REFIID iid, void** out) {
  if (out == nullptr) return velcom::E_POINTER;
  *out = nullptr;
  try {
    std::call_once(started, StartProcedure);
    if (clsid == CLSID_PayrollData) return FactoryFor<PayrollData>(iid, out);
    if (clsid == CLSID_TextFile) return FactoryFor<TextFile>(iid, out);
    if (clsid == CLSID_XMLFile) return FactoryFor<XMLFile>(iid, out);
    return velcom::CLASS_E_CLASSNOTAVAILABLE;
  } catch (...) {
    return velcom::E_OUTOFMEMORY;
  }
}

VELMORA_EXPORT velcom::HRESULT DllCanUnloadNow() {
  return LibraryObjects().CanUnload() ? velcom::S_OK : velcom::S_FALSE;
}

VELMORA_EXPORT velcom::HRESULT DllRegisterServer() {
  const std::string path = ModulePath();
  if (path.empty()) return velcom::SELFREG_E_CLASS;
  return velcom::RegisterInprocServer(kCorvelleTypeLib, path);
}

VELMORA_EXPORT velcom::HRESULT DllUnregisterServer() { return velcom::UnregisterServer(kCorvelleTypeLib); }

VELMORA_EXPORT const velcom::TypeLibDesc* DllGetTypeLibrary() { return &kCorvelleTypeLib; }
