/*
 * Passes output from the calling thread to a writer thread through a short queue of buffers. The
 * caller fills filling_ without a lock; HandOver moves it into waiting_, Run writes it, and the
 * emptied buffer returns through spare_ for reuse. The shared state is guarded by mutex_, and
 * changed_ signals changes in both directions. Close and Discard join the thread before they
 * finish the file, so no append can still be running then.
 */
#include "product/util/write_behind_file.h"

#include <pthread.h>
#include <signal.h>

namespace velmora::util {

namespace {

constexpr auto kWaitingInterval = std::chrono::milliseconds(20);

}  // namespace

WriteBehindFile::WriteBehindFile(std::unique_ptr<velsys::WritableFile> file, std::function<void()> waiting)
    : file_(std::move(file)), waiting_for_writer_(std::move(waiting)) {
  filling_.reserve(kPieceSize);
  // Signals stay with the threads that were there: Ctrl-C is the export's.
  sigset_t all, previous;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so blocking around the creation is enough.
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  writer_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WriteBehindFile::~WriteBehindFile() { Discard(); }

std::error_code WriteBehindFile::Append(std::string_view data) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
    if (error_) return error_;
  }
  while (!data.empty()) {
    const std::size_t step = std::min(data.size(), kPieceSize - filling_.size());
    filling_.append(data.substr(0, step));
    data.remove_prefix(step);
    if (filling_.size() == kPieceSize) HandOver();
  }
  return {};
}

template <typename Done>
void WriteBehindFile::WaitUntil(std::unique_lock<std::mutex>& lock, Done done) {
  while (!changed_.wait_for(lock, kWaitingInterval, done)) {
    if (!waiting_for_writer_) continue;
    lock.unlock();
    waiting_for_writer_();  // may throw; the lock is not held then
    lock.lock();
  }
}

void WriteBehindFile::HandOver() {
  std::unique_lock lock(mutex_);
  // With two pieces waiting, one being written and one full here, at most 256 KiB is unwritten. If
  // the callback throws, filling_ is still full and the next Append with data tries to hand it
  // over again.
  WaitUntil(lock, [this] { return waiting_.size() < kPiecesAhead || error_; });
  if (!error_) waiting_.push_back(std::move(filling_));
  if (spare_.empty()) {
    filling_ = std::string();
    // The allocation needs no shared state, so the writer need not wait for it.
    lock.unlock();
    filling_.reserve(kPieceSize);
  } else {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  filling_.clear();
  changed_.notify_all();
}

void WriteBehindFile::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    // Stopping alone does not end the loop while pieces remain; a dropping Stop empties the queue
    // first.
    if (waiting_.empty()) return;  // stopping, with everything written
    std::string piece = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    // The lock is released during the write so that the caller can go on queueing; writing_ tells
    // Stop that a piece is still out.
    lock.unlock();
    const std::error_code error = file_->Append(piece);
    lock.lock();
    if (error && !error_) {
      error_ = error;
      waiting_.clear();
    }
    writing_ = false;
    piece.clear();
    spare_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

void WriteBehindFile::Stop(bool drop) {
  if (!drop && !filling_.empty()) HandOver();
  {
    std::unique_lock lock(mutex_);
    if (drop) waiting_.clear();
    stopping_ = true;
    changed_.notify_all();
    // Waiting here before the join keeps the callback running during slow writes, which join alone
    // would not do.
    if (!drop) WaitUntil(lock, [this] { return waiting_.empty() && !writing_; });
  }
  if (writer_.joinable()) writer_.join();
}

std::error_code WriteBehindFile::Close() {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return close_result_;
  }
  // Stop takes mutex_ itself, so the lock above has to be released first.
  Stop(false);
  const std::lock_guard lock(mutex_);
  closed_ = true;
  if (error_) {
    file_->Discard();
    close_result_ = error_;
  } else {
    close_result_ = file_->Close();
  }
  return close_result_;
}

void WriteBehindFile::Discard() {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
  }
  // Dropping never runs the waiting callback, so its exceptions cannot leave the destructor this
  // way. A write in progress is still waited for.
  Stop(true);
  const std::lock_guard lock(mutex_);
  closed_ = true;
  close_result_ = error_;
  file_->Discard();
}

}  // namespace velmora::util
