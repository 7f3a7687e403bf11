#include "platform/sys/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/unique_fd.h"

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

}  // namespace

std::string TempDirectory() {
  std::string directory = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) directory = tmpdir;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

std::optional<std::string> MakeTempFileName(std::string_view prefix, std::string_view directory) {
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
    if (fd) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velsys
