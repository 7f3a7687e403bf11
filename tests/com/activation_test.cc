// The registration store and in-process activation through a real library.
#include "platform/com/activation.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/com/registration.h"
#include "platform/com/registry.h"
#include "tests/com/calculator.h"
#include "tests/com/registry_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace velcom;

const std::string kComponent = testing_support::BuildPath("tests/libvelcom_test_component.so");

// The library handle opened here is closed again before returning, so the registration calls leave
// no lasting reference of the test's own. One function type serves both entry points, since each
// takes no argument and returns an HRESULT; a name the library does not export gives E_FAIL.
HRESULT CallEntry(const char* name) {
  void* handle = ::dlopen(kComponent.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << ::dlerror();
  auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, name));
  const HRESULT hr = fn ? fn() : E_FAIL;
  ::dlclose(handle);
  return hr;
}

using RegistryStore = PrivateRegistry;

// Eight processes each make twenty separate updates to one store. Every update is a read, a change
// and a write, so two that overlapped without exclusion would drop a key and the count at the end
// would fall short.
TEST_F(RegistryStore, ConcurrentWritersLoseNoKey) {
  constexpr int kWriters = 8, kKeysEach = 20;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "Test\\w" + std::to_string(w) + "\\k" + std::to_string(k);
        // Children leave through _exit, so that they neither run the parent's exit handlers nor
        // carry on into the rest of the test and its teardown. A failed update becomes status 1,
        // which the parent checks below.
        if (Failed(Registry::Update([&](RegistryTree& t) { t[key][""] = "v"; }))) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryTree tree;
  ASSERT_EQ(Registry::Read(&tree), S_OK);
  // Writer and key number are both part of the name, as in Test\w3\k7, so all 8 * 20 = 160 keys
  // differ. Parent keys such as Test\w3 hold no value and do not count as entries.
  EXPECT_EQ(tree.size(), static_cast<std::size_t>(kWriters * kKeysEach));
  struct stat st {};
  ASSERT_EQ(::stat(Registry::Location().c_str(), &st), 0);
  // The mask drops the file type bits; the owner may read and write, and nobody else has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryStore, AMalformedStoreIsAnErrorNotAnEmptyOne) {
  { std::ofstream(Registry::Location()) << "{ not json"; }
  RegistryTree tree;
  EXPECT_EQ(Registry::Read(&tree), REGDB_E_READREGDB);
  // Update has to refuse as well: if it took the unreadable store for an empty one, it would write
  // back a store holding only x.
  EXPECT_EQ(Registry::Update([](RegistryTree& t) { t["x"][""] = "y"; }), REGDB_E_READREGDB);
}

TEST_F(RegistryStore, KeysCompareWithoutLetterCase) {
  ASSERT_EQ(Registry::Update([](RegistryTree& t) { t["Velcom.Thing\\CLSID"][""] = "{X}"; }), S_OK);
  EXPECT_EQ(Registry::Value("velcom.thing\\clsid"), "{X}");
  // Only the subkey was ever stored, so this also shows that deleting a key takes along what lies
  // below it.
  ASSERT_EQ(Registry::Update([](RegistryTree& t) { DeleteKeyTree(t, "VELCOM.THING"); }), S_OK);
  EXPECT_FALSE(Registry::Value("Velcom.Thing\\CLSID"));
}

using InprocActivation = PrivateRegistry;

