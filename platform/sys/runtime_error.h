// Run-time errors: the numbered errors an operation raises and its caller
// either handles or passes on (as the HRESULT 0x800A0000 + number).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace velsys {

// The run-time error numbers the system raises.
enum RuntimeErrorNumber : int {
  kErrInvalidProcedureCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrTypeMismatch = 13,
  kErrUserInterrupt = 18,
  kErrBadFileNameOrNumber = 52,
  kErrFileNotFound = 53,
  kErrDeviceIo = 57,
  kErrFileAlreadyExists = 58,
  kErrBadRecordLength = 59,
  kErrDiskFull = 61,
  kErrInputPastEndOfFile = 62,
  kErrTooManyFiles = 67,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

// The system's own description of a run-time error number ("Application-defined
// or object-defined error" for a number it does not describe).
std::string_view RuntimeErrorDescription(int number);

// The run-time error number of a failed file-system call.
int RuntimeErrorFromSystemError(std::error_code error);

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(int number);
  RuntimeError(int number, std::string description);

  int number() const { return number_; }
  const std::string& description() const { return description_; }

 private:
  int number_;
  std::string description_;
};

}  // namespace velsys
