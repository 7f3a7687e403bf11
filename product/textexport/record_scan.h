// Scans of a record's text many bytes at a time, for the lines of the text
// file: most fields need no quoting, and their bytes are only looked at, not
// handled one by one. Sixteen bytes at a time with SSE2 where the processor
// has it, else eight at a time in a 64-bit word (VELMORA_PORTABLE_SCAN forces
// the word form, so that tests cover both).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) && !defined(VELMORA_PORTABLE_SCAN)
#include <emmintrin.h>
#define VELMORA_SCAN_SSE2 1
#endif

namespace velmora::textexport {

namespace record_scan {

// The n bytes at p (0 < n < 8) as two 32-bit words, some bytes in both:
// enough for the tests of whether a byte is among them.
inline void LoadShortWords(const char* p, std::size_t n, std::uint32_t& first, std::uint32_t& last) {
  if (n >= 4) {
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
  } else {
    first = static_cast<unsigned char>(p[0]) | static_cast<std::uint32_t>(static_cast<unsigned char>(p[n / 2])) << 8;
    last = static_cast<unsigned char>(p[n - 1]);
  }
}

#if VELMORA_SCAN_SSE2
inline constexpr std::size_t kStep = 16;
using Chunk = __m128i;
using Flags = unsigned;               // one bit per byte, byte 0 in bit 0
inline constexpr int kFlagShift = 1;  // from one byte's flag to the next one's
inline constexpr int kLastByteShift = 15;
inline constexpr Flags kFirstByte = 1;

inline Chunk Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline Chunk Broadcast(char c) { return _mm_set1_epi8(c); }
inline Flags Equal(Chunk chunk, Chunk c) { return static_cast<Flags>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, c))); }
inline Flags EqualAny(Chunk chunk, const Chunk (&c)[4]) {
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, c[0]), _mm_cmpeq_epi8(chunk, c[1])),
                                   _mm_or_si128(_mm_cmpeq_epi8(chunk, c[2]), _mm_cmpeq_epi8(chunk, c[3])));
  return static_cast<Flags>(_mm_movemask_epi8(any));
}
inline std::size_t FirstFlagged(Flags flags) { return static_cast<std::size_t>(std::countr_zero(flags)); }
inline std::size_t LastFlagged(Flags flags) { return static_cast<std::size_t>(31 - std::countl_zero(flags)); }
// The flags of the bytes before, and after, byte `at` of the chunk.
inline Flags FlagsBefore(Flags flags, std::size_t at) { return flags & ((1u << at) - 1); }
inline Flags FlagsAfter(Flags flags, std::size_t at) { return flags & ~((2u << at) - 1); }
// The flags of a chunk without its first n bytes, byte n becoming byte 0.
inline Flags DropFirstBytes(Flags flags, std::size_t n) { return flags >> n; }
// Flags for bytes n to the end of a chunk (0 < n < kStep).
inline Flags BytesFrom(std::size_t n) { return (0xFFFFu << n) & 0xFFFFu; }
// A chunk holding the n bytes at p (0 < n < kStep), some of them twice, and
// NULs: for the tests of whether a byte is there, without copying the bytes
// into a padded chunk on the stack first, whose load would wait for the
// copy's stores.
inline Chunk LoadShort(const char* p, std::size_t n) {
  if (n >= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + n - 8, 8);
    return _mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first));
  }
  std::uint32_t first, last;
  LoadShortWords(p, n, first, last);
  return _mm_set_epi32(0, 0, static_cast<int>(last), static_cast<int>(first));
}
// The chunk with each NUL replaced by the delimiter's byte.
inline void StoreReplaced(char* dest, Chunk chunk, Chunk delimiter) {
  const Chunk nul = _mm_cmpeq_epi8(chunk, _mm_setzero_si128());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_or_si128(chunk, _mm_and_si128(nul, delimiter)));
}
#else
inline constexpr std::size_t kStep = 8;
using Chunk = std::uint64_t;
using Flags = std::uint64_t;  // 0x80 in each flagged byte
inline constexpr int kFlagShift = 8;
inline constexpr int kLastByteShift = 56;
inline constexpr Flags kFirstByte = 0x80;
inline constexpr std::uint64_t kSevenBits = 0x7F7F7F7F7F7F7F7FULL;

