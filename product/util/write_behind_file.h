// An output file whose writes go to the disk on a thread of their own, so
// that the export goes on making the next lines while the system copies the
// last ones: on a machine of two cores or more, the time of an export is then
// the longer of the two rather than their sum.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sys/file.h"

namespace velmora::util {

// Wraps a file written from the start. Appends are gathered into pieces of
// kPieceSize bytes, at most kPiecesAhead of them waiting for the writer
// thread: an export that makes lines faster than the disk (or a pipe's
// reader) takes them waits, as it would in the write, so that Ctrl-C still
// finds it among its records.
// A write error sticks as the file's own do, reported by a later Append and
// by Close; what follows it is not written. While the export waits for the
// thread (a slow disk, a pipe nobody reads), waiting is called every few
// milliseconds: the host's pending messages, whose Ctrl-C throws out of the
// wait as it would out of a blocked write.
class WriteBehindFile final : public velsys::WritableFile {
 public:
  static constexpr std::size_t kPieceSize = 64 * 1024;
  static constexpr std::size_t kPiecesAhead = 2;

  WriteBehindFile(std::unique_ptr<velsys::WritableFile> file, std::function<void()> waiting);
  ~WriteBehindFile() override;
  WriteBehindFile(const WriteBehindFile&) = delete;
  WriteBehindFile& operator=(const WriteBehindFile&) = delete;

  std::error_code Append(std::string_view data) override;
  // Waits for every piece to be written, then closes the file (which takes
  // its name now when it replaces another); after a write error, discards it.
  std::error_code Close() override;
  // Drops the pieces not yet written and discards the file.
  void Discard() override;
  bool StillInPlace() const override { return file_->StillInPlace(); }

 private:
  void HandOver();
  // Waits on changed_ until done() holds, calling waiting_ now and then.
  template <typename Done>
  void WaitUntil(std::unique_lock<std::mutex>& lock, Done done);
  // Stops the thread once it has written what is waiting, or (dropping) once
  // its current write is over.
  void Stop(bool drop);
  void Run();

  std::unique_ptr<velsys::WritableFile> file_;
  std::function<void()> waiting_for_writer_;
  std::string filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;  // guarded by mutex_, as is everything below but writer_
  std::vector<std::string> spare_;
  std::error_code error_;
  bool writing_ = false;  // the thread holds a piece
  bool stopping_ = false;
  bool closed_ = false;
  std::error_code close_result_;
  std::thread writer_;
};

}  // namespace velmora::util
