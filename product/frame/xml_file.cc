#include "product/frame/xml_file.h"

#include "product/frame/object_safety.h"

namespace velmora::frame {

using velcom::CallMember;

namespace {
// Parallel to the members of _XMLFile; the empty slots have no call.
constexpr velcom::MemberCall kCalls[] = {
    &CallMember<&_XMLFile::GetXMLFile>,
    nullptr,
    nullptr,
    nullptr,
    &CallMember<&_XMLFile::getXMLForTaxLaws>,
    &CallMember<&_XMLFile::getXMLFromXLTable>,
    &CallMember<&_XMLFile::GetXMLFileAsString>,
};
}  // namespace

const velcom::DispatchTable XMLFile::kDispatch{&kXMLFileInterface, kCalls};

HRESULT XMLFile::GetXMLFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* kvQueryType,
                            BSTR* kvQuerySubtotalType, BSTR* fieldList, BSTR* sumFieldList,
                            BSTR* kvTransactionSubset, BSTR* kvPostingStatus,
                            BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter, BSTR* kvNameTypeFilter,
                            BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort, BSTR* kvDOWStart,
                            BSTR* kvAccountFilter, BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom,
                            BSTR* kvModDateTo) {
  return RunMember(this, [&] { return NotBuilt(); });
}

HRESULT XMLFile::getXMLForTaxLaws(BSTR* taxLawS, BSTR* result) {
  return RunMember(this, [&] { return NotBuilt(); });
}

HRESULT XMLFile::getXMLFromXLTable(BSTR* fieldName, BSTR* sztoken, BSTR* result) {
  return RunMember(this, [&] { return NotBuilt(); });
}

HRESULT XMLFile::GetXMLFileAsString(BSTR* year, BSTR* result) {
  return RunMember(this, [&] { return NotBuilt(); });
}

HRESULT XMLFile::GetInterfaceSafetyOptions(const velcom::IID* iid, velcom::DWORD* supported,
                                           velcom::DWORD* enabled) {
  if (!OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
  return GetSafetyOptions(LibrarySafetyFlags(), iid, supported, enabled);
}

HRESULT XMLFile::SetInterfaceSafetyOptions(const velcom::IID* iid, velcom::DWORD set_mask,
                                           velcom::DWORD enabled) {
  if (!OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
  return SetSafetyOptions(LibrarySafetyFlags(), iid, set_mask, enabled);
}

}  // namespace velmora::frame
