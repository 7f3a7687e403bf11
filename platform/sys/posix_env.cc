// The real system behind Env::Default().
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/caller_path.h"
#include "platform/sys/env.h"
#include "platform/sys/posix_file.h"
#include "platform/sys/replacing_file.h"
#include "platform/sys/settings_store.h"
#include "platform/sys/temp_file.h"
#include "platform/sys/unique_fd.h"

namespace velsys {
namespace {

// Reads errno, so it must run straight after the failed call, before another library call can
// overwrite the value.
std::error_code LastError() { return {errno, std::generic_category()}; }

// A path on a drive that is not mapped names nothing.
const std::error_code kUnmappedPath = std::make_error_code(std::errc::no_such_file_or_directory);

// Ties a lock to the lifetime of its descriptor: destroying the object closes the descriptor, and
// the kernel then drops the flock taken through it.
struct FileLock final : Env::Lock {
  explicit FileLock(UniqueFd descriptor) : fd(std::move(descriptor)) {}
  UniqueFd fd;
};

// Creates the missing directories of a path, private to the user.
void MakePrivateDirectories(const std::string& path) {
  // The search starts at 1 to skip the root slash. "/home/u/cfg" makes "/home", "/home/u" and,
  // once find returns npos and substr takes the whole text, "/home/u/cfg". Results of mkdir are
  // ignored because existing directories fail too; a real failure surfaces when the caller opens a
  // file inside.
  for (std::string::size_type at = path.find('/', 1);; at = path.find('/', at + 1)) {
    ::mkdir(path.substr(0, at).c_str(), 0700);
    if (at == std::string::npos) break;
  }
}

// Follows symbolic links and returns only the type bits of the mode. An unmapped drive, a missing
// file, a dangling link and a failed stat all come back empty, so FileExists and DirectoryExists
// both answer false for them.
std::optional<mode_t> FileType(std::string_view path) {
  const auto host = MapCallerPath(path);
  struct stat info {};
  if (!host || ::stat(host->c_str(), &info) != 0) return std::nullopt;
  return info.st_mode & S_IFMT;
}

class PosixEnv final : public Env {
 public:
  using Env::GetSetting;

  // The store's place is looked up on each call, so that a change of
  // $VELMORA_SETTINGS takes effect at once.
  std::error_code SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                              std::string_view value) override {
    return SettingsStore(DefaultSettingsPath()).Save(application, section, key, value);
  }
  std::optional<std::string> GetSetting(std::string_view application, std::string_view section, std::string_view key,
                                        std::error_code& error) override {
    return SettingsStore(DefaultSettingsPath()).Get(application, section, key, error);
  }
  std::vector<Setting> ListSettings(std::error_code& error) override {
    return SettingsStore(DefaultSettingsPath()).List(error);
  }
  std::error_code DeleteSetting(std::string_view application, std::string_view section, std::string_view key) override {
    return SettingsStore(DefaultSettingsPath()).Delete(application, section, key);
  }

  std::string TempDirectory() override { return velsys::TempDirectory(); }
  std::optional<std::string> MakeTempFileName(std::string_view prefix) override {
    return velsys::MakeTempFileName(prefix, velsys::TempDirectory());
  }
  std::optional<HeldTempFile> MakeHeldTempFile(std::string_view prefix) override {
    auto made = velsys::MakeHeldTempFile(prefix, velsys::TempDirectory());
    if (!made) return std::nullopt;
    // The descriptor moves into a FileLock, so the caller holds the file through the plain Lock
    // interface and must keep `hold` alive for as long as it uses the name.
    return HeldTempFile{std::move(made->name), std::make_unique<FileLock>(std::move(made->hold))};
  }
  void RemoveAbandonedTempFiles(std::span<const std::string_view> prefixes) override {
    velsys::RemoveAbandonedTempFiles(velsys::TempDirectory(), prefixes);
  }

  bool FileExists(std::string_view path) override {
    const auto type = FileType(path);
    return type && *type == S_IFREG;
  }
  bool DirectoryExists(std::string_view path) override {
    const auto type = FileType(path);
    return type && *type == S_IFDIR;
  }
  std::error_code DeleteFile(std::string_view path) override {
    const auto host = MapCallerPath(path);
    if (!host) return kUnmappedPath;
    // unlink removes a symbolic link itself, not its target, although FileExists looks through the
    // link.
    return ::unlink(host->c_str()) == 0 ? std::error_code() : LastError();
  }
  std::error_code CreateDirectory(std::string_view path) override {
    const auto host = MapCallerPath(path);
    if (!host) return kUnmappedPath;
    // The umask narrows 0777. An existing directory is reported as an error (EEXIST), and so is a
    // missing parent.
    return ::mkdir(host->c_str(), 0777) == 0 ? std::error_code() : LastError();
  }
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, std::error_code& error) override {
    const auto host = MapCallerPath(path);
    if (!host) {
      // No system call has been made at this point, so errno would be unrelated; the fixed code is
      // reported instead.
      error = kUnmappedPath;
      return nullptr;
    }
    return OpenHostFileForReading(*host, error);
  }
  std::unique_ptr<WritableFile> OpenForWriting(std::string_view path, std::error_code& error) override {
    const auto host = MapCallerPath(path);
    if (!host) {
      error = kUnmappedPath;
      return nullptr;
    }
    return OpenHostFileForWriting(*host, error);
  }
  std::unique_ptr<WritableFile> OpenForReplacing(std::string_view path, std::error_code& error) override {
    const auto host = MapCallerPath(path);
    if (!host) {
      error = kUnmappedPath;
      return nullptr;
    }
    return OpenHostFileForReplacing(*host, error);
  }

  const CodePage& AnsiCodePage() override { return CodePage::FromEnvironment(); }

  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override { return velsys::ShowMessageBox(request); }
  void PumpMessages() override { velsys::PumpMessages(); }

  // A lock file beside the settings store; the lock goes with its descriptor.
  std::unique_ptr<Lock> LockQueryOptions(std::error_code& error) override {
    const std::string store = DefaultSettingsPath();
    const std::string::size_type slash = store.rfind('/');
    // A store at "/a/b/settings" needs "/a/b" made. A name without a slash, or directly under the
    // root, has no directory to create.
    if (slash != std::string::npos && slash > 0) MakePrivateDirectories(store.substr(0, slash));
    // The file is opened without O_EXCL because exports share it, and it stays on disk after
    // release: deleting it could leave two processes holding locks on different files of the same
    // name. O_CLOEXEC keeps programs started by exec from inheriting the descriptor and prolonging
    // the lock.
    auto lock = std::make_unique<FileLock>(
        UniqueFd(::open((store + ".exports.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)));
    if (!lock->fd) {
      error = LastError();
      return nullptr;
    }
    // Waits without a time limit until the current holder lets go, and starts again when a signal
    // interrupts the wait. The lock belongs to this particular open, so a thread that asks again
    // while still holding the first lock would wait for itself.
    while (::flock(lock->fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        error = LastError();
        return nullptr;
      }
    }
    error.clear();
    return lock;
  }
};

}  // namespace

// The single instance is built on first use, which C++ makes safe between threads, and later calls
// return the same object.
Env& Env::Default() {
  static PosixEnv env;
  return env;
}

}  // namespace velsys
