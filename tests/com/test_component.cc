// The test component library: serves the calculator in process, with the
// entry points and version resource of a self-registering library.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "platform/com/registration.h"
#include "tests/com/calculator.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[gnu::used, gnu::section(".velcom_version")]] const char kVersionResource[] =
    "FileVersion\0"
    "0.00.0001\0"
    "OLESelfRegister\0"
    "\0";

using velcom_test::Calculator;

std::string ModulePath() {
  Dl_info info{};
  ::dladdr(reinterpret_cast<void*>(&ModulePath), &info);
  char resolved[PATH_MAX];
  return info.dli_fname && ::realpath(info.dli_fname, resolved) ? resolved : "";
}

}  // namespace

TEST_EXPORT velcom::HRESULT DllGetClassObject(velcom::REFCLSID clsid, velcom::REFIID iid, void** out) {
  *out = nullptr;
  if (clsid != velcom_test::CLSID_Calculator) return velcom::CLASS_E_CLASSNOTAVAILABLE;
  auto factory = velcom::MakeObject<velcom::ClassFactory<Calculator>>();
  const velcom::HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

TEST_EXPORT velcom::HRESULT DllCanUnloadNow() {
  return velcom_test::TestModuleObjects().CanUnload() ? velcom::S_OK : velcom::S_FALSE;
}

// Registers the in-process class only; the test server registers its own.
TEST_EXPORT velcom::HRESULT DllRegisterServer() {
  velcom::TypeLibDesc lib = velcom_test::kVelcomTestTypeLib;
  lib.coclasses = lib.coclasses.first(1);
  return velcom::RegisterInprocServer(lib, ModulePath());
}

TEST_EXPORT velcom::HRESULT DllUnregisterServer() {
  velcom::TypeLibDesc lib = velcom_test::kVelcomTestTypeLib;
  lib.coclasses = lib.coclasses.first(1);
  return velcom::UnregisterServer(lib);
}

TEST_EXPORT const velcom::TypeLibDesc* DllGetTypeLibrary() { return &velcom_test::kVelcomTestTypeLib; }

// How many calculators the library holds, for tests of unloading.
TEST_EXPORT long TestLiveObjects() { return velcom_test::TestModuleObjects().objects(); }
