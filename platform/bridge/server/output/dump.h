// halyard dump: a record file as JSON, an array of records of fields, read
// by the layout of contract/record_format.h.
#pragma once

#include <ostream>
#include <string>

namespace halyard {

// Returns the process exit status: 0, or 4 when the file cannot be read.
int DumpRecordFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace halyard
