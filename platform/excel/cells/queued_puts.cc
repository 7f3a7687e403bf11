/*
 * Gathers text puts into batches on the caller's thread and stores them in order on a second
 * thread, started with the first batch. Add fills filling_, Hand copies it to waiting_, and Work
 * stores it and returns its buffers through spare_. filling_ and handed_ are used without the
 * lock, so Add and Settle must be called from one thread. Unless more than one hardware thread is
 * reported, Add stores directly and a store's exception leaves through it.
 */
#include "platform/excel/cells/queued_puts.h"

#include <utility>

namespace velexcel {

QueuedPuts::QueuedPuts(Store store) : store_(std::move(store)), threaded_(std::thread::hardware_concurrency() > 1) {}

QueuedPuts::~QueuedPuts() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  thread_.join();
}

void QueuedPuts::Add(std::size_t sheet, std::uint32_t row, std::uint32_t column, std::u16string_view text) {
  if (!threaded_) {
    store_(sheet, row, column, text);
    return;
  }
  // Texts lie end to end: "ab" then "cde" get offsets 0 and 2, lengths 2 and 3.
  filling_.entries.push_back({static_cast<std::uint32_t>(sheet), row, column,
                              static_cast<std::uint32_t>(filling_.texts.size()),
                              static_cast<std::uint32_t>(text.size())});
  filling_.texts.append(text);
  if (filling_.entries.size() >= kBatchEntries) Hand();
}

void QueuedPuts::Hand() {
  if (filling_.entries.empty()) return;
  if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  Batch handed;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return waiting_.size() < kBatchesInFlight; });
    if (!spare_.empty()) {
      handed = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // The thread gets a copy: the batch being filled stays this thread's, its
  // lines in this core's cache, so a put's stores never wait for another core
  // to give a line back (which every atomic operation after them would wait
  // for too).
  handed.entries.assign(filling_.entries.begin(), filling_.entries.end());
  handed.texts.assign(filling_.texts);
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(handed));  // still room: only this thread adds
  }
  ready_.notify_one();
  filling_.entries.clear();
  filling_.texts.clear();
  handed_ = true;
}

void QueuedPuts::Settle() {
  if (filling_.entries.empty() && !handed_) return;
  Hand();
  std::unique_lock lock(mutex_);
  // Work removes a batch before storing it, so an empty waiting_ alone would not mean the last one
  // is stored.
  done_.wait(lock, [&] { return waiting_.empty() && !busy_; });
  handed_ = false;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void QueuedPuts::StoreAll(const Batch& batch) {
  const std::u16string_view texts = batch.texts;
  for (const Entry& entry : batch.entries) {
    try {
      store_(entry.sheet, entry.row, entry.column, texts.substr(entry.offset, entry.length));
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

void QueuedPuts::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    // Stopping counts only once waiting_ is empty, so batches already handed over are still
    // stored.
    if (waiting_.empty()) return;
    Batch batch = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    // StoreAll locks mutex_ itself to record a failure, so holding it here would deadlock.
    lock.unlock();
    StoreAll(batch);
    lock.lock();
    busy_ = false;
    spare_.push_back(std::move(batch));
    done_.notify_all();
  }
}

}  // namespace velexcel
