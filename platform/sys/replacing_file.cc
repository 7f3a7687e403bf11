#include "platform/sys/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>

#include "platform/sys/posix_file.h"
#include "platform/sys/unique_fd.h"

namespace velsys {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// A replacement of "NAME" is ".NAME.<8 hex digits>.partial" in the same
// folder; a name is cut so that this stays within 255 bytes.
constexpr std::string_view kScratchSuffix = ".partial";
constexpr std::size_t kScratchDigits = 8;
constexpr std::size_t kLongestStemName = 200;
constexpr int kScratchTries = 64;

// The process's own streams: written as they are, whatever they lead to.
constexpr std::string_view kStreamNames[] = {"/dev/stdout", "/dev/stderr"};
constexpr std::string_view kStreamFolders[] = {"/dev/fd/", "/proc/self/fd/"};

bool IsStreamName(std::string_view path) {
  return std::find(std::begin(kStreamNames), std::end(kStreamNames), path) != std::end(kStreamNames) ||
         std::any_of(std::begin(kStreamFolders), std::end(kStreamFolders),
                     [&](std::string_view folder) { return path.starts_with(folder); });
}

bool IsFifoOrDevice(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

struct SplitPath {
  std::string directory;
  std::string name;
};

SplitPath Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string ScratchStem(std::string_view name) { return "." + std::string(name.substr(0, kLongestStemName)) + "."; }

bool IsScratchName(std::string_view entry, std::string_view stem) {
  if (entry.size() != stem.size() + kScratchDigits + kScratchSuffix.size() || !entry.starts_with(stem) ||
      !entry.ends_with(kScratchSuffix)) {
    return false;
  }
  const std::string_view digits = entry.substr(stem.size(), kScratchDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string ScratchNumber() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  char digits[kScratchDigits + 1];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(generator()));
  return digits;
}

// Read where the system shows it: setting the mask to learn it would change
// it for a moment under every other thread.
mode_t Umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A sticky folder keeps users from renaming over each other's files.
bool MayReplace(const struct stat& folder, const struct stat& old) {
  const uid_t me = ::geteuid();
  return (folder.st_mode & S_ISVTX) == 0 || me == 0 || old.st_uid == me || folder.st_uid == me;
}

// Removes replacements of the same name that processes killed while writing
// left behind. A writer holds a lock on its file until the file is renamed
// or removed, so a file no one holds is no one's.
void RemoveStaleScratch(const std::string& directory, std::string_view stem) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(directory.c_str()), &::closedir);
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder.get())) {
    if (!IsScratchName(entry->d_name, stem)) continue;
    const std::string path = directory + "/" + entry->d_name;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its writer is at work
    if (IdentityAt(path) == FileIdentity{info.st_dev, info.st_ino}) ::unlink(path.c_str());
  }
}

struct Scratch {
  UniqueFd fd;
  std::string path;
  FileIdentity identity;
};

// A new private file in the folder, mode 0600 while it is written, locked
// for as long as it is open.
std::optional<Scratch> MakeScratch(const std::string& directory, const std::string& stem, std::error_code& error) {
  for (int tries = 0; tries < kScratchTries; ++tries) {
    std::string path = directory + "/" + stem + ScratchNumber() + std::string(kScratchSuffix);
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      if (errno == EEXIST) continue;
      error = LastError();
      return std::nullopt;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) continue;  // another export's sweep holds it for stale, and removes it
      error = LastError();
      ::unlink(path.c_str());
      return std::nullopt;
    }
    const auto identity = IdentityOf(fd.get());
    // A sweep that took the file for stale before it was locked removed it.
    if (identity && IdentityAt(path) == identity) return Scratch{std::move(fd), std::move(path), *identity};
  }
  error = std::make_error_code(std::errc::file_exists);
  return std::nullopt;
}

// What the replacement takes over from the file it replaces.
struct Heritage {
  mode_t mode = 0;
  std::optional<uid_t> owner;
  std::optional<gid_t> group;
};

class ReplacingFile final : public WritableFile {
 public:
  ReplacingFile(Scratch scratch, std::string directory, std::string target, Heritage heritage)
      : file_(std::move(scratch.fd), scratch.path, scratch.identity),
        scratch_path_(std::move(scratch.path)),
        identity_(scratch.identity),
        directory_(std::move(directory)),
        target_(std::move(target)),
        heritage_(heritage) {
    file_.WriteBackAsItGoes();  // Place syncs it
  }
  ~ReplacingFile() override { Discard(); }

  std::error_code Append(std::string_view data) override {
    if (state_ != State::kWriting) return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
    return file_.Append(data);
  }

  std::error_code Close() override {
    if (state_ != State::kWriting) return error_;
    error_ = Place();
    if (error_) Discard();
    return error_;
  }

  void Discard() override {
    if (state_ != State::kWriting) return;
    state_ = State::kDiscarded;
    if (IdentityAt(scratch_path_) == identity_) ::unlink(scratch_path_.c_str());
    file_.Close();
  }

