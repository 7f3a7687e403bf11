// A file read ahead on a thread of its own, one chunk after another into a
// few buffers in turn, so that the system's copying of a large file's pages
// overlaps the work on the chunks before them.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/sys/file.h"
#include "product/acquire/aligned_buffer.h"

namespace velmora::acquire {

class ReadAhead {
 public:
  struct Chunk {
    const char* data = nullptr;
    std::size_t bytes = 0;  // chunk_size but for the last chunk
    std::error_code error;  // of the read that ended the file early
  };

  // Starts reading file (which must outlive this) in chunks of chunk_size
  // bytes, each with padding bytes past it that may be read. nullptr when no
  // thread can be had: the file is then as it was, not read from.
  static std::unique_ptr<ReadAhead> Start(velsys::ReadableFile& file, std::size_t chunk_size, std::size_t padding);

  // Start's work; running() tells whether the thread could be had.
  ReadAhead(velsys::ReadableFile& file, std::size_t chunk_size, std::size_t padding);
  bool running() const { return reader_.joinable(); }

  // Stops the reading; the file may be read from again only after that.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk, waiting for it if need be; the chunk before it is given
  // back to be read into. After the last chunk (short, or with an error)
  // chunks of 0 bytes follow.
  Chunk Next();

  // The bytes of the file after the chunks taken, when the file knew its size.
  std::optional<std::uint64_t> Remaining() const;

 private:
  static constexpr std::size_t kBuffers = 3;

  struct Slot {
    explicit Slot(std::size_t size, std::size_t padding) : buffer(size, padding) {}
    AlignedBuffer buffer;
    std::size_t bytes = 0;
    std::error_code error;
    bool filled = false;
  };

  void ReadChunks();

  velsys::ReadableFile& file_;
  const std::size_t chunk_size_;
  const std::optional<std::uint64_t> size_at_start_;
  std::array<std::unique_ptr<Slot>, kBuffers> slots_;

  std::mutex mutex_;
  std::condition_variable filled_;   // a slot was filled
  std::condition_variable emptied_;  // a slot was given back, or stop_ set
  bool stop_ = false;

  // The taker's side, touched only by the thread that calls Next.
  std::size_t next_slot_ = 0;
  bool holding_ = false;  // the slot before next_slot_ is the taker's
  bool ended_ = false;
  std::uint64_t taken_ = 0;

  std::thread reader_;  // last: it starts once everything above is made
};

}  // namespace velmora::acquire
