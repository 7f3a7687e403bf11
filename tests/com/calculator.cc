/*
 * Implements a small COM class that can be called in two ways. Direct callers use the vtable,
 * while Invoke passes the object and the constant tables to DispatchInvoke, which finds the member
 * and converts its arguments. The tables and the interface declaration must therefore agree on
 * identifiers, slots and parameter types. Name lookup and Invoke work only on the creating thread,
 * a check that the direct methods do not make. Live objects are counted in one module counter,
 * which decides when a library may unload.
 */
#include "tests/com/calculator.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/com/error_info.h"

namespace velcom_test {
namespace {

constexpr VARTYPE kLongRef = VT_I4 | VT_BYREF;
constexpr ParamDesc kAddParams[] = {{"a", kLongRef, "Long"}, {"b", kLongRef, "Long"}};
constexpr ParamDesc kShiftParams[] = {{"when", VT_DATE | VT_BYREF, "Date"}, {"days", kLongRef, "Long"}};
constexpr ParamDesc kShoutParams[] = {{"text", VT_BSTR | VT_BYREF, "String"}};
constexpr ParamDesc kNumberParams[] = {{"number", kLongRef, "Long"}};
constexpr ParamDesc kSleepParams[] = {{"milliseconds", kLongRef, "Long"}};
constexpr ParamDesc kTwiceParams[] = {{"value", VT_I4, "Long"}};

// Slots start at 7 because IUnknown takes 0 to 2 and IDispatch 3 to 6; they follow the order of
// declaration in ICalculator. Rows without a return type belong to methods that have no result
// parameter.
constexpr MemberDesc kMembers[] = {
    {"Add", kAdd, 7, kAddParams, VT_I4, "Long"},
    {"Shift", kShift, 8, kShiftParams},
    {"Shout", kShout, 9, kShoutParams, VT_I4, "Long"},
    {"Fail", kFail, 10, kNumberParams},
    {"Sleep", kSleep, 11, kSleepParams},
    {"Die", kDie, 12, {}},
    {"ProcessId", kProcessId, 13, {}, VT_I4, "Long"},
    {"Twice", kTwice, 14, kTwiceParams, VT_I4, "Long"},
};

// These entries carry no identifiers, so they must stay in the order of kMembers.
constexpr MemberCall kCalls[] = {
    &CallMember<&ICalculator::Add>,       &CallMember<&ICalculator::Shift>, &CallMember<&ICalculator::Shout>,
    &CallMember<&ICalculator::Fail>,      &CallMember<&ICalculator::Sleep>, &CallMember<&ICalculator::Die>,
    &CallMember<&ICalculator::ProcessId>, &CallMember<&ICalculator::Twice>,
};

// The order matters: registration code slices this list by position, taking the first entry for
// the in-process class and the second for the local server.
constexpr CoClassDesc kClasses[] = {
    {"Calculator", "VelcomTest.Calculator", CLSID_Calculator, &kCalculatorInterface},
    {"RemoteCalculator", "VelcomTest.RemoteCalculator", CLSID_RemoteCalculator, &kCalculatorInterface},
};
const InterfaceDesc* const kInterfaces[] = {&kCalculatorInterface};

const DispatchTable kDispatch{&kCalculatorInterface, kCalls};

}  // namespace

// The tables above need only its address, so it can be defined after them.
const InterfaceDesc kCalculatorInterface{"ICalculator", IID_ICalculator, kMembers};
const TypeLibDesc kVelcomTestTypeLib{
    "VelcomTest", "Runtime test classes", LIBID_VelcomTest, 1, 0, kLocaleUsEnglish, {}, kInterfaces, {}, kClasses};

// Built on first use, so it exists whenever the first object needs it.
ModuleCounter& TestModuleObjects() {
  static ModuleCounter counter;
  return counter;
}

// Zero agrees with GetTypeInfo, which returns E_NOTIMPL.
HRESULT Calculator::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT Calculator::GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) {
  if (!OnCreatorThread()) return RPC_E_WRONG_THREAD;
  return DispatchGetIDsOfNames(kCalculatorInterface, names, count, ids);
}

HRESULT Calculator::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* arg_error) {
  if (!OnCreatorThread()) return RPC_E_WRONG_THREAD;
  return DispatchInvoke(static_cast<ICalculator*>(this), kDispatch, member, flags, params, result, exception,
                        arg_error);
}

HRESULT Calculator::Add(LONG* a, LONG* b, LONG* result) {
  *result = *a + *b;
  return S_OK;
}

HRESULT Calculator::Shift(DATE* when, LONG* days) {
  *when += *days;
  return S_OK;
}

// Only a to z are raised, so an accented letter stays as it is. The text is copied before the
// caller's string is freed and replaced, and the length counts UTF-16 units.
HRESULT Calculator::Shout(BSTR* text, LONG* result) {
  std::u16string upper(View(*text));
  for (auto& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  SysFreeString(*text);
  *text = AllocFromUtf16(upper);
  *result = static_cast<LONG>(upper.size());
  return S_OK;
}

HRESULT Calculator::Fail(LONG* number) {
  const HRESULT hr = RuntimeErrorHr(*number);
  // The record is stored before the same status is returned, so that dispatch can pass on the
  // description.
  SetErrorInfo({hr, "VelcomTest", "Failed on purpose with " + std::to_string(*number)});
  return hr;
}

HRESULT Calculator::Sleep(LONG* milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(*milliseconds));
  return S_OK;
}

// _Exit skips destructors and exit handlers, so no reply is sent.
HRESULT Calculator::Die() { std::_Exit(9); }

HRESULT Calculator::ProcessId(LONG* result) {
  *result = static_cast<LONG>(::getpid());
  return S_OK;
}

HRESULT Calculator::Twice(LONG value, LONG* result) {
  *result = value * 2;
  return S_OK;
}

HRESULT CreateCalculator(REFIID iid, void** out) {
  auto object = MakeObject<Calculator>();
  const HRESULT hr = object->QueryInterface(iid, out);
  // Drops the creation reference. On success the caller's reference remains; if the interface is
  // not supported, this destroys the object.
  object->Release();
  return hr;
}

}  // namespace velcom_test
