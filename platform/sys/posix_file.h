// The host's files behind ReadableFile and WritableFile.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/sys/background_sync.h"
#include "platform/sys/background_writer.h"
#include "platform/sys/file.h"
#include "platform/sys/unique_fd.h"

namespace velsys {

// A file's identity on its file system.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a descriptor is open on, or of what a name
// names (without following a symbolic link there); empty when it cannot be
// had.
std::optional<FileIdentity> IdentityOf(int fd);
std::optional<FileIdentity> IdentityAt(const std::string& host_path);

// An open descriptor written through a buffer, known by the name it was
// opened under.
class HostWritableFile final : public WritableFile {
 public:
  HostWritableFile(UniqueFd fd, std::string host_path, FileIdentity identity);
  ~HostWritableFile() override { Close(); }

  std::error_code Append(std::string_view data) override;
  std::error_code Close() override;
  bool StillInPlace() const override;

  // Writes everything buffered and has the system put it on the disk; the
  // file stays open.
  std::error_code Sync();
  int descriptor() const { return fd_.get(); }
  // For a file that will be synced: every few megabytes written are handed to
  // the disk at once, and every few more flushed to it on a thread of the
  // file's own (BackgroundSync), so that the disk works while the writer goes
  // on and Sync has only the last of them to wait for. Called before the
  // first Append, the bytes are also written on a thread (BackgroundWriter).
  void WriteBackAsItGoes();

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // On the thread that writes: the caller's, or the BackgroundWriter's.
  std::error_code WriteAll(std::string_view data);
  // Starts the disk's work on what has been written since the last step.
  void WriteBack();
  std::error_code Flush();

  UniqueFd fd_;
  std::string host_path_;
  FileIdentity identity_;
  std::string buffer_;
  std::error_code error_;
  bool write_back_ = false;
  // Touched only by the thread that writes.
  std::uint64_t written_ = 0;       // bytes written to the descriptor
  std::uint64_t written_back_ = 0;  // of which handed to the disk
  std::uint64_t flush_asked_ = 0;   // of which the background flush was asked for
  // Declared after the descriptor: their threads end before it closes.
  BackgroundSync background_;
  std::unique_ptr<BackgroundWriter> writer_;
};

std::unique_ptr<ReadableFile> OpenHostFileForReading(const std::string& host_path, std::error_code& error);
// Creates the file, or truncates it when it exists (mode 0666 less the umask).
std::unique_ptr<WritableFile> OpenHostFileForWriting(const std::string& host_path, std::error_code& error);

}  // namespace velsys