inline Chunk Load(const char* p) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline Chunk Broadcast(char c) { return 0x0101010101010101ULL * static_cast<unsigned char>(c); }
// Exact: no byte is flagged that is not equal (unlike the shorter test that
// finds only the first equal byte).
inline Flags Equal(Chunk chunk, Chunk c) {
  const std::uint64_t x = chunk ^ c;
  return ~(((x & kSevenBits) + kSevenBits) | x | kSevenBits);
}
inline Flags EqualAny(Chunk chunk, const Chunk (&c)[4]) {
  return Equal(chunk, c[0]) | Equal(chunk, c[1]) | Equal(chunk, c[2]) | Equal(chunk, c[3]);
}
inline std::size_t FirstFlagged(Flags flags) { return static_cast<std::size_t>(std::countr_zero(flags)) / 8; }
inline std::size_t LastFlagged(Flags flags) { return static_cast<std::size_t>(63 - std::countl_zero(flags)) / 8; }
inline Flags FlagsBefore(Flags flags, std::size_t at) { return flags & ((std::uint64_t{1} << (8 * at)) - 1); }
inline Flags FlagsAfter(Flags flags, std::size_t at) {
  return flags & ~(((std::uint64_t{1} << (8 * at)) << 8) - 1);  // nothing after byte 7
}
inline Flags DropFirstBytes(Flags flags, std::size_t n) { return flags >> (8 * n); }
inline Flags BytesFrom(std::size_t n) { return 0x8080808080808080ULL << (8 * n); }
// A chunk holding the n bytes at p (0 < n < kStep), some of them twice, and
// NULs (as the SSE2 form's).
inline Chunk LoadShort(const char* p, std::size_t n) {
  std::uint32_t first, last;
  LoadShortWords(p, n, first, last);
  return first | static_cast<std::uint64_t>(last) << 32;
}
inline void StoreReplaced(char* dest, Chunk chunk, Chunk delimiter) {
  // Each NUL's flag 0x80 becomes 0xFF, which takes the delimiter in.
  const std::uint64_t nul_bytes = (Equal(chunk, 0) >> 7) * 0xFF;
  const std::uint64_t replaced = chunk | (nul_bytes & delimiter);
  std::memcpy(dest, &replaced, sizeof replaced);
}
#endif

}  // namespace record_scan

// A field of a record, or none (two words, so that it comes back in registers).
struct FieldSpan {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t begin = kNone;
  std::size_t end = 0;  // the field's NUL, or the end of the record
  bool found() const { return begin != kNone; }
};

// Finds the fields of a record (fields separated by NUL) that may need
// quoting: those holding a quotation mark, CR, LF or the delimiter's byte, and
// those that begin or end with a space.
class FieldFinder {
 public:
  // delimiter is not NUL.
  explicit FieldFinder(char delimiter)
      : wanted_{record_scan::Broadcast('"'), record_scan::Broadcast('\r'), record_scan::Broadcast('\n'),
                record_scan::Broadcast(delimiter)},
        delimiter_(delimiter) {}

