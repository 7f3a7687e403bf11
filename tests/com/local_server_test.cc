// Local-server activation through a real child process: calls, references
// written back across the process boundary, typed proxies, and servers that
// die or stop answering.
#include <signal.h>
#include <stdlib.h>

#include <thread>

#include "platform/com/activation.h"
#include "platform/com/registration.h"
#include "platform/com/remote/client.h"
#include "platform/com/remote/dual_proxy.h"
#include "tests/com/calculator.h"
#include "tests/com/registry_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace velcom;
using velcom_test::ICalculator;

// The typed proxy of the test interface, as an interface's owner would ship it.
class CalculatorProxy final : public remote::DualProxy<ICalculator> {
 public:
  using DualProxy::DualProxy;
  // Only Fail and Die are forwarded to the server; the other overrides are there because the
  // interface's methods are pure virtual and the class must be complete.
  HRESULT Add(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT Shift(DATE*, LONG*) override { return E_NOTIMPL; }
  HRESULT Shout(BSTR*, LONG*) override { return E_NOTIMPL; }
  // The number travels as a plain value although the table declares a reference. That is enough,
  // because Fail does not change it and nothing has to come back.
  HRESULT Fail(LONG* number) override { return CallMethod(velcom_test::kFail, Variant::Int32(*number)); }
  HRESULT Sleep(LONG*) override { return E_NOTIMPL; }
  HRESULT Die() override { return CallMethod(velcom_test::kDie); }
  HRESULT ProcessId(LONG*) override { return E_NOTIMPL; }
  HRESULT Twice(LONG, LONG*) override { return E_NOTIMPL; }
};

// Each test starts with a store into which the real server executable has registered itself.
class LocalServer : public PrivateRegistry {
 protected:
  void SetUp() override {
    // The base class must go first: it sets VELCOM_REGISTRY, which the server process started next
    // inherits, so that it registers in the test's private store.
    PrivateRegistry::SetUp();
    auto r = testing_support::RunProcess({testing_support::BuildPath("tests/velcom_test_server"), "--regserver"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
  // The timeout variable is cleared here for every test, so a short limit set by one does not
  // reach the next, even when that test stops early.
  void TearDown() override {
    ::unsetenv("VELCOM_CALL_TIMEOUT");
    PrivateRegistry::TearDown();
  }

  ComPtr<IDispatch> Create() {
    ComPtr<IDispatch> object;
    EXPECT_EQ(CreateObject("VelcomTest.RemoteCalculator", IID_IDispatch, object.OutVoid()), S_OK);
    return object;
  }
  // Takes arguments in call order and reverses them, as DISPPARAMS holds the last one first. A
  // caller that passes an exception record has to clear it.
  static HRESULT Call(IDispatch* object, DISPID id, std::vector<VARIANT> args, VARIANT* result = nullptr,
                      EXCEPINFO* exception = nullptr) {
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return object->Invoke(id, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &params, result, exception, nullptr);
  }
  // Signal 0 delivers nothing and only asks whether the process exists. One that has ended but was
  // not reaped still counts as existing, so false means that it was reaped too.
  static bool ProcessAlive(int pid) { return ::kill(pid, 0) == 0; }
};

TEST_F(LocalServer, CallsTravelToTheChildAndReferencesComeBack) {
  auto calc = Create();
  const int pid = remote::ServerProcessId(calc.get());
  ASSERT_GT(pid, 0);
  EXPECT_NE(pid, ::getpid());

  Variant result;
  ASSERT_EQ(Call(calc.get(), velcom_test::kProcessId, {}, result.get()), S_OK);
  // The member returns getpid() of the process it runs in, so a match proves that the call ran in
  // the child.
  EXPECT_EQ(result.get()->lVal, pid);

  std::u16string add = u"ADD";
  OLECHAR* names[] = {add.data()};
  DISPID id = 0;
  ASSERT_EQ(calc->GetIDsOfNames(GUID_NULL, names, 1, kLocaleUsEnglish, &id), S_OK);
  EXPECT_EQ(id, velcom_test::kAdd);

  BSTR text = SysAllocString(u"caf\u00E9 au lait");
  Variant length;
  ASSERT_EQ(Call(calc.get(), velcom_test::kShout, {*Variant::ByRef(VT_BSTR, &text).get()}, length.get()), S_OK);
  // Shout raises only a to z, so the accented letter comes back unchanged. It is one UTF-16 unit,
  // which makes the length 4 + 1 + 2 + 1 + 4 = 12.
  EXPECT_EQ(View(text), u"CAF\u00E9 AU LAIT");
  EXPECT_EQ(length.get()->lVal, 12);
  SysFreeString(text);

  DATE when = 39877;
  LONG days = 2;
  ASSERT_EQ(Call(calc.get(), velcom_test::kShift,
                 {*Variant::ByRef(VT_DATE, &when).get(), *Variant::ByRef(VT_I4, &days).get()}),
            S_OK);
  // The child cannot reach this variable, so 39877 + 2 was carried back and stored on this side.
  EXPECT_EQ(when, 39879);

  LONG number = 5;
  EXCEPINFO exception{};
  EXPECT_EQ(Call(calc.get(), velcom_test::kFail, {*Variant::ByRef(VT_I4, &number).get()}, nullptr, &exception),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, RuntimeErrorHr(5));
  EXPECT_EQ(ToUtf8(exception.bstrDescription), "Failed on purpose with 5");
  ClearExcepInfo(&exception);

  Variant a = Variant::Int32(1);
  // A wrong argument count gives the same status as it does in process.
  EXPECT_EQ(Call(calc.get(), velcom_test::kAdd, {*a.get()}), DISP_E_BADPARAMCOUNT);
}

TEST_F(LocalServer, TheServerEndsWithTheLastReference) {
  auto calc = Create();
  const int pid = remote::ServerProcessId(calc.get());
  // Copying the pointer adds a reference to the same proxy and starts no second server, so the
  // process must survive the first Reset.
  ComPtr<IDispatch> second = calc;
  calc.Reset();
  EXPECT_TRUE(ProcessAlive(pid));
  second.Reset();
  EXPECT_FALSE(ProcessAlive(pid));  // ended and reaped before Release returned
}

TEST_F(LocalServer, TypedProxiesCarryVtableCalls) {
  // Registered before the object is created, so that asking for ICalculator can yield the typed
  // proxy.
  remote::RegisterProxyFactory(velcom_test::IID_ICalculator, &remote::DualProxy<ICalculator>::Create<CalculatorProxy>);
  ComPtr<ICalculator> calc;
  ASSERT_EQ(CreateInstance(velcom_test::CLSID_RemoteCalculator, CLSCTX_LOCAL_SERVER, &calc), S_OK);
  LONG number = 13;
  // A vtable call returns the member's own status, here 0x800A000D, where Invoke would return
  // DISP_E_EXCEPTION and put that status in the exception record.
  EXPECT_EQ(calc->Fail(&number), RuntimeErrorHr(13));
  // The proxy and the generic one answer for the same object.
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(calc.As(&a), S_OK);
  ComPtr<IDispatch> d;
  ASSERT_EQ(calc.As(&d), S_OK);
  ASSERT_EQ(d.As(&b), S_OK);
  // COM identity rule: asking any interface of one object for IUnknown must give the same pointer.
  EXPECT_EQ(a.get(), b.get());
}

TEST_F(LocalServer, AServerThatDiesMidCallFailsTheCall) {
  auto calc = Create();
  const int pid = remote::ServerProcessId(calc.get());
  // The server exits inside the member, so the caller sees the connection close instead of a
  // reply.
  EXPECT_EQ(Call(calc.get(), velcom_test::kDie, {}), RPC_E_DISCONNECTED);
  EXPECT_FALSE(ProcessAlive(pid));
  Variant result;
  // Later calls keep failing the same way; the proxy does not start a new server behind the
  // caller's back.
  EXPECT_EQ(Call(calc.get(), velcom_test::kProcessId, {}, result.get()), RPC_E_DISCONNECTED);
}

TEST_F(LocalServer, AServerThatStopsAnsweringTimesOut) {
  ::setenv("VELCOM_CALL_TIMEOUT", "0.3", 1);
  auto calc = Create();
  const int pid = remote::ServerProcessId(calc.get());
  // A sleep of 60 seconds against a limit of 0.3, so the reply cannot arrive in time.
  LONG ms = 60000;
  EXPECT_EQ(Call(calc.get(), velcom_test::kSleep, {*Variant::ByRef(VT_I4, &ms).get()}), RPC_E_TIMEOUT);
  EXPECT_FALSE(ProcessAlive(pid));  // the silent server is ended, not left behind
  // The server was ended by the first timeout, so this call fails as disconnected and does not
  // wait again.
  EXPECT_EQ(Call(calc.get(), velcom_test::kSleep, {*Variant::ByRef(VT_I4, &ms).get()}), RPC_E_DISCONNECTED);
}

TEST_F(LocalServer, ObjectsCannotCrossProcesses) {
  auto calc = Create();
  auto other = Create();
  Variant object = Variant::Dispatch(other.get());
  // The argument is a pointer that has meaning only in this process, so the call is refused as a
  // type mismatch.
  EXPECT_EQ(Call(calc.get(), velcom_test::kShout, {*object.get()}), DISP_E_TYPEMISMATCH);
}

TEST_F(LocalServer, ProxiesRefuseOtherThreads) {
  auto calc = Create();
  HRESULT hr = S_OK;
  // Joined before hr is read. The proxy keeps the same creator-thread rule as the object it stands
  // for.
  std::thread([&] { hr = Call(calc.get(), velcom_test::kProcessId, {}); }).join();
  EXPECT_EQ(hr, RPC_E_WRONG_THREAD);
}

TEST_F(LocalServer, AMissingExecutableFailsCreation) {
  TypeLibDesc lib = velcom_test::kVelcomTestTypeLib;
  // Takes the second class, RemoteCalculator, the one that SetUp registered. Registering it again
  // points it at a path that does not exist, and this is noticed only when an object is created.
  lib.coclasses = lib.coclasses.subspan(1, 1);
  ASSERT_EQ(RegisterLocalServer(lib, (dir_ / "no-such-server")), S_OK);
  ComPtr<IDispatch> object;
  EXPECT_EQ(CreateObject("VelcomTest.RemoteCalculator", IID_IDispatch, object.OutVoid()), CO_E_SERVER_EXEC_FAILURE);
}

}  // namespace
