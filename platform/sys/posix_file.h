// The host's files behind ReadableFile and WritableFile.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/file.h"

namespace velsys {

std::unique_ptr<ReadableFile> OpenHostFileForReading(const std::string& host_path,
                                                     std::error_code& error);
// Creates the file, or truncates it when it exists (mode 0666 less the umask).
std::unique_ptr<WritableFile> OpenHostFileForWriting(const std::string& host_path,
                                                     std::error_code& error);

}  // namespace velsys
