// Writes a file's bytes on a thread of its own: the writer's pieces are
// gathered into a few large buffers, and each full one is handed over, so
// that the system's copying into the page cache (and its start of the disk's
// work) runs beside the making of the next piece instead of between pieces.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace velsys {

class BackgroundWriter {
 public:
  // write puts one buffer's bytes in the file, in the order they came, and
  // returns the error that stops the writing.
  using WriteFunction = std::function<std::error_code(std::string_view)>;
  explicit BackgroundWriter(WriteFunction write);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter() { (void)Finish(); }

  // Takes a copy of data; returns the first error a write has met so far
  // (a later Append or Finish reports one met after this). Where the thread
  // cannot start, the buffers are written here, as they fill.
  std::error_code Append(std::string_view data);

  // Writes everything taken, waits until it is written, and ends the thread;
  // the first error any write met. Nothing may be appended after it.
  std::error_code Finish();

 private:
  static constexpr std::size_t kBufferSize = 1024 * 1024;
  static constexpr std::size_t kBuffers = 4;

  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool handed_over = false;  // full, and the thread's until written
  };

  // Hands the buffer being filled to the thread and waits for the next one
  // to be free.
  void HandOver();
  void Run();

  WriteFunction write_;
  std::array<Buffer, kBuffers> buffers_;
  std::size_t filling_ = 0;  // the caller's buffer
  bool finished_ = false;

  std::mutex mutex_;
  std::condition_variable handed_;   // a buffer was handed over, or the end came
  std::condition_variable written_;  // a buffer was written
  bool ending_ = false;
  bool unavailable_ = false;  // the thread could not be started
  std::error_code error_;
  std::thread thread_;
};

}  // namespace velsys
