/*
 * Compresses the bytes of a part as separate deflate blocks and joins the results into one raw
 * stream in the scratch file. PartDeflater owns the jobs and keeps them in submission order in
 * in_flight_, while DeflatePool passes plain pointers to them to its workers through a queue under
 * one mutex. DrainOldest waits for the front job before appending its output, so blocks land in
 * order even when a later one finishes first. The pool must outlive each PartDeflater that uses
 * it, since the destructor still waits on it.
 */
#include "platform/excel/package/part_deflater.h"

#include <zlib.h>

#include <algorithm>

#include "platform/excel/package/workbook_error.h"

namespace velexcel {

// A worker fills output, crc and error without holding the lock. Setting `done` under the pool's
// mutex is what publishes them, so the owner must call Wait before it reads or frees a queued job.
struct DeflateJob {
  std::function<void(OutBuffer&)> render;  // makes `input` on the worker, when set
  OutBuffer input;
  std::string dictionary;
  bool last = false;
  std::vector<unsigned char> output;
  std::uint32_t crc = 0;
  bool done = false;
  std::exception_ptr error;
};

namespace {

constexpr std::size_t kWindow = 32768;

// One raw deflate stream, reset for every block a thread compresses.
class Deflater {
 public:
  explicit Deflater(int level) {
    // The negative window size asks zlib for raw deflate, with no zlib header or checksum around
    // it, so that the blocks can simply be placed end to end.
    if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw WorkbookError("cannot start the deflate compressor");
    }
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { deflateEnd(&stream_); }

  void Compress(DeflateJob& job) {
    deflateReset(&stream_);
    // The dictionary has to be set after the reset and before the first deflate call. The reader
    // of the joined stream has those bytes in its window already, so matches may point back into
    // them.
    if (!job.dictionary.empty()) {
      deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(job.dictionary.data()),
                           static_cast<uInt>(job.dictionary.size()));
    }
    const auto* in = reinterpret_cast<const Bytef*>(job.input.data());
    const std::size_t in_size = job.input.size();
    job.crc = static_cast<std::uint32_t>(crc32(0, in, static_cast<uInt>(in_size)));
    job.output.resize(deflateBound(&stream_, static_cast<uLong>(in_size)) + 64);
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(in_size);
    std::size_t produced = 0;
    // A sync flush ends on a byte boundary without marking the end of the stream, so another block
    // can follow. Only the last job of a part may use Z_FINISH, because a reader stops there.
    const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      // The resize below can move the buffer, so the output position is worked out again on each
      // pass.
      stream_.next_out = job.output.data() + produced;
      stream_.avail_out = static_cast<uInt>(job.output.size() - produced);
      const int rc = deflate(&stream_, flush);
      produced = job.output.size() - stream_.avail_out;
      if (rc == Z_STREAM_ERROR) throw WorkbookError("the deflate compressor failed");
      // A full output buffer may mean that flushed bytes are still pending, so a sync flush counts
      // as complete only when room is left over. If the output fitted exactly, the extra call
      // makes no progress and ends the loop; its Z_BUF_ERROR is not a failure.
      const bool complete = job.last ? rc == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out > 0;
      if (complete) break;
      if (stream_.avail_out == 0) job.output.resize(job.output.size() * 2);
    }
    job.output.resize(produced);
  }

 private:
  z_stream stream_{};
};

void CompressGuarded(Deflater& deflater, DeflateJob& job) {
  try {
    if (job.render) {
      job.render(job.input);
      job.render = nullptr;
    }
    deflater.Compress(job);
  } catch (...) {
    // An exception leaving a thread's function would end the process. It is kept here and rethrown
    // by DrainOldest on the thread that owns the part.
    job.error = std::current_exception();
  }
}

}  // namespace

DeflatePool::DeflatePool(int level, unsigned threads) : level_(level), thread_limit_(std::max(1u, threads)) {}

DeflatePool::~DeflatePool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

// Called with mutex_ held, so new workers block until Submit has queued its job. Starting on the
// first Submit means a pool whose parts all fit in one block creates no threads.
void DeflatePool::StartThreads() {
  while (threads_.size() < thread_limit_) threads_.emplace_back([this] { Work(); });
}