  bool StillInPlace() const override {
    switch (state_) {
      case State::kWriting: return IdentityAt(scratch_path_) == identity_;
      case State::kPlaced: return IdentityAt(target_) == identity_;
      case State::kDiscarded: break;
    }
    return false;
  }

 private:
  enum class State { kWriting, kPlaced, kDiscarded };

  // On the disk first, then under the target's name: a crash or a kill
  // leaves the old file or the whole new one there.
  std::error_code Place() {
    if (IdentityAt(scratch_path_) != identity_) return OutputMovedAwayError();
    if (const std::error_code error = file_.Sync()) return error;
    const int fd = file_.descriptor();
    if (heritage_.group && ::fchown(fd, heritage_.owner.value_or(static_cast<uid_t>(-1)), *heritage_.group) != 0) {
      (void)::fchown(fd, static_cast<uid_t>(-1),
                     *heritage_.group);  // the owner stays the writer's; the group where the user may
    }
    if (::fchmod(fd, heritage_.mode) != 0) return LastError();
    if (::rename(scratch_path_.c_str(), target_.c_str()) != 0) return LastError();
    state_ = State::kPlaced;
    SyncDirectory();
    file_.Close();  // everything is on the disk already
    return {};
  }

  void SyncDirectory() const {
    UniqueFd folder(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) (void)::fsync(folder.get());
  }

  HostWritableFile file_;
  std::string scratch_path_;
  FileIdentity identity_;
  std::string directory_;
  std::string target_;
  Heritage heritage_;
  State state_ = State::kWriting;
  std::error_code error_;
};

// A FIFO or device at the name, or behind a link the user or the system
// made. A link someone else put at the name is replaced, never followed.
bool LeadsToFifoOrDevice(const std::string& host_path, const struct stat& at_name) {
  if (IsFifoOrDevice(at_name.st_mode)) return true;
  if (!S_ISLNK(at_name.st_mode) || (at_name.st_uid != ::geteuid() && at_name.st_uid != 0)) return false;
  struct stat target {};
  return ::stat(host_path.c_str(), &target) == 0 && IsFifoOrDevice(target.st_mode);
}

// Written where it is: opened without creating or truncating anything, and
// refused if it is no longer a FIFO or device once open.
std::unique_ptr<WritableFile> OpenFifoOrDevice(const std::string& host_path, bool follow, std::error_code& error) {
  UniqueFd fd(::open(host_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) {
    error = LastError();
    return nullptr;
  }
  if (!IsFifoOrDevice(info.st_mode)) {
    error = std::make_error_code(std::errc::device_or_resource_busy);
    return nullptr;
  }
  error.clear();
  return std::make_unique<HostWritableFile>(std::move(fd), host_path, FileIdentity{info.st_dev, info.st_ino});
}

}  // namespace

std::error_code OutputMovedAwayError() {
  static const struct Category final : std::error_category {
    const char* name() const noexcept override { return "velsys.output"; }
    std::string message(int) const override { return "the file was removed or replaced while it was written"; }
  } category;
  return {1, category};
}

std::unique_ptr<WritableFile> OpenHostFileForReplacing(const std::string& host_path, std::error_code& error) {
  if (IsStreamName(host_path)) return OpenHostFileForWriting(host_path, error);
  SplitPath split = Split(host_path);
  if (split.name.empty() || split.name == "." || split.name == "..") {
    error = std::make_error_code(std::errc::is_a_directory);
    return nullptr;
  }
  struct stat folder {};
  if (::stat(split.directory.c_str(), &folder) != 0) {
    error = LastError();
    return nullptr;
  }
  if (!S_ISDIR(folder.st_mode)) {
    error = std::make_error_code(std::errc::not_a_directory);
    return nullptr;
  }
  struct stat old {};
  const bool exists = ::lstat(host_path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) {
    error = LastError();
    return nullptr;
  }
  if (exists && LeadsToFifoOrDevice(host_path, old)) return OpenFifoOrDevice(host_path, S_ISLNK(old.st_mode), error);
  if (exists && S_ISDIR(old.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
    return nullptr;
  }
  if (exists && !MayReplace(folder, old)) {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return nullptr;
  }

  const std::string stem = ScratchStem(split.name);
  RemoveStaleScratch(split.directory, stem);
  auto scratch = MakeScratch(split.directory, stem, error);
  if (!scratch) return nullptr;
  // A file keeps its mode, owner and group (where the user may give them);
  // a new file, and one that takes a link's place, follows the umask.
  Heritage heritage{static_cast<mode_t>(0666 & ~Umask())};
  if (exists && S_ISREG(old.st_mode)) {
    heritage = {static_cast<mode_t>(old.st_mode & 0777), old.st_uid, old.st_gid};
    if (old.st_uid == ::geteuid()) heritage.owner.reset();
    if (old.st_gid == ::getegid() && !heritage.owner) heritage.group.reset();
  }
  error.clear();
  return std::make_unique<ReplacingFile>(std::move(*scratch), std::move(split.directory), host_path, heritage);
}

}  // namespace velsys
