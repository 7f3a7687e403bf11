// The bridge record file as the exports read it: record by record through a
// buffer, and field by field. Its layout is the bridge's and the component's
// contract (platform/bridge/contract/record_format.h).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/bridge/contract/record_format.h"
#include "platform/sys/codepage.h"
#include "platform/sys/env.h"
#include "platform/sys/file.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/aligned_buffer.h"

namespace velmora::acquire {

// Prefixes of the temporary record-file names.
inline constexpr std::string_view kExportTempPrefix = "KXL";
inline constexpr std::string_view kPayrollStringTempPrefix = "KPW";

// ReadRecord's code when no further record follows.
using halyard::contract::kNoFurtherRecord;
// ReadRecord's code for a length of 0 that the file goes on after: the
// records after it cannot be told from damage, so the file cannot be read.
inline constexpr int kBytesAfterZeroLength = velsys::kErrBadRecordLength;

// The form a record's text is read in: decoded to UTF-8, as the product
// handles text, or left in the file's code page for an output in that page.
enum class RecordText { kUtf8, kCodePage };

// How a reader reads its file: as the records are asked for, or ahead on a
// thread of its own (read_ahead.h).
enum class Reading { kAsItGoes, kAhead };

class ReadAhead;

// Reads records one by one through a buffer, so that memory stays bounded by
// the largest record whatever the size of the file.
class RecordFileReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 256 * 1024;
  // Open reads files of kReadAheadFrom bytes or more ahead. Smaller files are
  // read as they go: a thread's start and end and its buffers cost some 0.1
  // to 0.2 ms, about what overlapping the copying of 2 MiB saves. (Chunks of
  // 1 MiB in place of the buffer's 256 KiB were no faster.)
  static constexpr std::uint64_t kReadAheadFrom = 8 * 1024 * 1024;

  // buffer_size (at least 1) is how much is read from the file at a time (no
  // more than a file of known size holds); longer stretches of a record go
  // straight into it. A small buffer lets a small file take every path.
  // Read ahead, the file is read buffer_size bytes at a time on a thread of
  // its own (as it goes after all when no thread can be had).
  RecordFileReader(std::unique_ptr<velsys::ReadableFile> file, const velsys::CodePage& page,
                   std::size_t buffer_size = kDefaultBufferSize, Reading reading = Reading::kAsItGoes);
  ~RecordFileReader();
  RecordFileReader(const RecordFileReader&) = delete;
  RecordFileReader& operator=(const RecordFileReader&) = delete;

  // Opens a record file, decoding it in the environment's code page; nullptr
  // with the run-time error number on failure.
  static std::unique_ptr<RecordFileReader> Open(velsys::Env& env, std::string_view path, int& error_number);

  // The next record's text, in the given form. Returns 0 when text holds a
  // record, kNoFurtherRecord at the end of the file (or at a length of 0 that
  // ends it), or the run-time error number of a failed read, text then holding
  // what was read. A length of 0 with anything after it is kBytesAfterZeroLength,
  // then and on every later call. A record cut short by the end of the file
  // comes back as far as it goes, with 0 (and truncated() set; a length cut
  // short gives kNoFurtherRecord with truncated() set); a negative length is
  // error 5. No length makes the reader allocate more than the file still
  // holds. Callers that need the whole file check truncated() before taking
  // kNoFurtherRecord for the end.
  int ReadRecord(std::string& text, RecordText form = RecordText::kUtf8);

  // The end of the file cut a record or its length short.
  bool truncated() const { return truncated_; }

  // Later reads fail with error 52, as they do on a closed file.
  void Close();

 private:
  // Unscrambles up to size bytes of the current record into out, from the
  // buffer or straight from the file; returns how many it got (fewer at the
  // end of the file or on an error).
  std::size_t TakeRecordBytes(char* out, std::size_t size, std::uint64_t offset);
  std::size_t TakeRaw(char* out, std::size_t size);
  bool Refill();
  // ReadRecord's code at a length of 0: the end, or kBytesAfterZeroLength.
  int EndAtZeroLength();
  std::uint64_t BytesLeft() const;

  std::unique_ptr<velsys::ReadableFile> file_;
  const velsys::CodePage& page_;
  // Not read ahead: the reader's own buffer, which window_ points into.
  AlignedBuffer buffer_;
  // Read ahead (file_ is then the thread's until read_ahead_ ends).
  std::unique_ptr<ReadAhead> read_ahead_;
  // The bytes begin_ and end_ count in: buffer_'s, or read_ahead_'s chunk
  // last taken. Either has kKeyStreamPadding bytes past its end.
  const char* window_ = nullptr;
  std::size_t window_size_ = 0;  // how much a read or a chunk brings at most
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t high_bits_ = 0;  // of the current record's bytes
  std::string ansi_;             // a record with characters above ASCII, before decoding
  std::error_code read_error_;
  bool truncated_ = false;
  bool bytes_after_zero_length_ = false;
};

