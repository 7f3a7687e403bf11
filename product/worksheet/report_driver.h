// The two worksheet reports: prepare the application for a long update, have
// the bridge run the query into a record file, load it into the worksheet,
// and put the application back as it was, whatever happened.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/bridge/halyard_link.h"
#include "platform/com/com_ptr.h"
#include "platform/sys/env.h"
#include "product/acquire/query_step.h"

namespace velmora::worksheet {

// What a PayrollData instance keeps between calls.
struct ReportState {
  velcom::ComPtr<halyard::IHalyardLink> bridge;  // the newest bridge object
  velcom::ComPtr<velcom::IDispatch> excel;       // the application of the last worksheet
};

// GetPayrollData (no query: the bridge runs what the settings store holds)
// and GetKVData (the query's settings written first). Returns normally after
// a load, and after the message that no temporary name could be had; throws
// velcom::CallFailure or velsys::RuntimeError for a failure the caller must
// see, after the application was restored. The record file is gone on every
// path.
void RunWorksheetReport(velsys::Env& env, ReportState& state, velcom::IDispatch* worksheet, double low_date,
                        double high_date, const std::optional<acquire::WorksheetQuery>& query);

// The application's major version (getAppVerNumber): 0 before the first report.
std::int32_t AppVersionNumber(const ReportState& state);

}  // namespace velmora::worksheet
