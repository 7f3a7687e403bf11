// Temporary files: unique names in the temporary directory, each created
// empty and owned by the user alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace velsys
