// Raw deflate of a generated part, in 1 MiB blocks compressed side by side
// on worker threads (each block primed with the 32 KiB before it, ended on a
// byte boundary, so the pieces join into one stream), written in order to a
// scratch file with the CRC-32 the zip entry needs. A part that fits in one
// block is compressed on the calling thread. The bulk of a big part can also
// be made on the workers: pieces rendered and deflated there, joined in the
// order they were asked for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/excel/package/out_buffer.h"
#include "platform/excel/package/scratch_file.h"

namespace velexcel {

struct DeflatedPart {
  std::uint64_t offset = 0;  // where the compressed bytes start in the scratch file
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

struct DeflateJob;

// Worker threads shared by the parts of one save.
class DeflatePool {
 public:
  DeflatePool(int level, unsigned threads);
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;
  ~DeflatePool();

  int level() const { return level_; }
  unsigned thread_limit() const { return thread_limit_; }
  void Submit(DeflateJob* job);
  void Wait(DeflateJob* job);

 private:
  void StartThreads();
  void Work();

  const int level_;
  const unsigned thread_limit_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<DeflateJob*> queue_;
  bool stopping_ = false;
};

class PartDeflater {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // A part's first buffer starts small and grows (most parts are a few
  // kilobytes); the buffers of later blocks are taken whole.
  static constexpr std::size_t kFirstBufferSize = std::size_t{64} << 10;

  PartDeflater(DeflatePool& pool, ScratchFile& out);
  PartDeflater(const PartDeflater&) = delete;
  PartDeflater& operator=(const PartDeflater&) = delete;
  ~PartDeflater();

  // Where the part's bytes go; call Flush now and then to pass full blocks on.
  OutBuffer& buffer() { return current_; }
  void Flush() {
    if (current_.size() >= kBlockSize) Submit(false);
  }
  // The bytes `render` writes come next, after what buffer() holds now.
  // It runs on a worker thread, beside other renders, and must only read
  // what stays unchanged until Finish; its block starts without a window.
  void AppendRendered(std::function<void(OutBuffer&)> render);
  DeflatedPart Finish();

 private:
  void Submit(bool last);
  void Enqueue(std::unique_ptr<DeflateJob> job);
  OutBuffer SpareBuffer();
  void DrainOldest();

  DeflatePool& pool_;
  ScratchFile& out_;
  OutBuffer current_;
  std::string previous_tail_;
  std::deque<std::unique_ptr<DeflateJob>> in_flight_;
  std::vector<OutBuffer> spare_buffers_;
  DeflatedPart result_;
  bool finished_ = false;
};

}  // namespace velexcel