  // The first such field from `from`, the start of a field, on. The bytes
  // scanned on the way are written to dest as they are read, each NUL
  // replaced by the delimiter: at least those up to the field found, or all
  // of the rest when none is. dest has room for the rest of the record and
  // kStep bytes more; what is written past the field found is the caller's
  // to overwrite.
  FieldSpan FindCopying(std::string_view record, std::size_t from, char* dest) const {
    using namespace record_scan;
    const Chunk& delimiter = wanted_[3];
    Carry carry;
    std::size_t offset = from;
    for (; record.size() - offset >= kStep; offset += kStep) {
      const Chunk chunk = Load(record.data() + offset);
      StoreReplaced(dest + (offset - from), chunk, delimiter);
      const FieldSpan field = Scan(record, from, offset, FlagsOf(chunk), carry);
      if (field.found()) return field;
    }
    const std::size_t left = record.size() - offset;
    if (left == 0) {
      if (carry.after_space) return FieldAround(record, from, record.size() - 1);  // the last field ends with a space
      return {};
    }
    // The rest of the record, as if NULs followed it: its end ends a field
    // as a NUL does. A long record's last chunk is read whole, its bytes
    // already scanned dropped (and written again, the same, when they are
    // this call's); a short one is copied out first.
    ChunkFlags flags;
    if (record.size() >= kStep) {
      const Chunk last = Load(record.data() + record.size() - kStep);
      if (record.size() - from >= kStep) {
        StoreReplaced(dest + (record.size() - kStep - from), last, delimiter);
      } else {
        WriteBytesReplaced(record.substr(offset), dest + (offset - from));
      }
      const ChunkFlags last_flags = FlagsOf(last);
      const std::size_t seen = kStep - left;
      flags = {DropFirstBytes(last_flags.nul, seen) | BytesFrom(left), DropFirstBytes(last_flags.space, seen),
               DropFirstBytes(last_flags.wanted, seen)};
    } else {
      WriteBytesReplaced(record.substr(offset), dest + (offset - from));
      char rest[kStep] = {};
      std::memcpy(rest, record.data() + offset, left);
      flags = FlagsOf(Load(rest));
    }
    return Scan(record, from, offset, flags, carry);
  }

 private:
  // The previous chunk's last byte, as byte 0 of the next; `from` starts a field.
  struct Carry {
    record_scan::Flags after_nul = record_scan::kFirstByte;
    record_scan::Flags after_space = 0;
  };

  // A chunk's NULs, spaces and bytes that need quoting.
  struct ChunkFlags {
    record_scan::Flags nul, space, wanted;
  };
  ChunkFlags FlagsOf(record_scan::Chunk chunk) const {
    using namespace record_scan;
    return {Equal(chunk, Broadcast('\0')), Equal(chunk, Broadcast(' ')), EqualAny(chunk, wanted_)};
  }

  // The chunk of the record at `offset`.
  FieldSpan Scan(std::string_view record, std::size_t from, std::size_t offset, const ChunkFlags& flags,
                 Carry& carry) const {
    using namespace record_scan;
    const Flags nul = flags.nul, space = flags.space;
    // The field before this chunk ends with a space.
    if (nul & carry.after_space) return FieldAround(record, from, offset - 1);
    const Flags found =
        flags.wanted | (space & ((nul << kFlagShift) | carry.after_nul)) | (space & (nul >> kFlagShift));
    if (found != 0) {
      // The field mostly starts and ends within the chunk, at its NULs around the byte.
      const std::size_t at = FirstFlagged(found);
      const Flags before = FlagsBefore(nul, at), after = FlagsAfter(nul, at);
      const std::size_t field_begin =
          before ? offset + LastFlagged(before) + 1 : StartOfField(record, from, offset + at);
      const std::size_t field_end = after ? offset + FirstFlagged(after) : EndOfField(record, offset + at);
      // The NULs that follow the end of the record stand for its end.
      return {field_begin, std::min(field_end, record.size())};
    }
    carry = {nul >> kLastByteShift, space >> kLastByteShift};
    return {};
  }

  // The field that holds the byte at `at`; it starts at `from` or later.
  static FieldSpan FieldAround(std::string_view record, std::size_t from, std::size_t at) {
    return {StartOfField(record, from, at), EndOfField(record, at)};
  }
  static std::size_t StartOfField(std::string_view record, std::size_t from, std::size_t at) {
    while (at > from && record[at - 1] != '\0') --at;
    return at;
  }
  static std::size_t EndOfField(std::string_view record, std::size_t at) {
    const std::size_t nul = record.find('\0', at);
    return nul == std::string_view::npos ? record.size() : nul;
  }

  void WriteBytesReplaced(std::string_view text, char* dest) const {
    for (const char c : text) *dest++ = c == '\0' ? delimiter_ : c;
  }

  record_scan::Chunk wanted_[4];  // the last one the delimiter's byte
  char delimiter_;
};

}  // namespace velmora::textexport
