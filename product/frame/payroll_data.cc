#include "product/frame/payroll_data.h"

namespace velmora::frame {

using velcom::CallMember;

namespace {
constexpr velcom::MemberCall kCalls[] = {
    &CallMember<&_PayrollData::GetPayrollData>,
    &CallMember<&_PayrollData::getAppVerNumber>,
    &CallMember<&_PayrollData::getVersionString>,
    &CallMember<&_PayrollData::GetKVData>,
};
}  // namespace

const velcom::DispatchTable PayrollData::kDispatch{&kPayrollDataInterface, kCalls};

HRESULT PayrollData::GetPayrollData(IDispatch** ws, DATE* lowDate, DATE* highDate) {
  return RunMember(this, [&] { return NotBuilt(); });
}

HRESULT PayrollData::getAppVerNumber(LONG* result) {
  return RunMember(this, [&] { return NotBuilt(); });
}

HRESULT PayrollData::getVersionString(LONG* appNum, BSTR* result) {
  return RunMember(this, [&] { return NotBuilt(); });
}

HRESULT PayrollData::GetKVData(IDispatch** ws, DATE* lowDate, DATE* highDate, LONG* accountingBasis,
                               LONG* transSubset, LONG* detailLevel) {
  return RunMember(this, [&] { return NotBuilt(); });
}

}  // namespace velmora::frame
