/*
 * Creates folders and files with narrow permissions from their first moment, and narrows those
 * that already exist. Creation failures are thrown with errno, while KeepPrivate returns quietly
 * when it cannot open or does not own the path.
 */
#include "platform/bridge/server/sources/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/sys/unique_fd.h"

namespace halyard {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

void MakePrivateDirectories(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  // Parents are made first. The recursion ends at an existing folder, at a relative path's first
  // part or at the root, which is its own parent.
  if (dir.has_parent_path() && dir.parent_path() != dir) MakePrivateDirectories(dir.parent_path());
  // EEXIST is accepted for a folder, since another process may have made it after the check above.
  if (::mkdir(dir.c_str(), 0700) != 0 && !(errno == EEXIST && fs::is_directory(dir, ec)))
    Fail("cannot create the folder", dir);
}

void CreatePrivateFile(const fs::path& path) {
  // O_EXCL makes an existing path fail, so no earlier content or mode is taken over.
  velsys::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) Fail("cannot create the file", path);
}

void KeepPrivate(const fs::path& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open. The later check and change use this
  // descriptor, so both concern the same file.
  velsys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid()) return;
  const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : S_ISREG(info.st_mode) ? 0600 : info.st_mode & 07777;
  // Bits are only removed: 0644 becomes 0600, and a file at 0400 stays as it is.
  if ((info.st_mode & 07777 & ~wanted) != 0) ::fchmod(fd.get(), info.st_mode & wanted);
}

}  // namespace halyard
