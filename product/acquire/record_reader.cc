#include <algorithm>
#include <cstring>

#include "platform/bridge/contract/key_stream.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/read_ahead.h"
#include "product/acquire/record_file.h"

namespace velmora::acquire {
namespace {

using halyard::contract::AnyHighBit;
using halyard::contract::ApplyKeyStream;
using halyard::contract::ApplyKeyStreamPadded;
using halyard::contract::kKeyStreamPadding;
using halyard::contract::kRecordLengthBytes;

// How far a record of a file of unknown size grows at a time, in buffers.
constexpr std::size_t kGrowBuffers = 4;

int ErrorNumber(std::error_code error) { return velsys::RuntimeErrorFromSystemError(error); }

// A file known to hold less than the buffer needs no more room than that:
// most record files are a few records long.
std::size_t BufferSizeFor(const velsys::ReadableFile& file, std::size_t wanted) {
  const auto remaining = file.Remaining();
  const std::size_t size = remaining && *remaining < wanted ? static_cast<std::size_t>(*remaining) : wanted;
  return std::max<std::size_t>(size, 1);
}

}  // namespace

RecordFileReader::RecordFileReader(std::unique_ptr<velsys::ReadableFile> file, const velsys::CodePage& page,
                                   std::size_t buffer_size, Reading reading)
    : file_(std::move(file)), page_(page), buffer_(0, kKeyStreamPadding) {
  const std::size_t size = std::max<std::size_t>(buffer_size, 1);
  if (reading == Reading::kAhead) read_ahead_ = ReadAhead::Start(*file_, size, kKeyStreamPadding);
  if (read_ahead_) {
    window_size_ = size;
    return;
  }
  // Also where no thread could be had: the file is then read as it goes.
  buffer_ = AlignedBuffer(BufferSizeFor(*file_, size), kKeyStreamPadding);
  window_ = buffer_.data();
  window_size_ = buffer_.size();
}

RecordFileReader::~RecordFileReader() = default;

std::unique_ptr<RecordFileReader> RecordFileReader::Open(velsys::Env& env, std::string_view path, int& error_number) {
  std::error_code error;
  auto file = env.OpenForReading(path, error);
  if (!file) {
    error_number = ErrorNumber(error);
    return nullptr;
  }
  error_number = 0;
  const auto size = file->Remaining();
  if (size && *size >= kReadAheadFrom) {
    return std::make_unique<RecordFileReader>(std::move(file), env.AnsiCodePage(), kDefaultBufferSize, Reading::kAhead);
  }
  return std::make_unique<RecordFileReader>(std::move(file), env.AnsiCodePage());
}

void RecordFileReader::Close() {
  read_ahead_.reset();
  file_.reset();
  begin_ = end_ = 0;
}

bool RecordFileReader::Refill() {
  begin_ = end_ = 0;
  if (read_ahead_) {
    const ReadAhead::Chunk chunk = read_ahead_->Next();
    if (chunk.bytes > 0) window_ = chunk.data;
    end_ = chunk.bytes;
    if (chunk.error) read_error_ = chunk.error;
    return end_ > 0;
  }
  const velsys::ReadResult result = file_->Read(buffer_.data(), buffer_.size());
  end_ = result.bytes;
  if (result.error) read_error_ = result.error;
  return end_ > 0;
}

std::uint64_t RecordFileReader::BytesLeft() const {
  const auto remaining = read_ahead_ ? read_ahead_->Remaining() : file_->Remaining();
  return remaining ? *remaining + (end_ - begin_) : UINT64_MAX;
}

std::size_t RecordFileReader::TakeRaw(char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    if (begin_ == end_ && (read_error_ || !Refill())) break;
    const std::size_t step = std::min(size - got, end_ - begin_);
    std::memcpy(out + got, window_ + begin_, step);
    begin_ += step;
    got += step;
  }
  return got;
}

std::size_t RecordFileReader::TakeRecordBytes(char* out, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    if (begin_ == end_) {
      if (read_error_) break;
      const std::size_t wanted = size - got;
      if (wanted >= window_size_ && !read_ahead_) {
        // A long stretch goes straight into the record, without the buffer.
        const velsys::ReadResult result = file_->Read(out + got, wanted);
        if (result.error) read_error_ = result.error;
        high_bits_ |= ApplyKeyStream(out + got, out + got, result.bytes, offset + got);
        got += result.bytes;
        if (result.bytes < wanted) break;
        continue;
      }
      if (!Refill()) break;
    }
    const std::size_t step = std::min(size - got, end_ - begin_);
    high_bits_ |= ApplyKeyStream(window_ + begin_, out + got, step, offset + got);
    begin_ += step;
    got += step;
  }
  return got;
}

