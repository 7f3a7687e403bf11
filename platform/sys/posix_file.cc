/*
 * Reads and writes host files through POSIX descriptors, keeping errors as error_code values. The
 * reader passes each request straight to the descriptor, while the writer gathers small appends in
 * a buffer or hands them to a BackgroundWriter, and both routes end in WriteAll. The writer's
 * first error sticks: later appends return it and write nothing. Flush has to finish before the
 * background flushing is stopped and the descriptor synced or closed, an order that Sync and Close
 * both follow.
 */
#include "platform/sys/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/sys/unique_fd.h"

namespace velsys {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(UniqueFd fd, std::optional<std::uint64_t> size) : fd_(std::move(fd)), size_(size) {}

  // Repeats short reads until the buffer is full or the input ends, so fewer bytes than asked
  // without an error means end of file. On an error, the bytes read before it are still returned
  // and counted in position_.
  ReadResult Read(char* buffer, std::size_t size) override {
    ReadResult result;
    while (result.bytes < size) {
      const ssize_t got = ::read(fd_.get(), buffer + result.bytes, size - result.bytes);
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = LastError();
        break;
      }
      if (got == 0) break;
      result.bytes += static_cast<std::size_t>(got);
    }
    position_ += result.bytes;
    return result;
  }

  std::optional<std::uint64_t> Remaining() const override {
    if (!size_) return std::nullopt;
    // The size was taken at opening and the file may have grown since: with size 100 and position
    // 120 this gives 0 instead of wrapping around.
    return position_ < *size_ ? *size_ - position_ : 0;
  }

 private:
  UniqueFd fd_;
  std::optional<std::uint64_t> size_;
  std::uint64_t position_ = 0;
};

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> IdentityAt(const std::string& host_path) {
  struct stat info {};
  if (::lstat(host_path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

HostWritableFile::HostWritableFile(UniqueFd fd, std::string host_path, FileIdentity identity)
    : fd_(std::move(fd)), host_path_(std::move(host_path)), identity_(identity) {
  buffer_.reserve(kBufferSize);
}

std::error_code HostWritableFile::Append(std::string_view data) {
  if (error_ || !fd_) return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
  if (writer_) {
    error_ = writer_->Append(data);
    return error_;
  }
  // With 60 KiB buffered, 10 KiB more writes out the 60 and buffers the 10, while 70 KiB more is
  // written directly after them. Old bytes go first, so file order is kept.
  if (buffer_.size() + data.size() > kBufferSize) {
    if ((error_ = WriteAll(buffer_))) return error_;
    buffer_.clear();
    if (data.size() >= kBufferSize) {
      error_ = WriteAll(data);
      return error_;
    }
  }
  buffer_.append(data);
  return {};
}

void HostWritableFile::WriteBackAsItGoes() {
  // Set before the writer exists, because WriteAll reads it on the writer's thread. It also stays
  // set on the early return below, so the caller's own writes still start write-back.
  write_back_ = true;
  if (!buffer_.empty() || written_ > 0) return;  // the thread writes from the start or not at all
  writer_ = std::make_unique<BackgroundWriter>([this](std::string_view data) { return WriteAll(data); });
}

std::error_code HostWritableFile::Flush() {
  if (writer_) {
    if (const std::error_code error = writer_->Finish(); error && !error_) error_ = error;
    writer_.reset();
  }
  if (!error_ && !buffer_.empty()) error_ = WriteAll(buffer_);
  // Dropped even after a failure, so a later Flush cannot write the same bytes twice.
  buffer_.clear();
  return error_;
}

std::error_code HostWritableFile::Sync() {
  if (!fd_) return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
  if (Flush()) return error_;
  // Stopped only after Flush, whose writes may still request a flush. Its error is kept because
  // the fsync below may not report the same failure again.
  if (const std::error_code early = background_.Stop()) error_ = early;
  if (!error_ && ::fsync(fd_.get()) != 0) error_ = LastError();
  return error_;
}

std::error_code HostWritableFile::Close() {
  if (!fd_) return error_;
  Flush();
  if (const std::error_code early = background_.Stop(); early && !error_) error_ = early;
  if (fd_.Close() != 0 && !error_) error_ = LastError();
  return error_;
}

// Follows symbolic links, unlike IdentityAt, just as the open in OpenHostFileForWriting does.
bool HostWritableFile::StillInPlace() const {
  struct stat info {};
  return ::stat(host_path_.c_str(), &info) == 0 && FileIdentity{info.st_dev, info.st_ino} == identity_;
}

std::error_code HostWritableFile::WriteAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = ::write(fd_.get(), data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(static_cast<std::size_t>(put));
    written_ += static_cast<std::uint64_t>(put);
  }
  if (write_back_) WriteBack();
  return {};
}

void HostWritableFile::WriteBack() {
  constexpr std::uint64_t kWriteBackStep = 8 * 1024 * 1024;
  constexpr std::uint64_t kFlushStep = 16 * 1024 * 1024;
  // The byte counts serve as file offsets, which holds for a file written from its start.
  if (written_ - written_back_ >= kWriteBackStep) {
    // Only a start: the pages go out while this thread goes on. A failure
    // here is Sync's to report.
    (void)::sync_file_range(fd_.get(), static_cast<off_t>(written_back_), static_cast<off_t>(written_ - written_back_),
                            SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
  }
  if (written_ - flush_asked_ >= kFlushStep) {
    background_.Request(fd_.get());
    flush_asked_ = written_;
  }
}

std::unique_ptr<ReadableFile> OpenHostFileForReading(const std::string& host_path, std::error_code& error) {
  UniqueFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    error = LastError();
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    error = LastError();
    return nullptr;
  }
  // Opening a directory read-only succeeds, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
    return nullptr;
  }
  std::optional<std::uint64_t> size;
  if (S_ISREG(info.st_mode)) size = static_cast<std::uint64_t>(info.st_size);
  error.clear();
  return std::make_unique<PosixReadableFile>(std::move(fd), size);
}

std::unique_ptr<WritableFile> OpenHostFileForWriting(const std::string& host_path, std::error_code& error) {
  UniqueFd fd(::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) {
    error = LastError();
    return nullptr;
  }
  error.clear();
  return std::make_unique<HostWritableFile>(std::move(fd), host_path, FileIdentity{info.st_dev, info.st_ino});
}

}  // namespace velsys
