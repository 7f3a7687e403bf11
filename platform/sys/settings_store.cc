/*
 * Keeps the settings in one text file that is read afresh for each call, with no copy held in
 * memory between calls. Reads go through Load without a lock, because writers rename a finished
 * file over the old one and so a reader opens one whole version. Save and Delete both go through
 * Update, which locks, loads, applies a change and replaces the file. Holding the lock over all
 * these steps keeps one writer from overwriting another's change with an older version.
 */
#include "platform/sys/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/unique_fd.h"

namespace velsys {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Both "/" and "." are of a form that gives
// itself, which ends the recursion in MakeDirectories.
std::string ParentDirectory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates the directory and its missing parents, each with mode 0700.
std::error_code MakeDirectories(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
  }
  const std::string parent = ParentDirectory(directory);
  if (parent != directory) {
    if (auto error = MakeDirectories(parent)) return error;
  }
  // Another process may create the directory after the stat above, so finding it there now counts
  // as success.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return LastError();
  return {};
}

// A missing file reads as empty text without an error, so a store that was never written acts as
// one with no settings. After a failed read, text may hold a part of the file.
std::error_code ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? std::error_code() : LastError();
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (got == 0) return {};
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// One write may take only part of the data, so the loop goes on with the rest.
std::error_code WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// The new version of the store, written beside it; removed unless it was
// renamed into place.
class ReplacementFile {
 public:
  // mkostemp replaces the six X characters in name_ itself, so name_ is afterwards the real path.
  // Being in the target's folder lets rename work within one file system.
  explicit ReplacementFile(const std::string& target) : name_(target + ".XXXXXX") {
    fd_.Reset(::mkostemp(name_.data(), O_CLOEXEC));  // mode 0600
    if (!fd_) error_ = LastError();
  }
  ~ReplacementFile() {
    if (!renamed_ && fd_) ::unlink(name_.c_str());
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  std::error_code Replace(std::string_view text, const std::string& target) {
    if (!fd_) return error_;
    if (auto error = WriteAll(fd_.get(), text)) return error;
    // Closing can still report a write error, so it comes before the rename, while the old store
    // is untouched.
    if (fd_.Close() != 0) return LastError();
    if (::rename(name_.c_str(), target.c_str()) != 0) return LastError();
    renamed_ = true;
    return {};
  }

 private:
  std::string name_;
  UniqueFd fd_;
  std::error_code error_;
  bool renamed_ = false;
};

// The writers' lock, held from reading the old version to renaming the new.
// It lives in a file of its own, since the store's file is replaced while
// the lock is held.
class WriterLock {
 public:
  explicit WriterLock(const std::string& store_path)
      : fd_(::open((store_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!fd_) {
      error_ = LastError();
      return;
    }
    // Waits as long as another writer holds the lock, starting again after a signal. The lock
    // belongs to this one open of the file, so a second WriterLock on the same store waits even
    // within the same process.
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = LastError();
        return;
      }
    }
  }
  // Closing the descriptor releases the lock.

  std::error_code error() const { return error_; }

 private:
  UniqueFd fd_;
  std::error_code error_;
};

}  // namespace

// A variable that is set but empty counts as unset. The first one names the file itself; the
// second names only the base folder.
std::string DefaultSettingsPath() {
  if (const char* path = std::getenv("VELMORA_SETTINGS"); path && *path) return path;
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    base = config;
  } else {
    base = HomeDirectory() + "/.config";
  }
  return base + "/velmora/settings.ini";
}

// Sets error on success as well, clearing an old one. After a failure the document is empty and
// must not be saved.
SettingsDocument SettingsStore::Load(std::error_code& error) const {
  std::string text;
  error = ReadWholeFile(path_, text);
  return error ? SettingsDocument() : SettingsDocument::Parse(text);
}

// The folder comes first because the lock file lives in it. The change runs under the lock, so it
// must not call Save or Delete on the same store, which would wait forever.
template <class Change>
std::error_code SettingsStore::Update(Change change) const {
  if (auto error = MakeDirectories(ParentDirectory(path_))) return error;
  WriterLock lock(path_);
  if (lock.error()) return lock.error();
  std::error_code error;
  SettingsDocument document = Load(error);
  if (error) return error;
  // A change that returns false leaves the store's file as it is.
  if (!change(document)) return {};
  ReplacementFile replacement(path_);
  return replacement.Replace(document.Serialize(), path_);
}

std::error_code SettingsStore::Save(std::string_view application, std::string_view section, std::string_view key,
                                    std::string_view value) const {
  // Parse skips empty names, so a setting saved under one would be lost on the next read. An empty
  // value is allowed.
  if (application.empty() || section.empty() || key.empty()) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  return Update([&](SettingsDocument& document) {
    document.Set(application, section, key, value);
    return true;
  });
}

// Deleting a setting that isn't there succeeds without rewriting the store.
std::error_code SettingsStore::Delete(std::string_view application, std::string_view section,
                                      std::string_view key) const {
  if (application.empty() || section.empty() || key.empty()) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  return Update([&](SettingsDocument& document) { return document.Remove(application, section, key); });
}

// An empty result means either a failed read or no such key; only error tells them apart.
std::optional<std::string> SettingsStore::Get(std::string_view application, std::string_view section,
                                              std::string_view key, std::error_code& error) const {
  const SettingsDocument document = Load(error);
  if (error) return std::nullopt;
  return document.Get(application, section, key);
}

std::vector<Setting> SettingsStore::List(std::error_code& error) const {
  const SettingsDocument document = Load(error);
  return error ? std::vector<Setting>() : document.All();
}

}  // namespace velsys
