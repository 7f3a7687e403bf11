// Flushes a file's data to the disk on a thread of its own while the file is
// still being written, so that the final fsync before the file takes its name
// finds little left to wait for. A disk that takes writes into a cache of its
// own completes them at once and makes the flush pay for all of them: the
// flushes made along the way spread that wait over the writing.
#pragma once

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace velsys {

class BackgroundSync {
 public:
  BackgroundSync() = default;
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;
  ~BackgroundSync() { (void)Stop(); }

  // Asks for what has been written to fd so far to be put on the disk. A
  // request made while a flush is under way is served by the next one. The
  // thread starts with the first request; where it cannot start, nothing is
  // flushed early and the final fsync does it all.
  void Request(int fd);

  // Waits until every request made has been served, and ends the thread.
  // Returns the first error a flush met: the system reports a failed
  // write-back to one fsync only, so the one made here may be the only one
  // that hears of it.
  std::error_code Stop();

 private:
  void Run(int fd);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  bool unavailable_ = false;  // the thread could not be started
  std::error_code error_;
  std::thread thread_;
};

}  // namespace velsys
