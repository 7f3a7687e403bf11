// A failure a public member returns to its caller as a failing call: the
// status (a bridge's HRESULT, or 0x800A0000 + a run-time error number) and a
// description. Thrown inside the library, caught at the component boundary.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora::util {

class CallFailure : public std::runtime_error {
 public:
  CallFailure(std::int32_t status, const std::string& description)
      : std::runtime_error(description), status_(status) {}
  std::int32_t status() const { return status_; }

 private:
  std::int32_t status_;
};

}  // namespace velmora::util
