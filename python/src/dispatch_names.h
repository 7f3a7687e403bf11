// The DISPIDs of names that Python objects answer to. One table for the
// process: a name has the same DISPID on every object, whatever its letter
// case. The spreadsheet object model's members keep the DISPIDs its callers
// know, since callers invoke some of them by number without asking (Value,
// Count, Delete); any other name gets a number of its own on first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace velcom_python {

velcom::DISPID DispidOfName(std::string_view name);
// The name as first spelled, for a DISPID handed out here.
std::optional<std::string> NameOfDispid(velcom::DISPID id);

}  // namespace velcom_python
