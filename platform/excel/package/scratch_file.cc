/*
 * Stores bytes behind a descriptor whose file has no name left, so the system reclaims the space
 * when the destructor closes it. Append writes at size_ and moves it on, while ReadAt takes its
 * own offset, so neither relies on the descriptor's file position.
 */
#include "platform/excel/package/scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/excel/package/workbook_error.h"

namespace velexcel {

ScratchFile::ScratchFile(const std::filesystem::path& directory) {
  const std::string dir = directory.empty() ? "." : directory.string();
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // File systems without unnamed files: a named one, unlinked at once.
    std::string pattern = dir + "/.velexcel-XXXXXX";
    // mkostemp writes the chosen name into the pattern, which therefore must be a mutable string;
    // unlink then uses that name. The open descriptor keeps the file alive.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(pattern.c_str());
  }
  if (fd_ < 0) {
    throw WorkbookError("cannot create a scratch file in " + dir + ": " + std::strerror(errno));
  }
}

ScratchFile::ScratchFile(InMemory) : fd_(::memfd_create("velexcel-scratch", MFD_CLOEXEC)) {
  if (fd_ < 0) throw WorkbookError(std::string("cannot create a scratch file in memory: ") + std::strerror(errno));
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::Append(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A write may take fewer bytes than asked. Pointer, remainder and size_ advance together, so
    // size_ counts just the bytes written even when a later round throws.
    const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw WorkbookError(std::string("cannot write a scratch file: ") + std::strerror(errno));
    p += n;
    size -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uint64_t>(n);
  }
}

long ScratchFile::ReadAt(void* data, std::size_t size, std::uint64_t offset) const {
  for (;;) {
    // A short count is returned as it is, and 0 means the offset is at or past the end; callers
    // that need everything have to loop.
    const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

}  // namespace velexcel