void DeflatePool::Work() {
  Deflater deflater(level_);
  for (;;) {
    DeflateJob* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Even when stopping, a worker leaves only once the queue is empty, so jobs already queued
      // are still compressed.
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    CompressGuarded(deflater, *job);
    {
      // Changing the flag under the mutex keeps Wait from missing the notification between its
      // test and its sleep. The owner may free the job as soon as the lock is released, so it must
      // not be touched after this.
      std::lock_guard lock(mutex_);
      job->done = true;
    }
    job_done_.notify_all();
  }
}

void DeflatePool::Submit(DeflateJob* job) {
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) StartThreads();
    queue_.push_back(job);
  }
  work_ready_.notify_one();
}

void DeflatePool::Wait(DeflateJob* job) {
  std::unique_lock lock(mutex_);
  job_done_.wait(lock, [&] { return job->done; });
}

PartDeflater::PartDeflater(DeflatePool& pool, ScratchFile& out) : pool_(pool), out_(out), current_(kFirstBufferSize) {
  result_.offset = out_.size();
}

PartDeflater::~PartDeflater() {
  // Jobs still queued point into this object: let them finish first.
  for (auto& job : in_flight_) pool_.Wait(job.get());
}

void PartDeflater::Submit(bool last) {
  auto job = std::make_unique<DeflateJob>();
  job->last = last;
  job->dictionary = std::move(previous_tail_);
  const std::size_t tail = std::min(current_.size(), kWindow);
  // Copied before the buffer is moved away. A block of 1,048,576 bytes leaves its bytes from
  // 1,015,808 on; a block shorter than the window leaves all of itself.
  previous_tail_.assign(current_.data() + current_.size() - tail, tail);
  job->input = std::move(current_);
  current_ = SpareBuffer();
  if (last && in_flight_.empty()) {
    // The whole part in one block: no thread is worth its start-up.
    Deflater deflater(pool_.level());
    CompressGuarded(deflater, *job);
    job->done = true;
    in_flight_.push_back(std::move(job));
    return;
  }
  Enqueue(std::move(job));
}

void PartDeflater::AppendRendered(std::function<void(OutBuffer&)> render) {
  // Bytes already buffered must become a job first, or they would end up after the rendered ones.
  if (current_.size() > 0) Submit(false);
  auto job = std::make_unique<DeflateJob>();
  job->render = std::move(render);
  job->input = SpareBuffer();
  previous_tail_.clear();  // what the render makes is not known here
  Enqueue(std::move(job));
}

void PartDeflater::Enqueue(std::unique_ptr<DeflateJob> job) {
  pool_.Submit(job.get());
  in_flight_.push_back(std::move(job));
  while (in_flight_.size() > 2 * pool_.thread_limit()) DrainOldest();
}

OutBuffer PartDeflater::SpareBuffer() {
  // Flush passes a block on only after it has reached 1 MiB, so the extra quarter leaves room for
  // what is written past that point.
  if (spare_buffers_.empty()) return OutBuffer(kBlockSize + (kBlockSize >> 2));
  OutBuffer buffer = std::move(spare_buffers_.back());
  spare_buffers_.pop_back();
  buffer.clear();
  return buffer;
}

void PartDeflater::DrainOldest() {
  // Once popped, the job is no longer covered by the destructor's wait, so it has to be waited for
  // here before it goes out of scope.
  std::unique_ptr<DeflateJob> job = std::move(in_flight_.front());
  in_flight_.pop_front();
  pool_.Wait(job.get());
  if (job->error) std::rethrow_exception(job->error);
  out_.Append(job->output.data(), job->output.size());
  result_.size += job->input.size();
  // Joins the CRCs of two adjacent pieces without rereading the bytes; the length of the second
  // piece is needed for that. The starting value 0 is the CRC of no bytes.
  result_.crc =
      static_cast<std::uint32_t>(crc32_combine(result_.crc, job->crc, static_cast<z_off_t>(job->input.size())));
  result_.compressed_size += job->output.size();
  job->input.clear();
  spare_buffers_.push_back(std::move(job->input));
}

DeflatedPart PartDeflater::Finish() {
  if (!finished_) {
    // Submitted even when the buffer is empty, because the stream still needs its closing block.
    Submit(true);
    while (!in_flight_.empty()) DrainOldest();
    finished_ = true;
  }
  return result_;
}

}  // namespace velexcel
