/*
 * Appended bytes fill a ring of buffers that one thread writes in the same order, so the file's
 * bytes keep theirs. A buffer is the caller's until handed_over is set, then the thread's until it
 * is cleared; both changes are made under the mutex, so the bytes themselves are copied and
 * written without it. The first write error stops further writes and is returned by later calls.
 */
#include "platform/sys/background_writer.h"

#include <algorithm>
#include <cstring>

namespace velsys {

BackgroundWriter::BackgroundWriter(WriteFunction write) : write_(std::move(write)) {}

std::error_code BackgroundWriter::Append(std::string_view data) {
  while (!data.empty()) {
    Buffer& buffer = buffers_[filling_];
    // Taken as needed: a small file needs one buffer, and only part of it.
    if (!buffer.bytes) buffer.bytes = std::make_unique_for_overwrite<char[]>(kBufferSize);
    const std::size_t taken = std::min(data.size(), kBufferSize - buffer.size);
    std::memcpy(buffer.bytes.get() + buffer.size, data.data(), taken);
    buffer.size += taken;
    data.remove_prefix(taken);
    // Starting from an empty buffer, 1.5 MiB goes in as 1 MiB, which is handed over, and then 0.5
    // MiB, which stays until more data or Finish.
    if (buffer.size == kBufferSize) HandOver();
  }
  std::lock_guard lock(mutex_);
  return error_;
}

void BackgroundWriter::HandOver() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() && !unavailable_) {
    try {
      thread_ = std::thread(&BackgroundWriter::Run, this);
    } catch (const std::system_error&) {
      unavailable_ = true;
    }
  }
  Buffer& full = buffers_[filling_];
  if (unavailable_) {
    lock.unlock();
    const std::error_code error = full.size > 0 && !error_ ? write_({full.bytes.get(), full.size}) : std::error_code{};
    lock.lock();
    if (error && !error_) error_ = error;
    full.size = 0;
    return;
  }
  full.handed_over = true;
  handed_.notify_one();
  filling_ = (filling_ + 1) % kBuffers;
  // Blocks only while all four buffers are handed over, which keeps the buffers within 4 MiB when
  // writing is slower than the caller.
  written_.wait(lock, [this] { return !buffers_[filling_].handed_over; });
}

std::error_code BackgroundWriter::Finish() {
  if (finished_) {
    std::lock_guard lock(mutex_);
    return error_;
  }
  finished_ = true;
  Buffer& last = buffers_[filling_];
  if (!thread_.joinable()) {
    // Less than a buffer in all (or no thread): no thread is started for it.
    std::lock_guard lock(mutex_);
    if (last.size > 0 && !error_) error_ = write_({last.bytes.get(), last.size});
    last.size = 0;
    return error_;
  }
  if (last.size > 0) HandOver();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    handed_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return error_;
}

void BackgroundWriter::Run() {
  std::unique_lock lock(mutex_);
  for (std::size_t next = 0;; next = (next + 1) % kBuffers) {
    handed_.wait(lock, [&] { return buffers_[next].handed_over || ending_; });
    // The caller hands buffers over in turn, and ends only after its last.
    if (!buffers_[next].handed_over) return;
    Buffer& buffer = buffers_[next];
    // After an error the buffer is dropped unwritten but still released, or the caller could wait
    // in HandOver forever.
    if (!error_) {
      lock.unlock();
      const std::error_code error = write_({buffer.bytes.get(), buffer.size});
      lock.lock();
      if (error && !error_) error_ = error;
    }
    buffer.size = 0;
    buffer.handed_over = false;
    written_.notify_one();
  }
}

}  // namespace velsys
