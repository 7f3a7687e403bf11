// Creating objects and reporting calls the way every command of the host does;
// the call by name itself is the runtime's (platform/com/late_call.h), which
// the Python client shares.
#pragma once

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/late_call.h"

namespace host {

using velcom::EnumValue;
using velcom::Invocation;
using velcom::InvokeByName;

// Creates the object by ProgID; a failure is printed and comes back empty.
velcom::ComPtr<velcom::IDispatch> CreateByProgId(const std::string& progid);

// Prints "velmora: WHAT failed: 0x... description" to stderr.
void PrintFailure(const std::string& what, velcom::HRESULT status, const std::string& description);

// 0, or 3 when a message box was shown, for a call that returned.
int ReturnedStatus();

}  // namespace host