int RecordFileReader::EndAtZeroLength() {
  // A length of 0 that the file goes on after is no end the bridge wrote: the
  // records after it would be lost without a word.
  if (begin_ == end_ && !read_error_) Refill();
  if (begin_ < end_) {
    bytes_after_zero_length_ = true;
    return kBytesAfterZeroLength;
  }
  return read_error_ ? ErrorNumber(read_error_) : kNoFurtherRecord;
}

int RecordFileReader::ReadRecord(std::string& text, RecordText form) {
  if (!file_) {
    text.clear();
    return velsys::kErrBadFileNameOrNumber;
  }
  // Most records lie wholly in the buffer: unscrambled straight into the text,
  // which keeps its room from record to record.
  if (end_ - begin_ >= 4 && !bytes_after_zero_length_) {
    const auto* prefix = reinterpret_cast<const unsigned char*>(window_ + begin_);
    const auto length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(prefix[0]) | static_cast<std::uint32_t>(prefix[1]) << 8 |
        static_cast<std::uint32_t>(prefix[2]) << 16 | static_cast<std::uint32_t>(prefix[3]) << 24);
    if (length > 0 && static_cast<std::size_t>(length) <= end_ - begin_ - 4) {
      // The buffer has the padding past its end; the text gets it for the
      // moment.
      const auto size = static_cast<std::size_t>(length);
      text.resize(size + kKeyStreamPadding);
      high_bits_ = ApplyKeyStreamPadded(window_ + begin_ + 4, text.data(), size);
      text.resize(size);
      begin_ += 4 + size;
      if (form == RecordText::kUtf8 && AnyHighBit(high_bits_)) {
        ansi_.swap(text);
        text.clear();
        page_.AppendUtf8(ansi_, text);
      }
      return 0;
    }
  }
  text.clear();
  if (bytes_after_zero_length_) return kBytesAfterZeroLength;
  // A failed read ahead counts once the bytes before it are used up.
  if (read_error_ && begin_ == end_) return ErrorNumber(read_error_);

  unsigned char prefix[kRecordLengthBytes];
  const std::size_t prefix_bytes = TakeRaw(reinterpret_cast<char*>(prefix), sizeof prefix);
  if (prefix_bytes < sizeof prefix) {
    if (read_error_) return ErrorNumber(read_error_);
    if (prefix_bytes > 0) truncated_ = true;
    return kNoFurtherRecord;
  }
  const auto length = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(prefix[0]) | static_cast<std::uint32_t>(prefix[1]) << 8 |
      static_cast<std::uint32_t>(prefix[2]) << 16 | static_cast<std::uint32_t>(prefix[3]) << 24);
  if (length == 0) return EndAtZeroLength();
  if (length < 0) return velsys::kErrInvalidProcedureCall;

  // Never more room than the file can still fill. A record inside the buffer
  // needs no asking.
  const std::uint64_t buffered = end_ - begin_;
  const std::uint64_t left = static_cast<std::uint64_t>(length) <= buffered ? buffered : BytesLeft();
  const bool size_known = left != UINT64_MAX;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
  const std::size_t grow_step = kGrowBuffers * window_size_;
  high_bits_ = 0;
  std::size_t filled = 0;
  while (filled < wanted) {
    const std::size_t step = size_known ? wanted - filled : std::min(wanted - filled, std::max(grow_step, filled));
    text.resize(filled + step);
    const std::size_t got = TakeRecordBytes(text.data() + filled, step, filled);
    filled += got;
    if (got < step) break;
  }
  text.resize(filled);
  const bool failed = filled < wanted && read_error_;
  if (filled < static_cast<std::size_t>(length) && !failed) truncated_ = true;

  if (form == RecordText::kUtf8 && AnyHighBit(high_bits_)) {
    ansi_.swap(text);
    text.clear();
    page_.AppendUtf8(ansi_, text);
  }
  return failed ? ErrorNumber(read_error_) : 0;
}

}  // namespace velmora::acquire
