// Text puts stored on a thread of their own, in the order they were made.
// A fill spends about half its time typing, interning and storing the texts
// it puts; the caller only needs to learn at once whether a put is refused,
// and what can be refused (a formula, a text too long for a cell) never comes
// here. Whoever reads or changes cells afterwards calls Settle first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velexcel {

class QueuedPuts {
 public:
  using Store =
      std::function<void(std::size_t sheet, std::uint32_t row, std::uint32_t column, std::u16string_view text)>;

  // `store` runs on the queue's thread (or the caller's, where the machine
  // has a single core), never on two at once.
  explicit QueuedPuts(Store store);
  QueuedPuts(const QueuedPuts&) = delete;
  QueuedPuts& operator=(const QueuedPuts&) = delete;
  ~QueuedPuts();

  void Add(std::size_t sheet, std::uint32_t row, std::uint32_t column, std::u16string_view text);
  // Returns once every put added is stored; rethrows the first failure of a
  // store since the last Settle (the puts after it are stored all the same).
  void Settle();

 private:
  struct Entry {
    std::uint32_t sheet, row, column, offset, length;
  };
  struct Batch {
    std::vector<Entry> entries;
    std::u16string texts;
  };
  static constexpr std::size_t kLineSize = 64;  // a cache line
  static constexpr std::size_t kBatchEntries = 2048;
  static constexpr std::size_t kBatchesInFlight = 8;  // bounds what waits: about 16,000 puts

  void Hand();  // passes the batch being filled to the thread
  void Work();
  void StoreAll(const Batch& batch);

  // Read by the queue's thread for every put it stores.
  const Store store_;
  const bool threaded_;
  // Written by the caller's thread for every put: kept off the cache line
  // above and off the ones the two threads share for every batch.
  alignas(kLineSize) Batch filling_;
  bool handed_ = false;  // batches went to the thread since the last Settle
  alignas(kLineSize) std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a batch waits, or the queue stops
  std::condition_variable done_;   // a batch is stored
  std::deque<Batch> waiting_;      // handed over, oldest first
  std::vector<Batch> spare_;
  bool busy_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace velexcel
