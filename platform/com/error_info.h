// The description of the last failure on this thread, which a failing member
// leaves for the dispatch layer to hand to the caller in EXCEPINFO.
#pragma once

#include <optional>
#include <string>

#include "platform/com/types.h"

namespace velcom {

struct ErrorInfo {
  HRESULT code = 0;
  std::string source;
  std::string description;
};

void SetErrorInfo(ErrorInfo info);
// Takes the pending description if it was set for `code`; clears it either way.
std::optional<ErrorInfo> TakeErrorInfo(HRESULT code);

}  // namespace velcom
