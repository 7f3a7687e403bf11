#include "product/frame/text_file.h"

namespace velmora::frame {

namespace {
constexpr velcom::MemberCall kCalls[] = {
    &velcom::CallMember<&_TextFile::GetTextFile>,
};
}  // namespace

const velcom::DispatchTable TextFile::kDispatch{&kTextFileInterface, kCalls};

HRESULT TextFile::GetTextFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* delimiter,
                              BSTR* kvQueryType, BSTR* kvQuerySubtotalType, BSTR* fieldList,
                              BSTR* sumFieldList, BSTR* kvTransactionSubset, BSTR* kvPostingStatus,
                              BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter, BSTR* kvNameTypeFilter,
                              BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort, BSTR* kvDOWStart,
                              BSTR* kvAccountFilter, BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom,
                              BSTR* kvModDateTo) {
  return RunMember(this, [&] { return NotBuilt(); });
}

}  // namespace velmora::frame
