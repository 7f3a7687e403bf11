// A failing call as it travels inside an object's code: the HRESULT the
// member is to return and the description its caller is to read. Thrown
// where the failure is found; caught once, at the member's edge, where
// Report() turns it into the member's status and error info.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/com/error_info.h"
#include "platform/com/hresult.h"

namespace velcom {

class CallFailure : public std::runtime_error {
 public:
  CallFailure(HRESULT status, const std::string& description) : std::runtime_error(description), status_(status) {}
  HRESULT status() const { return status_; }

  // Leaves the description as the thread's error info, from `source`, and
  // returns the status for the member to return.
  HRESULT Report(std::string_view source) const {
    SetErrorInfo({status_, std::string(source), what()});
    return status_;
  }

 private:
  HRESULT status_;
};

}  // namespace velcom
