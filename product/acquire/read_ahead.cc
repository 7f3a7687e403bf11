/*
 * A reader thread fills a fixed ring of slots in order, and Next empties them in the same order.
 * Each slot's filled flag, changed under the mutex, says which side owns it, so the reading and
 * the work on a chunk run without the lock. A short or failed read ends both sides.
 */
#include "product/acquire/read_ahead.h"

namespace velmora::acquire {

std::unique_ptr<ReadAhead> ReadAhead::Start(velsys::ReadableFile& file, std::size_t chunk_size, std::size_t padding) {
  auto ahead = std::make_unique<ReadAhead>(file, chunk_size, padding);
  if (!ahead->running()) return nullptr;
  return ahead;
}

ReadAhead::ReadAhead(velsys::ReadableFile& file, std::size_t chunk_size, std::size_t padding)
    : file_(file), chunk_size_(chunk_size), size_at_start_(file.Remaining()) {
  for (auto& slot : slots_) slot = std::make_unique<Slot>(chunk_size, padding);
  try {
    reader_ = std::thread([this] { ReadChunks(); });
  } catch (const std::system_error&) {
    // No thread: Start gives nothing and the file is read as it goes.
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  emptied_.notify_all();
  // An unfinished read is waited for, since stop_ is looked at only between reads.
  if (reader_.joinable()) reader_.join();
}

void ReadAhead::ReadChunks() {
  for (std::size_t index = 0;; index = (index + 1) % kBuffers) {
    Slot& slot = *slots_[index];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      emptied_.wait(lock, [&] { return stop_ || !slot.filled; });
      if (stop_) return;
    }
    // The slot is this thread's until it is marked filled.
    const velsys::ReadResult result = file_.Read(slot.buffer.data(), chunk_size_);
    // A file of exactly two chunks ends with a third, empty one.
    const bool last = result.error || result.bytes < chunk_size_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.bytes = result.bytes;
      slot.error = result.error;
      slot.filled = true;
    }
    filled_.notify_one();
    if (last) return;
  }
}

ReadAhead::Chunk ReadAhead::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {
    // With next_slot_ at 0, the slot held is (0 + 3 - 1) % 3 = 2.
    slots_[(next_slot_ + kBuffers - 1) % kBuffers]->filled = false;
    holding_ = false;
    emptied_.notify_one();
  }
  // The reader has returned by now, so waiting for another slot would never end.
  if (ended_) return {};
  Slot& slot = *slots_[next_slot_];
  filled_.wait(lock, [&] { return slot.filled; });
  next_slot_ = (next_slot_ + 1) % kBuffers;
  holding_ = true;
  ended_ = slot.error || slot.bytes < chunk_size_;
  taken_ += slot.bytes;
  return {slot.buffer.data(), slot.bytes, slot.error};
}

std::optional<std::uint64_t> ReadAhead::Remaining() const {
  if (!size_at_start_) return std::nullopt;
  // A file that grew after the start can yield more than its first size; the test keeps the
  // unsigned subtraction from wrapping.
  return *size_at_start_ > taken_ ? *size_at_start_ - taken_ : 0;
}

}  // namespace velmora::acquire
