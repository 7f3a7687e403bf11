/*
 * Requests set one flag that a single thread turns into fdatasync calls, so several made before it
 * wakes share one flush.
 */
#include "platform/sys/background_sync.h"

#include <unistd.h>

#include <cerrno>

namespace velsys {

void BackgroundSync::Request(int fd) {
  std::lock_guard lock(mutex_);
  if (stopping_ || unavailable_) return;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&BackgroundSync::Run, this, fd);
    } catch (const std::system_error&) {
      unavailable_ = true;
      return;
    }
  }
  requested_ = true;
  wake_.notify_one();
}

std::error_code BackgroundSync::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  // Joined without the mutex, which Run needs in order to wake and return.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return error_;
}

void BackgroundSync::Run(int fd) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    if (!requested_) return;  // stopping, with every request served
    // Cleared before the flush, so a request made while fdatasync runs sets it again and gets
    // another flush.
    requested_ = false;
    lock.unlock();
    const int result = ::fdatasync(fd);
    // Saved before lock() can change errno.
    const int number = errno;
    lock.lock();
    if (result != 0 && !error_) error_ = {number, std::generic_category()};
  }
}

}  // namespace velsys
