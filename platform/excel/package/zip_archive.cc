/*
 * Opens a workbook's zip container from disk or memory and hands out its entries by index,
 * reporting failures to open or read as WorkbookError. An index found by Locate, or counted up to
 * entry_count, goes to Read, which collects what Stream delivers. Stream has two routes: a part
 * stated to be at most 1 MiB is inflated on the calling thread, while a larger one, or one of
 * unstated size, is inflated on a second thread that feeds the caller through ChunkPipe. Both
 * routes count inflated bytes against the cap before the sink sees them.
 */
#include "platform/excel/package/zip_archive.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/excel/package/workbook_error.h"

namespace velexcel {
namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to `error`, so it is copied before zip_error_fini releases it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

ZipArchive::ZipArchive(zip_t* zip, std::string bytes) : zip_(zip), bytes_(std::move(bytes)) {}

ZipArchive::~ZipArchive() {
  // Closes without writing anything. This runs before bytes_ is destroyed, which libzip may still
  // point into; zip_ is null when OpenBytes fails halfway.
  if (zip_) zip_discard(zip_);
}

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::filesystem::path& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) {
    throw WorkbookError("cannot open " + path.string() + " as a workbook: " + ErrorText(code));
  }
  return std::unique_ptr<ZipArchive>(new ZipArchive(zip, {}));
}

std::unique_ptr<ZipArchive> ZipArchive::OpenBytes(std::string bytes) {
  // The archive must own its bytes before libzip sees their address.
  std::unique_ptr<ZipArchive> archive(new ZipArchive(nullptr, std::move(bytes)));
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership of the buffer with bytes_, so libzip will not free it.
  zip_source_t* source = zip_source_buffer_create(archive->bytes_.data(), archive->bytes_.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw WorkbookError("cannot read a workbook from memory: " + text);
  }
  archive->zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive->zip_ == nullptr) {
    // A failed open does not take over the source, so it is freed here; after a successful one the
    // archive owns it.
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw WorkbookError("cannot read a workbook from memory: " + text);
  }
  zip_error_fini(&error);
  return archive;
}

std::uint64_t ZipArchive::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string ZipArchive::name(std::uint64_t index) const {
  const char* text = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
  return text ? text : "";
}

std::optional<std::uint64_t> ZipArchive::Locate(std::string_view name) const {
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(zip_, key.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kSmallBuffer = 4096;

// Fills `buffer` from `file` as far as it goes; the bytes read.
std::size_t ReadChunk(zip_file_t* file, std::vector<char>& buffer, const std::string& name) {
  // zip_fread may return less than asked, so reads repeat until the buffer is full or the entry
  // ends. With a non-empty buffer, a result of 0 therefore means the entry is exhausted.
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const zip_int64_t n = zip_fread(file, buffer.data() + filled, buffer.size() - filled);
    if (n < 0) throw WorkbookError("part " + name + " is damaged: " + zip_file_strerror(file));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

// Inflating on a thread of its own while the caller parses what came before:
// large sheets take half the time that way.
class ChunkPipe {
 public:
  struct Chunk {
    std::vector<char> bytes;
    std::size_t size = 0;
  };

  // Producer side; false when the consumer has stopped listening.
  bool Push(Chunk chunk) {
    std::unique_lock lock(mutex_);
    // At most three chunks wait here. With one being filled and one in the sink, about 5 MiB of
    // buffers exist however large the part is.
    room_.wait(lock, [&] { return stopped_ || full_.size() < 3; });
    if (stopped_) return false;
    full_.push_back(std::move(chunk));
    ready_.notify_one();
    return true;
  }
  void Finish(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    done_ = true;
    error_ = error;
    ready_.notify_one();
  }
  std::vector<char> SpareBuffer() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return std::vector<char>(kChunk);
    std::vector<char> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  // Consumer side; false at the end.
  bool Pop(Chunk& chunk) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_ || !full_.empty(); });
    // Chunks queued before a failure are delivered first; the error is rethrown on the consumer's
    // thread once the queue is empty.
    if (full_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return false;
    }
    chunk = std::move(full_.front());
    full_.pop_front();
    room_.notify_one();
    return true;
  }
  void GiveBack(std::vector<char> buffer) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(buffer));
  }
  // Wakes a producer blocked on a full queue; its Push then returns false and its loop ends.
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Chunk> full_;
  std::vector<std::vector<char>> spare_;
  bool done_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

}  // namespace

std::uint64_t ZipArchive::Stream(std::uint64_t index, std::uint64_t cap,
                                 const std::function<void(const char*, std::size_t)>& sink) const {
  ZipFile file(zip_fopen_index(zip_, index, 0));
  if (!file) {
    throw WorkbookError("cannot read part " + name(index) + ": " + zip_strerror(zip_));
  }
  const std::string part = name(index);
  auto over_cap = [&] {
    return WorkbookError("part " + part + " is larger than this engine reads (" + std::to_string(cap) + " bytes)");
  };
  zip_stat_t stat;
  // The stated size only picks the route and the buffer: 100 bytes gives a buffer of 4096, 5000
  // gives 5001. A part that inflates to more than it states goes on in further pieces until its
  // end or the cap.
  const bool small = zip_stat_index(zip_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size <= kChunk;
  if (small) {
    // Whatever the directory claims, never more than the cap. The buffer is
    // the part's size (or a page), not a chunk: most parts are small.
    std::vector<char> buffer(std::clamp<std::size_t>(static_cast<std::size_t>(stat.size) + 1, kSmallBuffer, kChunk));
    std::uint64_t total = 0;
    for (;;) {
      const std::size_t n = ReadChunk(file.get(), buffer, part);
      if (n == 0) return total;
      total += n;
      if (total > cap) throw over_cap();
      sink(buffer.data(), n);
    }
  }
  ChunkPipe pipe;
  // Written by the producer alone and read here only after join, so it needs no lock.
  std::uint64_t total = 0;
  // The sink runs on the calling thread while this one still reads through zip_, so it must not
  // use the same archive: a libzip handle is not for concurrent use.
  std::thread producer([&] {
    try {
      for (;;) {
        ChunkPipe::Chunk chunk{pipe.SpareBuffer(), 0};
        chunk.size = ReadChunk(file.get(), chunk.bytes, part);
        if (chunk.size == 0) break;
        total += chunk.size;
        if (total > cap) throw over_cap();
        if (!pipe.Push(std::move(chunk))) break;
      }
      pipe.Finish(nullptr);
    } catch (...) {
      // An exception leaving the thread function would end the process, so it travels through the
      // pipe instead.
      pipe.Finish(std::current_exception());
    }
  });
  try {
    ChunkPipe::Chunk chunk;
    while (pipe.Pop(chunk)) {
      sink(chunk.bytes.data(), chunk.size);
      pipe.GiveBack(std::move(chunk.bytes));
    }
  } catch (...) {
    // Reached when the sink throws or Pop rethrows. The producer uses locals of this function, so
    // it must have ended before they are destroyed.
    pipe.Stop();
    producer.join();
    throw;
  }
  producer.join();
  return total;
}

std::string ZipArchive::Read(std::uint64_t index, std::uint64_t cap) const {
  std::string bytes;
  Stream(index, cap, [&](const char* data, std::size_t size) { bytes.append(data, size); });
  return bytes;
}

}  // namespace velexcel
