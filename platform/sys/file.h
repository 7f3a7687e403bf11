// Files opened through the environment: a file read from the start, and a file
// written from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace velsys {

struct ReadResult {
  std::size_t bytes = 0;  // 0 at the end of the file
  std::error_code error;
};

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to size bytes; fewer only at the end of the file or on an error.
  virtual ReadResult Read(char* buffer, std::size_t size) = 0;
  // The bytes left after the current position, when the file knows its size.
  virtual std::optional<std::uint64_t> Remaining() const = 0;
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Errors stick: after one, later calls return it again and write nothing.
  virtual std::error_code Append(std::string_view data) = 0;
  // Writes everything buffered and closes the file; the first error of the
  // file's life, if any. Closing twice returns the same. A file that replaces
  // another (Env::OpenForReplacing) takes the other's place only here, once
  // it is complete.
  virtual std::error_code Close() = 0;
  // Closes the file without keeping what was written, where that can be
  // undone: a replacement is removed and the file it was to replace stays as
  // it was. A device or pipe written directly is just closed.
  virtual void Discard() { Close(); }
  // Whether the name it was opened by still names this file (also after
  // Close). A file whose directory was removed, or that was deleted or
  // replaced while it was written, is not where its writer meant it to be.
  virtual bool StillInPlace() const { return true; }
};

// What closing a replacement returns when it was no longer where it was
// written (its folder removed, say), so it could not take its name.
std::error_code OutputMovedAwayError();

}  // namespace velsys
