// The bridge call every export makes: a new bridge object, kept in the
// instance that asked for it (replacing an earlier one), asked to run the
// query the settings store describes into the record file.
#pragma once

#include <string>
#include <string_view>

#include "platform/bridge/halyard_link.h"
#include "platform/com/com_ptr.h"

namespace velmora::acquire {

// Creates the bridge object into `slot` and calls RunExport(file_name, low,
// high). Returns the bridge's status: S_OK when the record file is complete,
// else the failure (a creation failure, the bridge's own HRESULT, or the
// runtime's when the bridge died or stopped answering), its description left
// in the thread's error info.
velcom::HRESULT RunBridgeExport(velcom::ComPtr<halyard::IHalyardLink>& slot, std::string_view file_name,
                                double low_date, double high_date);

// Takes the description a failed bridge call left: the bridge's own, or the
// status's text where it left none.
std::string TakeBridgeFailureDescription(velcom::HRESULT hr);

}  // namespace velmora::acquire