TEST_F(InprocActivation, RegisterCreateByProgIdUnregister) {
  ASSERT_EQ(CallEntry(kDllRegisterServer), S_OK);
  ComPtr<IDispatch> object;
  // The ProgID is registered as VelcomTest.Calculator; the lower-case spelling must find it too.
  ASSERT_EQ(CreateObject("velcomtest.calculator", IID_IDispatch, object.OutVoid()), S_OK);
  ComPtr<velcom_test::ICalculator> typed;
  ASSERT_EQ(object.As(&typed), S_OK);
  LONG a = 2, b = 3, sum = 0;
  EXPECT_EQ(typed->Add(&a, &b, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  typed.Reset();
  object.Reset();

  ASSERT_EQ(CallEntry(kDllUnregisterServer), S_OK);
  // Both routes must be closed after unregistering, the one by ProgID and the one straight by
  // CLSID.
  EXPECT_EQ(CreateObject("VelcomTest.Calculator", IID_IDispatch, object.OutVoid()), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(velcom_test::CLSID_Calculator, nullptr, CLSCTX_ALL, IID_IDispatch, object.OutVoid()),
            REGDB_E_CLASSNOTREG);
  RegistryTree tree;
  ASSERT_EQ(Registry::Read(&tree), S_OK);
  // The message is evaluated only when the check fails, so begin() is not dereferenced on an empty
  // tree.
  EXPECT_TRUE(tree.empty()) << tree.begin()->first;
}

TEST_F(InprocActivation, LibraryStaysLoadedWhileItHasObjects) {
  ASSERT_EQ(CallEntry(kDllRegisterServer), S_OK);
  ComPtr<IDispatch> first, second;
  ASSERT_EQ(CreateObject("VelcomTest.Calculator", IID_IDispatch, first.OutVoid()), S_OK);
  ASSERT_EQ(CreateObject("VelcomTest.Calculator", IID_IDispatch, second.OutVoid()), S_OK);
  // RTLD_NOLOAD yields a handle only if activation has already loaded the library. The handle
  // stays open, which keeps the function pointer valid even after the runtime has let go.
  auto live =
      reinterpret_cast<long (*)()>(::dlsym(::dlopen(kComponent.c_str(), RTLD_NOW | RTLD_NOLOAD), "TestLiveObjects"));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live(), 2);
  first->AddRef();
  // Release returns the references left. One means that first is the sole holder, so the Reset
  // below destroys the object.
  EXPECT_EQ(first->Release(), 1u);

  first.Reset();
  EXPECT_EQ(live(), 1);
  EXPECT_EQ(CoFreeUnusedLibraries(), 0);  // DllCanUnloadNow still says no
  EXPECT_TRUE(IsLibraryLoaded(kComponent));

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(velcom_test::CLSID_Calculator, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.OutVoid()),
            S_OK);
  // The lock has to outlive the factory that took it: with the factory and the last object gone,
  // live() is 0 and the library must still stay.
  ASSERT_EQ(factory->LockServer(1), S_OK);
  factory.Reset();
  second.Reset();
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(CoFreeUnusedLibraries(), 0);  // a lock keeps it too
  // The lock is counted for the module, so a newly fetched factory can undo what the earlier one
  // did.
  ASSERT_EQ(CoGetClassObject(velcom_test::CLSID_Calculator, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.OutVoid()),
            S_OK);
  factory->LockServer(0);
  factory.Reset();
  // Our own dlopen above holds a reference of its own; the runtime lets go of its.
  EXPECT_EQ(CoFreeUnusedLibraries(), 1);
  // The test's handle still keeps the library mapped, so this answer is about the runtime's own
  // hold on it.
  EXPECT_FALSE(IsLibraryLoaded(kComponent));
}

TEST_F(InprocActivation, ClassesAndLibrariesThatAreNotThere) {
  ComPtr<IDispatch> object;
  EXPECT_EQ(CreateObject("No.Such.Class", IID_IDispatch, object.OutVoid()), REGDB_E_CLASSNOTREG);
  // Text in braces is read as a class identifier, so a malformed one gets a status different from
  // that of an unknown ProgID.
  EXPECT_EQ(CreateObject("{not-a-guid}", IID_IDispatch, object.OutVoid()), CO_E_CLASSSTRING);
  TypeLibDesc lib = velcom_test::kVelcomTestTypeLib;
  lib.coclasses = lib.coclasses.first(1);
  // Registering does not check that the file exists; the missing library shows only when an object
  // is created.
  ASSERT_EQ(RegisterInprocServer(lib, (dir_ / "missing.so")), S_OK);
  EXPECT_EQ(CreateObject("VelcomTest.Calculator", IID_IDispatch, object.OutVoid()), CO_E_DLLNOTFOUND);
}

}  // namespace
