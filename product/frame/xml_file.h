// Class XMLFile: writes a query's XML document to a file or a string, and
// declares itself safe for scripting hosts.
#pragma once

#include "platform/bridge/halyard_link.h"
#include "product/frame/automation_object.h"
#include "product/frame/type_library.h"

namespace velmora::frame {

// Names IObjectSafety as an extra interface beside the automation one; the type library lists it
// for this class too, so the two places must change together.
class XMLFile final : public AutomationObject<XMLFile, _XMLFile, velcom::IObjectSafety> {
 public:
  static const velcom::DispatchTable kDispatch;

  // Parameters follow kGetXMLFileParams one for one, nineteen in all.
  HRESULT GetXMLFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* kvQueryType, BSTR* kvQuerySubtotalType,
                     BSTR* fieldList, BSTR* sumFieldList, BSTR* kvTransactionSubset, BSTR* kvPostingStatus,
                     BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter, BSTR* kvNameTypeFilter,
                     BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort, BSTR* kvDOWStart, BSTR* kvAccountFilter,
                     BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom, BSTR* kvModDateTo) override;
  // Slots 8 to 10 of the vtable have to exist so that the members after them keep their positions.
  // A direct vtable call gets E_NOTIMPL; the dispatch table has null entries for them and the type
  // library gives them no name.
  HRESULT EmptySlot8() override { return velcom::E_NOTIMPL; }
  HRESULT EmptySlot9() override { return velcom::E_NOTIMPL; }
  HRESULT EmptySlot10() override { return velcom::E_NOTIMPL; }
  HRESULT getXMLForTaxLaws(BSTR* taxLawS, BSTR* result) override;
  HRESULT getXMLFromXLTable(BSTR* fieldName, BSTR* sztoken, BSTR* result) override;
  HRESULT GetXMLFileAsString(BSTR* year, BSTR* result) override;

  // IObjectSafety
  HRESULT GetInterfaceSafetyOptions(const velcom::IID* iid, velcom::DWORD* supported, velcom::DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(const velcom::IID* iid, velcom::DWORD set_mask, velcom::DWORD enabled) override;

 private:
  // One bridge reference for the life of the object, handed to both document exports and released
  // when the object goes.
  velcom::ComPtr<halyard::IHalyardLink> bridge_;
};

}  // namespace velmora::frame
