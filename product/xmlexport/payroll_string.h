// GetXMLFileAsString: the combined payroll document of one calendar year,
// returned as a string.
#pragma once

#include <string_view>

#include "platform/bridge/halyard_link.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/sys/env.h"

namespace velmora::xmlexport {

// The document for January 1 to December 31 of the year, written to a
// temporary file and read back with its CR LF line ends dropped (LF inside
// lines stays). A year that does not make a date throws run-time error 13;
// the export's own failures are thrown as GetXMLFile throws them. The
// temporary file is deleted on every path. Without a temporary name the
// engine's message is shown and the result is empty.
velcom::Bstr GetXMLFileAsString(velsys::Env& env, velcom::ComPtr<halyard::IHalyardLink>& bridge, std::string_view year);

// The text of a file with every CR LF removed, as UTF-16 from the code page;
// the file is read twice (to size the result, then to fill it) so that the
// string is the only copy held. Empty when there is no such file.
velcom::Bstr ReadJoinedLines(velsys::Env& env, const std::string& path);

}  // namespace velmora::xmlexport
