// Answers one RunExport from a company file: the company record (with the
// number of data records), the header of captions, then one record per row
// of the query the options describe.
#pragma once

#include <string>

#include "platform/bridge/server/query_options.h"
#include "platform/sys/env.h"

namespace halyard {

// Throws BridgeError on a failure; the record file is then left empty.
void ExportFromCompanyFile(velsys::Env& env, const std::string& company_path, const QueryOptions& options,
                           const std::string& record_file);

}  // namespace halyard
