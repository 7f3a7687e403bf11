// The fixture source: a JSON object whose keys are values of "kvQueryType"
// (exact case) or "*" for any other, each value an array of records (arrays
// of field strings; record 1 the company record, record 2 the header), or
// {"fail": "0x80004005"} to fail with that status without writing, or
// {"crash": true} to end the server without answering, or {"records": [...],
// "crash_after": N} ("hang_after": N) to write the first N records and then
// end the server (or stop answering) part-way through the record file. In the
// same object, "tail": "cut" writes the last record with its length whole and
// its text cut short, "tail": "zero" a length of 0 before the last record.
#pragma once

#include <string>

#include "platform/sys/env.h"

namespace halyard {

// Throws BridgeError for a failing entry, a query type with no entry, or a
// fixture that cannot be read.
void ExportFromFixture(velsys::Env& env, const std::string& fixture_path, const std::string& query_type,
                       const std::string& record_file);

}  // namespace halyard
