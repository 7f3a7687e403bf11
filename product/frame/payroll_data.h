// Class PayrollData: fills a report workbook's worksheet and company cells.
#pragma once

#include "platform/bridge/halyard_link.h"
#include "product/frame/automation_object.h"
#include "product/frame/type_library.h"
#include "product/worksheet/report_driver.h"

namespace velmora::frame {

class PayrollData final : public AutomationObject<PayrollData, _PayrollData> {
 public:
  static const velcom::DispatchTable kDispatch;

  HRESULT GetPayrollData(IDispatch** ws, DATE* lowDate, DATE* highDate) override;
  HRESULT getAppVerNumber(LONG* result) override;
  HRESULT getVersionString(LONG* appNum, BSTR* result) override;
  HRESULT GetKVData(IDispatch** ws, DATE* lowDate, DATE* highDate, LONG* accountingBasis, LONG* transSubset,
                    LONG* detailLevel) override;

 private:
  // The newest bridge object and the application of the last worksheet.
  worksheet::ReportState state_;
};

}  // namespace velmora::frame
