// The bridge's call log: with $HALYARD_LOG set, each RunExport appends one
// JSON line {"file", "low", "high", "settings"} holding every option the
// settings store held for the call.
#pragma once

#include <string>

#include "platform/bridge/server/query/options.h"

namespace halyard {

void LogCall(const std::string& file, double low_date, double high_date, const SettingsMap& settings);

}  // namespace halyard
