/*
 * Two fixed tables drive this code: one gives the standard text for a run-time error number, the
 * other turns an errno value into such a number. Both are searched from the top, and a miss ends
 * in a general answer instead of a failure. A RuntimeError built from a number alone takes its
 * text from the first table.
 */
#include "platform/sys/runtime_error.h"

#include <cerrno>

namespace velsys {
namespace {

struct Described {
  int number;
  std::string_view description;
};

constexpr Described kDescriptions[] = {
    {kErrInvalidProcedureCall, "Invalid procedure call or argument"},
    {kErrOverflow, "Overflow"},
    {kErrOutOfMemory, "Out of memory"},
    {kErrTypeMismatch, "Type mismatch"},
    {kErrUserInterrupt, "User interrupt occurred"},
    {kErrBadFileNameOrNumber, "Bad file name or number"},
    {kErrFileNotFound, "File not found"},
    {kErrDeviceIo, "Device I/O error"},
    {kErrFileAlreadyExists, "File already exists"},
    {kErrBadRecordLength, "Bad record length"},
    {kErrDiskFull, "Disk full"},
    {kErrInputPastEndOfFile, "Input past end of file"},
    {kErrTooManyFiles, "Too many files"},
    {kErrPermissionDenied, "Permission denied"},
    {kErrPathFileAccess, "Path/File access error"},
    {kErrPathNotFound, "Path not found"},
};

struct FromErrno {
  int error;
  int number;
};

// Several causes may share one number: EACCES, EPERM and EROFS all give 70. The first match wins,
// so a second row for the same errno would have no effect.
constexpr FromErrno kFromErrno[] = {
    {ENOENT, kErrFileNotFound},
    {ENOTDIR, kErrPathNotFound},
    {EACCES, kErrPermissionDenied},
    {EPERM, kErrPermissionDenied},
    {EROFS, kErrPermissionDenied},
    {EEXIST, kErrFileAlreadyExists},
    {ENOSPC, kErrDiskFull},
    {EDQUOT, kErrDiskFull},
    {EIO, kErrDeviceIo},
    {EBADF, kErrBadFileNameOrNumber},
    {EMFILE, kErrTooManyFiles},
    {ENFILE, kErrTooManyFiles},
    {ENOMEM, kErrOutOfMemory},
    {ENAMETOOLONG, kErrBadFileNameOrNumber},
};

}  // namespace

std::string_view RuntimeErrorDescription(int number) {
  for (const auto& entry : kDescriptions) {
    if (entry.number == number) return entry.description;
  }
  return "Application-defined or object-defined error";
}

// Only these two categories carry errno values. Value 1 of another category must not be read as
// EPERM and become 70; it gives 75. A success code would give 75 too, so call this for failures.
int RuntimeErrorFromSystemError(std::error_code error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    for (const auto& entry : kFromErrno) {
      if (entry.error == error.value()) return entry.number;
    }
  }
  return kErrPathFileAccess;
}

RuntimeError::RuntimeError(int number) : RuntimeError(number, std::string(RuntimeErrorDescription(number))) {}

// The base class is initialised first and copies the text, so moving it into description_
// afterwards is harmless.
RuntimeError::RuntimeError(int number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

}  // namespace velsys
