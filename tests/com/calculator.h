// A small dual-interface class for testing the runtime: served in process by
// the test component library and out of process by the test server.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/typelib.h"

namespace velcom_test {

using namespace velcom;

inline constexpr GUID LIBID_VelcomTest = MakeGuid("{6B1E0C3A-5D2F-4C61-9A7E-1F2E3D4C5B6A}");
inline constexpr CLSID CLSID_Calculator = MakeGuid("{6B1E0C3B-5D2F-4C61-9A7E-1F2E3D4C5B6A}");
inline constexpr CLSID CLSID_RemoteCalculator = MakeGuid("{6B1E0C3C-5D2F-4C61-9A7E-1F2E3D4C5B6A}");
inline constexpr IID IID_ICalculator = MakeGuid("{6B1E0C3D-5D2F-4C61-9A7E-1F2E3D4C5B6A}");

enum CalculatorDispid : DISPID {
  kAdd = 1,
  kShift,
  kShout,
  kFail,
  kSleep,
  kDie,
  kProcessId,
  kTwice,
};

struct ICalculator : IDispatch {
  virtual HRESULT Add(LONG* a, LONG* b, LONG* result) = 0;  // slot 7: a + b
  virtual HRESULT Shift(DATE* when, LONG* days) = 0;        // slot 8: when += days
  virtual HRESULT Shout(BSTR* text, LONG* result) = 0;      // slot 9: upper-cases text, returns its length
  virtual HRESULT Fail(LONG* number) = 0;                   // slot 10: run-time error `number`
  virtual HRESULT Sleep(LONG* milliseconds) = 0;            // slot 11
  virtual HRESULT Die() = 0;                                // slot 12: ends the serving process
  virtual HRESULT ProcessId(LONG* result) = 0;              // slot 13
  virtual HRESULT Twice(LONG value, LONG* result) = 0;      // slot 14: by value, for typed proxies

 protected:
  ~ICalculator() = default;
};

extern const TypeLibDesc kVelcomTestTypeLib;
extern const InterfaceDesc kCalculatorInterface;

ModuleCounter& TestModuleObjects();

class Calculator final : public ComObject<Calculator, ICalculator> {
 public:
  static ModuleCounter& Module() { return TestModuleObjects(); }

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                 UINT* arg_error) override;

  HRESULT Add(LONG* a, LONG* b, LONG* result) override;
  HRESULT Shift(DATE* when, LONG* days) override;
  HRESULT Shout(BSTR* text, LONG* result) override;
  HRESULT Fail(LONG* number) override;
  HRESULT Sleep(LONG* milliseconds) override;
  HRESULT Die() override;
  HRESULT ProcessId(LONG* result) override;
  HRESULT Twice(LONG value, LONG* result) override;
};

HRESULT CreateCalculator(REFIID iid, void** out);

}  // namespace velcom_test

template <>
struct velcom::InterfaceId<velcom_test::ICalculator> {
  static constexpr const IID& value = velcom_test::IID_ICalculator;
};
