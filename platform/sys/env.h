// Env: everything the product asks of the system, behind one interface, so a
// test can replace any part of it. Env::Default() is the real system;
// Env::Current() is what product code calls, the default unless a replacement
// is installed (ScopedEnvOverride).
//
// Paths are callers' paths: "\" and "/" both separate, and "X:\" names a
// mapped drive (caller_path.h). Every file operation maps them the same way.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/file.h"
#include "platform/sys/settings_format.h"
#include "platform/sys/ui.h"

namespace velsys {

class Env {
 public:
  virtual ~Env() = default;

  static Env& Default();
  static Env& Current();

  // The per-user settings store (settings_store.h).
  virtual std::error_code SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                                      std::string_view value) = 0;
  // Empty when the key is absent or, with error set, when the store cannot be read.
  virtual std::optional<std::string> GetSetting(std::string_view application, std::string_view section,
                                                std::string_view key, std::error_code& error) = 0;
  virtual std::vector<Setting> ListSettings(std::error_code& error) = 0;
  // Removes a key; an absent key is no error.
  virtual std::error_code DeleteSetting(std::string_view application, std::string_view section,
                                        std::string_view key) = 0;
  std::optional<std::string> GetSetting(std::string_view application, std::string_view section, std::string_view key);

  // The temporary directory and a new, empty, uniquely named file in it
  // (temp_file.h); empty on failure.
  virtual std::string TempDirectory() = 0;
  virtual std::optional<std::string> MakeTempFileName(std::string_view prefix) = 0;

  // What a process holds while it runs; letting go of it releases the hold.
  class Lock {
   public:
    virtual ~Lock() = default;
  };
  struct HeldTempFile {
    std::string name;
    std::unique_ptr<Lock> hold;
  };
  // As MakeTempFileName, and held by this process until `hold` goes, so that
  // RemoveAbandonedTempFiles leaves it alone however long it is in use.
  virtual std::optional<HeldTempFile> MakeHeldTempFile(std::string_view prefix) = 0;
  // Removes from the temporary directory this user's files of `prefixes` that
  // processes killed while using them left behind (temp_file.h).
  virtual void RemoveAbandonedTempFiles(std::span<const std::string_view> prefixes) = 0;

  // A regular file (after following symbolic links): devices and pipes are
  // never taken for files that could be deleted and made anew.
  virtual bool FileExists(std::string_view path) = 0;
  virtual bool DirectoryExists(std::string_view path) = 0;
  // Deletes a file (never a directory).
  virtual std::error_code DeleteFile(std::string_view path) = 0;
  // Creates one directory whose parent exists.
  virtual std::error_code CreateDirectory(std::string_view path) = 0;
  virtual std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, std::error_code& error) = 0;
  // Creates the file or truncates an existing one.
  virtual std::unique_ptr<WritableFile> OpenForWriting(std::string_view path, std::error_code& error) = 0;
  // The new version of the file at path, written beside it under a private
  // name: Close renames it over path once it is complete, Discard (or
  // destroying it unclosed) removes it, and path stays as it was until then.
  // A replaced file keeps its mode, a new one follows the umask; a symbolic
  // link at path is replaced, never followed. A FIFO or character device at
  // path (or behind a link the user or the system made), and the process's
  // own streams (/dev/stdout), are written directly. Fails, creating
  // nothing, when path cannot be replaced.
  virtual std::unique_ptr<WritableFile> OpenForReplacing(std::string_view path, std::error_code& error) = 0;

  // The system ANSI code page (codepage.h).
  virtual const CodePage& AnsiCodePage() = 0;

  // The user interface (ui.h). PumpMessages throws RuntimeError 18 when the
  // user interrupted the operation.
  virtual MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) = 0;
  virtual void PumpMessages() = 0;

  // The user's lock on the query options: an export holds it from its first
  // option write until its bridge call returns, so that concurrent exports of
  // one user never run a query on each other's options. Empty, with error
  // set, when it cannot be had.
  virtual std::unique_ptr<Lock> LockQueryOptions(std::error_code& error) = 0;
};

// Forwards every call to another Env; a test derives from it and overrides
// only what it changes.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& target() const { return target_; }

  using Env::GetSetting;
  std::error_code SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                              std::string_view value) override {
    return target_.SaveSetting(application, section, key, value);
  }
  std::optional<std::string> GetSetting(std::string_view application, std::string_view section, std::string_view key,
                                        std::error_code& error) override {
    return target_.GetSetting(application, section, key, error);
  }
  std::vector<Setting> ListSettings(std::error_code& error) override { return target_.ListSettings(error); }
  std::error_code DeleteSetting(std::string_view application, std::string_view section, std::string_view key) override {
    return target_.DeleteSetting(application, section, key);
  }
  std::string TempDirectory() override { return target_.TempDirectory(); }
  std::optional<std::string> MakeTempFileName(std::string_view prefix) override {
    return target_.MakeTempFileName(prefix);
  }
  std::optional<HeldTempFile> MakeHeldTempFile(std::string_view prefix) override {
    return target_.MakeHeldTempFile(prefix);
  }
  void RemoveAbandonedTempFiles(std::span<const std::string_view> prefixes) override {
    target_.RemoveAbandonedTempFiles(prefixes);
  }
  bool FileExists(std::string_view path) override { return target_.FileExists(path); }
  bool DirectoryExists(std::string_view path) override { return target_.DirectoryExists(path); }
  std::error_code DeleteFile(std::string_view path) override { return target_.DeleteFile(path); }
  std::error_code CreateDirectory(std::string_view path) override { return target_.CreateDirectory(path); }
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, std::error_code& error) override {
    return target_.OpenForReading(path, error);
  }
  std::unique_ptr<WritableFile> OpenForWriting(std::string_view path, std::error_code& error) override {
    return target_.OpenForWriting(path, error);
  }
  std::unique_ptr<WritableFile> OpenForReplacing(std::string_view path, std::error_code& error) override {
    return target_.OpenForReplacing(path, error);
  }
  const CodePage& AnsiCodePage() override { return target_.AnsiCodePage(); }
  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override { return target_.ShowMessageBox(request); }
  void PumpMessages() override { target_.PumpMessages(); }
  std::unique_ptr<Lock> LockQueryOptions(std::error_code& error) override { return target_.LockQueryOptions(error); }

 private:
  Env& target_;
};

// Makes env what Env::Current() returns, for the lifetime of this object.
class ScopedEnvOverride {
 public:
  explicit ScopedEnvOverride(Env& env);
  ~ScopedEnvOverride();
  ScopedEnvOverride(const ScopedEnvOverride&) = delete;
  ScopedEnvOverride& operator=(const ScopedEnvOverride&) = delete;

 private:
  Env* previous_;
};

}  // namespace velsys
