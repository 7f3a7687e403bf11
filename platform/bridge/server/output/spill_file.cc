#include "platform/bridge/server/output/spill_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace halyard {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

std::error_code LastError() { return {errno, std::generic_category()}; }

// An unnamed file in `directory`. Where the file system cannot make one
// (O_TMPFILE refused), a private named file that is removed at once, so that
// it too is gone with the process whatever happens.
velsys::UniqueFd OpenUnnamed(const std::string& directory) {
  const std::string dir = directory.empty() ? "." : directory;
  velsys::UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd) return fd;
  std::string name = dir + "/.halyard-spill-XXXXXX";
  fd.Reset(::mkostemp(name.data(), O_CLOEXEC));  // created exclusively, mode 0600
  if (fd && ::unlink(name.c_str()) != 0) {
    const int error = errno;
    fd.Reset();
    errno = error;
  }
  return fd;
}

}  // namespace

std::error_code WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

SpillFile::SpillFile(const std::string& directory) : fd_(OpenUnnamed(directory)) {
  if (!fd_) error_ = LastError();
  buffer_.reserve(kBufferSize);
}

std::error_code SpillFile::Append(std::string_view data) {
  if (error_) return error_;
  // A block as large as the buffer goes to the file as it is, not through it.
  if (data.size() >= kBufferSize) {
    if (!Flush()) error_ = WriteAll(fd_.get(), data);
    return error_;
  }
  buffer_ += data;
  if (buffer_.size() >= kBufferSize) Flush();
  return error_;
}

std::error_code SpillFile::Flush() {
  if (!error_ && !buffer_.empty()) error_ = WriteAll(fd_.get(), buffer_);
  buffer_.clear();
  return error_;
}

std::error_code SpillFile::Close() { return Flush(); }

std::error_code SpillFile::CopyTo(int out) {
  if (Flush()) return error_;
  off_t from = 0;
  while (true) {
    const ssize_t n = ::copy_file_range(fd_.get(), &from, out, nullptr, 1 << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL) return LastError();
    break;  // the kernel cannot copy between these files: copy by hand
  }
  std::string chunk(kBufferSize, '\0');
  while (true) {
    const ssize_t n = ::pread(fd_.get(), chunk.data(), chunk.size(), from);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return {};
    if (auto e = WriteAll(out, std::string_view(chunk.data(), static_cast<std::size_t>(n)))) return e;
    from += n;
  }
}

}  // namespace halyard
