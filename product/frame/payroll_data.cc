/*
 * Connects the PayrollData members to the worksheet code. Each body runs inside RunMember, which
 * supplies the thread check, the reference and the translation of exceptions. Both report members
 * go through the same driver and share state_, which getAppVerNumber also passes on.
 */
#include "product/frame/payroll_data.h"

#include "platform/sys/env.h"
#include "product/worksheet/version_helpers.h"

namespace velmora::frame {

using velcom::CallMember;

namespace {
// Entries stand in the order of the interface's member rows in type_library.cc; a member added
// there needs its call at the same position here.
constexpr velcom::MemberCall kCalls[] = {
    &CallMember<&_PayrollData::GetPayrollData>,
    &CallMember<&_PayrollData::getAppVerNumber>,
    &CallMember<&_PayrollData::getVersionString>,
    &CallMember<&_PayrollData::GetKVData>,
};
}  // namespace

const velcom::DispatchTable PayrollData::kDispatch{&kPayrollDataInterface, kCalls};

HRESULT PayrollData::GetPayrollData(IDispatch** ws, DATE* lowDate, DATE* highDate) {
  return RunMember(this, [&] {
    // No query is passed, which is the only difference from GetKVData's call.
    worksheet::RunWorksheetReport(velsys::Env::Current(), state_, *ws, *lowDate, *highDate, std::nullopt);
    return velcom::S_OK;
  });
}

HRESULT PayrollData::getAppVerNumber(LONG* result) {
  return RunMember(this, [&] {
    *result = worksheet::AppVersionNumber(state_);
    return velcom::S_OK;
  });
}

HRESULT PayrollData::getVersionString(LONG* appNum, BSTR* result) {
  return RunMember(this, [&] {
    *result = velcom::AllocFromUtf8(worksheet::VersionString(*appNum));
    return velcom::S_OK;
  });
}

HRESULT PayrollData::GetKVData(IDispatch** ws, DATE* lowDate, DATE* highDate, LONG* accountingBasis, LONG* transSubset,
                               LONG* detailLevel) {
  return RunMember(this, [&] {
    // The three caller values are packed by position: basis, subset, then detail level.
    worksheet::RunWorksheetReport(velsys::Env::Current(), state_, *ws, *lowDate, *highDate,
                                  acquire::WorksheetQuery{*accountingBasis, *transSubset, *detailLevel});
    return velcom::S_OK;
  });
}

}  // namespace velmora::frame
