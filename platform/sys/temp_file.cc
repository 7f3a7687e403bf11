#include "platform/sys/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace velsys {
namespace {

constexpr unsigned kNumbers = 0xFFFF;  // 1 to FFFF
constexpr std::size_t kLongestNumber = 4;
constexpr std::string_view kExtension = ".tmp";

// Where this process tries next; seeded from the clock and the process id so
// that processes starting together rarely try the same numbers.
unsigned NextCandidate() {
  static std::atomic<unsigned> next{[] {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<unsigned>(now ^ (static_cast<long long>(::getpid()) << 7));
  }()};
  return next.fetch_add(1, std::memory_order_relaxed) % kNumbers + 1;
}

// A name this module makes for `prefix`: the prefix, 1 to 4 upper-case hex
// digits, the extension.
bool IsTempFileName(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() + kExtension.size() || !name.starts_with(prefix) || !name.ends_with(kExtension))
    return false;
  const std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
  if (number.size() > kLongestNumber) return false;
  for (const char c : number) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes `name` in `dir` if it is an abandoned temporary file (see the
// header). The name is checked again after the lock, so that a file put in
// its place meanwhile is never the one removed.
bool RemoveIfAbandoned(int dir, const char* name, std::time_t now) {
  struct stat seen {};
  if (::fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid() ||
      now - seen.st_mtime <= kAbandonedAfter.count())
    return false;
  UniqueFd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !SameFile(seen, opened)) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // held, or no locks here: not ours to judge
  struct stat now_at_name {};
  if (::fstatat(dir, name, &now_at_name, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, now_at_name)) return false;
  return ::unlinkat(dir, name, 0) == 0;
}

std::optional<std::pair<std::string, UniqueFd>> CreateUnique(std::string_view prefix, std::string_view directory) {
  if (directory.empty() || prefix.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
      directory.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string stem(directory);
  if (stem.back() != '/') stem.push_back('/');
  stem.append(prefix);
  if (stem.size() + kLongestNumber + kExtension.size() > kMaxTempFileName) return std::nullopt;

  for (unsigned tries = 0; tries < kNumbers; ++tries) {
    char number[8];
    std::snprintf(number, sizeof number, "%X", NextCandidate());
    std::string name = stem + number + std::string(kExtension);
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd) return std::pair(std::move(name), std::move(fd));
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string TempDirectory() {
  std::string directory = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) directory = tmpdir;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

std::optional<std::string> MakeTempFileName(std::string_view prefix, std::string_view directory) {
  auto made = CreateUnique(prefix, directory);
  if (!made) return std::nullopt;
  return std::move(made->first);
}

std::optional<HeldTempFile> MakeHeldTempFile(std::string_view prefix, std::string_view directory) {
  auto made = CreateUnique(prefix, directory);
  if (!made) return std::nullopt;
  // Nobody else holds a file this new; where the file system has no locks
  // the file is still made, and a sweep cannot tell it is abandoned.
  ::flock(made->second.get(), LOCK_EX | LOCK_NB);
  return HeldTempFile{std::move(made->first), std::move(made->second)};
}

int RemoveAbandonedTempFiles(std::string_view directory, std::span<const std::string_view> prefixes) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(std::string(directory).c_str()), ::closedir);
  if (!dir) return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    bool ours = false;
    for (const std::string_view prefix : prefixes) ours = ours || IsTempFileName(name, prefix);
    if (ours && RemoveIfAbandoned(::dirfd(dir.get()), entry->d_name, now)) ++removed;
  }
  return removed;
}

}  // namespace velsys
