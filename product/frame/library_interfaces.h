// The library's dual interfaces, in vtable order after the seven
// IUnknown/IDispatch slots. Every argument is passed by reference; a result
// comes back through the final pointer.
#pragma once

#include "platform/com/interfaces.h"

namespace velmora::frame {

using velcom::BSTR;
using velcom::DATE;
using velcom::HRESULT;
using velcom::IDispatch;
using velcom::LONG;

struct _PayrollData : IDispatch {
  virtual HRESULT GetPayrollData(IDispatch** ws, DATE* lowDate, DATE* highDate) = 0;  // slot 7
  virtual HRESULT getAppVerNumber(LONG* result) = 0;                                  // slot 8
  virtual HRESULT getVersionString(LONG* appNum, BSTR* result) = 0;                   // slot 9
  virtual HRESULT GetKVData(IDispatch** ws, DATE* lowDate, DATE* highDate, LONG* accountingBasis, LONG* transSubset,
                            LONG* detailLevel) = 0;  // slot 10

 protected:
  ~_PayrollData() = default;
};

struct _TextFile : IDispatch {
  virtual HRESULT GetTextFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* delimiter, BSTR* kvQueryType,
                              BSTR* kvQuerySubtotalType, BSTR* fieldList, BSTR* sumFieldList, BSTR* kvTransactionSubset,
                              BSTR* kvPostingStatus, BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter,
                              BSTR* kvNameTypeFilter, BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort,
                              BSTR* kvDOWStart, BSTR* kvAccountFilter, BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom,
                              BSTR* kvModDateTo) = 0;  // slot 7

 protected:
  ~_TextFile() = default;
};

struct _XMLFile : IDispatch {
  virtual HRESULT GetXMLFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* kvQueryType,
                             BSTR* kvQuerySubtotalType, BSTR* fieldList, BSTR* sumFieldList, BSTR* kvTransactionSubset,
                             BSTR* kvPostingStatus, BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter,
                             BSTR* kvNameTypeFilter, BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort, BSTR* kvDOWStart,
                             BSTR* kvAccountFilter, BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom,
                             BSTR* kvModDateTo) = 0;  // slot 7
  // Slots 8 to 10 are held empty so that the later members keep their slots;
  // calling them is not supported.
  virtual HRESULT EmptySlot8() = 0;
  virtual HRESULT EmptySlot9() = 0;
  virtual HRESULT EmptySlot10() = 0;
  virtual HRESULT getXMLForTaxLaws(BSTR* taxLawS, BSTR* result) = 0;                    // slot 11
  virtual HRESULT getXMLFromXLTable(BSTR* fieldName, BSTR* sztoken, BSTR* result) = 0;  // slot 12
  virtual HRESULT GetXMLFileAsString(BSTR* year, BSTR* result) = 0;                     // slot 13

 protected:
  ~_XMLFile() = default;
};

}  // namespace velmora::frame
