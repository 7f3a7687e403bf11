// A failure of RunExport: the status the caller gets and a description that
// says what to change.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/com/hresult.h"

namespace halyard {

class BridgeError : public std::runtime_error {
 public:
  BridgeError(velcom::HRESULT code, const std::string& description)
      : std::runtime_error(description), code_(code) {}
  velcom::HRESULT code() const { return code_; }

 private:
  velcom::HRESULT code_;
};

}  // namespace halyard