namespace field_search {
// Whether NextField may use BMI1's and-not: set from the processor before
// main runs (false until then). Tests clear it to run the portable form.
extern bool use_and_not;

#if defined(__x86_64__)
// The NUL flags of the sixteen bytes kOffset bytes into the field at the
// 1-based position start, as two words, each byte's high bit set where it is
// the first NUL (higher flags may be false, the lowest never is). Only where
// use_and_not is set: the and-not is BMI1's.
template <int kOffset>
inline void NulFlagsAndNot(const char* data, std::size_t start, std::uint64_t& low, std::uint64_t& high) {
  std::uint64_t low_clear, high_clear;
  asm("mov %c[low_at](%[data],%[start]), %[low]\n\t"
      "mov %c[high_at](%[data],%[start]), %[high]\n\t"
      "andn %[high_bits], %[low], %[low_clear]\n\t"
      "andn %[high_bits], %[high], %[high_clear]\n\t"
      "add %[less_ones], %[low]\n\t"
      "add %[less_ones], %[high]\n\t"
      "and %[low_clear], %[low]\n\t"
      "and %[high_clear], %[high]"
      : [low] "=&r"(low), [high] "=&r"(high), [low_clear] "=&r"(low_clear), [high_clear] "=&r"(high_clear)
      : [data] "r"(data), [start] "r"(start), [low_at] "i"(kOffset - 1), [high_at] "i"(kOffset + 7),
        [high_bits] "r"(0x8080808080808080ULL), [less_ones] "r"(0xFEFEFEFEFEFEFEFFULL),
        "m"(*reinterpret_cast<const char(*)[16]>(data + start - 1 + kOffset)));
}

// The byte offset of the first NUL the flags of two words show (low first),
// one of which has a flag.
inline std::size_t FirstFlagged(std::uint64_t low, std::uint64_t high) {
  const unsigned bit =
      low != 0 ? static_cast<unsigned>(std::countr_zero(low)) : 64u + static_cast<unsigned>(std::countr_zero(high));
  return bit / 8;
}
#endif
}  // namespace field_search

struct Field {
  std::string_view text;
  std::size_t next;  // the position after the field's NUL, 0 after the last field
};

// The field starting at the 1-based byte position start: the text up to, not
// including, the next NUL or the end of the record. Callers loop from 1 while
// next is not 0. The field views the record and lives as long as it does.
// Inline, as the exports call it for every field of every record.
inline Field NextField(std::string_view record, std::size_t start) {
  static_assert(std::endian::native == std::endian::little);
  if (start < 1) start = 1;
  if (start > record.size()) return {{}, 0};
  const char* const first = record.data() + start - 1;
  const char* const end = record.data() + record.size();
  const char* p = first;
  const auto found = [&](const char* nul) {
    return Field{{first, static_cast<std::size_t>(nul - first)}, static_cast<std::size_t>(nul - record.data()) + 2};
  };
#if defined(__SSE2__)
  // Each field waits on the one before it, so what counts is how soon the
  // first NUL is known. The first sixteen bytes are tested as two words in
  // general registers, which load sooner than a vector; then the next
  // thirty-two at once, then sixteen at a time. Nearly every field ends within
  // the first two rounds (names and account names often run past sixteen
  // bytes), so that the branches on them are hardly ever mispredicted.
  const auto nul_flags = [](const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
  };
  if (end - p >= 16) {
#if defined(__x86_64__)
    if (field_search::use_and_not) {
      // BMI1's and-not takes a step off each test; the first thirty-two bytes
      // are tested as words, as fields of sixteen to thirty-one bytes are
      // common (names, account names). The loads are addressed from the
      // record and start, and the next position counted from start, so that
      // nothing between one field's NUL and the next field's loads waits on
      // more than one addition.
      std::uint64_t low, high;
      field_search::NulFlagsAndNot<0>(record.data(), start, low, high);
      if ((low | high) != 0) [[likely]] {
        const std::size_t length = field_search::FirstFlagged(low, high);
        return Field{{first, length}, start + length + 1};
      }
      if (end - p >= 32) {
        field_search::NulFlagsAndNot<16>(record.data(), start, low, high);
        if ((low | high) != 0) [[likely]] {
          const std::size_t length = 16 + field_search::FirstFlagged(low, high);
          return Field{{first, length}, start + length + 1};
        }
        p += 16;
      }
      p += 16;
    }
  }
  if (end - p >= 16 && p == first) {
#endif
    const std::uint64_t low = nul_flags(p), high = nul_flags(p + 8);
    if ((low | high) != 0) [[likely]] {
      // The lowest flag of a word is its first NUL; a word without a NUL has
      // no flag at all.
      const unsigned bit =
          low != 0 ? static_cast<unsigned>(std::countr_zero(low)) : 64u + static_cast<unsigned>(std::countr_zero(high));
      return found(p + bit / 8);
    }
    p += 16;
  }
  const __m128i zero = _mm_setzero_si128();
  if (end - p >= 32) {
    const auto lo = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero)));
    const auto hi = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), zero)));
    const unsigned nuls = lo | hi << 16;
    if (nuls != 0) [[likely]]
      return found(p + std::countr_zero(nuls));
    p += 32;
  }
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
    if (nuls != 0) return found(p + std::countr_zero(nuls));
  }
  // The rest of a record of 16 bytes or more: its last chunk, without the
  // bytes already seen.
  if (p != end && record.size() >= 16) {
    const std::size_t seen = static_cast<std::size_t>(16 - (end - p));
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const unsigned nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero))) >> seen;
    if (nuls != 0) return found(p + std::countr_zero(nuls));
    return {{first, static_cast<std::size_t>(end - first)}, 0};
  }
#endif
  // Eight bytes at a time: the lowest byte flagged by the zero-byte test is
  // the first NUL (higher flags may be false, the lowest never is).
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t zero_bytes = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    if (zero_bytes != 0) return found(p + std::countr_zero(zero_bytes) / 8);
  }
  for (; p < end; ++p) {
    if (*p == '\0') return found(p);
  }
  return {{first, static_cast<std::size_t>(end - first)}, 0};
}

}  // namespace velmora::acquire
