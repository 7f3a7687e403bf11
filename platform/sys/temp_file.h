// Temporary files: unique names in the temporary directory, each created
// empty and owned by the user alone.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/sys/unique_fd.h"

namespace velsys {

// The longest temporary file name there is room for.
inline constexpr std::size_t kMaxTempFileName = 255;

// $TMPDIR, else /tmp, without a trailing "/".
std::string TempDirectory();

// Creates "<directory>/<prefix><1 to 4 upper-case hex digits>.tmp" exclusively
// with mode 0600 and returns its name. Empty when the directory is missing or
// not writable, when every number is taken, when the prefix holds a "/" or a
// NUL, or when a name could exceed kMaxTempFileName characters.
std::optional<std::string> MakeTempFileName(std::string_view prefix, std::string_view directory);

// A temporary file with the descriptor that holds it: an exclusive advisory
// lock (flock) on it says a process is using the file, until the descriptor
// closes, however its process ends.
struct HeldTempFile {
  std::string name;
  UniqueFd hold;
};

// As MakeTempFileName, and held.
std::optional<HeldTempFile> MakeHeldTempFile(std::string_view prefix, std::string_view directory);

// A file that has not changed for this long is no longer being made.
inline constexpr std::chrono::seconds kAbandonedAfter{60};

// Removes from `directory` what processes killed while they used temporary
// files left behind: files named "<prefix><1 to 4 upper-case hex digits>.tmp"
// for one of `prefixes` that are regular files (symbolic links are never
// followed) of this user, unchanged for longer than kAbandonedAfter, and that
// no process holds. Returns how many it removed.
int RemoveAbandonedTempFiles(std::string_view directory, std::span<const std::string_view> prefixes);

}  // namespace velsys
