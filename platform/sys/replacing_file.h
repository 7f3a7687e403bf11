// Output files that replace what is at their name only once they are
// complete: the new version is written beside the target under a private
// name and renamed over it when closed, so a reader, a failure or a kill
// finds either the old file or the whole new one at the name.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "platform/sys/file.h"

namespace velsys {

// Opens the replacement of host_path (see Env::OpenForReplacing). Fails
// without creating anything when host_path is a directory, when its folder
// is missing or refuses new files, or when the file at the name belongs to
// another user in a sticky folder.
std::unique_ptr<WritableFile> OpenHostFileForReplacing(const std::string& host_path, std::error_code& error);

}  // namespace velsys
