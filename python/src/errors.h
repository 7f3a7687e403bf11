// velcom.Error: a failing call as Python sees it.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace velcom_python {

// Raises velcom.Error with the status as an unsigned 32-bit number, the
// description (the runtime's own when the call gave none), the source and,
// for a run-time error, its number.
[[noreturn]] void RaiseError(velcom::HRESULT status, std::string description, std::string source);

}  // namespace velcom_python
