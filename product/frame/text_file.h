// Class TextFile: writes a query's records as a delimited text file.
#pragma once

#include "platform/bridge/halyard_link.h"
#include "product/frame/automation_object.h"
#include "product/frame/type_library.h"

namespace velmora::frame {

// Passes itself to its base as a template argument, so the shared automation code can work with
// the concrete class and its kDispatch.
class TextFile final : public AutomationObject<TextFile, _TextFile> {
 public:
  static const velcom::DispatchTable kDispatch;

  // The order and number of parameters must match kGetTextFileParams, which describes this same
  // call to automation clients.
  HRESULT GetTextFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* delimiter, BSTR* kvQueryType,
                      BSTR* kvQuerySubtotalType, BSTR* fieldList, BSTR* sumFieldList, BSTR* kvTransactionSubset,
                      BSTR* kvPostingStatus, BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter, BSTR* kvNameTypeFilter,
                      BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort, BSTR* kvDOWStart, BSTR* kvAccountFilter,
                      BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom, BSTR* kvModDateTo) override;

 private:
  // Kept between calls; the reference it holds is released with the object.
  velcom::ComPtr<halyard::IHalyardLink> bridge_;
};

}  // namespace velmora::frame
