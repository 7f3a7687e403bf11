#include "platform/bridge/contract/key_stream.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/bridge/contract/record_format.h"

namespace halyard::contract {
namespace {

constexpr std::size_t kKeySize = kRecordKey.size();
// A block is a whole number of key periods and of 64-bit words; a wide block
// one of key periods and of 16-byte vectors.
constexpr std::size_t kBlock = 24;
constexpr std::size_t kWideBlock = 48;
static_assert(kBlock % kKeySize == 0 && kBlock % 8 == 0);
static_assert(kWideBlock % kKeySize == 0 && kWideBlock % 16 == 0 && kWideBlock % kBlock == 0);

// Byte j of a record (from 0) is XORed with key character (j + 1) mod 6 (from
// 0), which is character ((i mod 6) + 1) counted from 1 for i = j + 1.
// Starting at stream[offset mod 6], a block's worth lines up with any offset.
constexpr std::array<unsigned char, kKeySize + kWideBlock> kStream = [] {
  std::array<unsigned char, kKeySize + kWideBlock> stream{};
  for (std::size_t k = 0; k < stream.size(); ++k) {
    stream[k] = static_cast<unsigned char>(kRecordKey[(k + 1) % kKeySize]);
  }
  return stream;
}();

#if defined(__SSE2__)
// Loads at kFirstBytes + 48 - n give n bytes of 0xFF, then 0.
constexpr std::array<unsigned char, 2 * kWideBlock> kFirstBytes = [] {
  std::array<unsigned char, 2 * kWideBlock> mask{};
  for (std::size_t k = 0; k < kWideBlock; ++k) mask[k] = 0xFF;
  return mask;
}();
#endif

}  // namespace

std::uint64_t ApplyKeyStreamPadded(const char* source, char* target, std::size_t size) {
  static_assert(kKeyStreamPadding == kWideBlock);
#if defined(__SSE2__)
  const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
  const auto store = [](char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  const __m128i key0 = load(kStream.data()), key1 = load(kStream.data() + 16), key2 = load(kStream.data() + 32);
  __m128i seen = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + kWideBlock <= size; i += kWideBlock) {
    const __m128i a = _mm_xor_si128(load(source + i), key0);
    const __m128i b = _mm_xor_si128(load(source + i + 16), key1);
    const __m128i c = _mm_xor_si128(load(source + i + 32), key2);
    store(target + i, a);
    store(target + i + 16, b);
    store(target + i + 32, c);
    seen = _mm_or_si128(seen, _mm_or_si128(a, _mm_or_si128(b, c)));
  }
  if (i < size) {
    // The last block, whole; the bytes past size are left out of what is seen.
    const unsigned char* mask = kFirstBytes.data() + kWideBlock - (size - i);
    const __m128i a = _mm_xor_si128(load(source + i), key0);
    const __m128i b = _mm_xor_si128(load(source + i + 16), key1);
    const __m128i c = _mm_xor_si128(load(source + i + 32), key2);
    store(target + i, a);
    store(target + i + 16, b);
    store(target + i + 32, c);
    seen = _mm_or_si128(
        seen, _mm_or_si128(_mm_and_si128(a, load(mask)),
                           _mm_or_si128(_mm_and_si128(b, load(mask + 16)), _mm_and_si128(c, load(mask + 32)))));
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &seen, sizeof halves);
  return halves[0] | halves[1];
#else
  return ApplyKeyStream(source, target, size, 0);
#endif
}

std::uint64_t ApplyKeyStream(const char* source, char* target, std::size_t size, std::uint64_t offset) {
  const unsigned char* pattern = kStream.data() + offset % kKeySize;
  std::uint64_t key[3];
  std::memcpy(key, pattern, sizeof key);
  std::uint64_t seen = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size >= kWideBlock) {
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128i key0 = load(pattern), key1 = load(pattern + 16), key2 = load(pattern + 32);
    __m128i wide_seen = _mm_setzero_si128();
    for (; i + kWideBlock <= size; i += kWideBlock) {
      const __m128i a = _mm_xor_si128(load(source + i), key0);
      const __m128i b = _mm_xor_si128(load(source + i + 16), key1);
      const __m128i c = _mm_xor_si128(load(source + i + 32), key2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i + 16), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i + 32), c);
      wide_seen = _mm_or_si128(wide_seen, _mm_or_si128(a, _mm_or_si128(b, c)));
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &wide_seen, sizeof halves);
    seen = halves[0] | halves[1];
  }
#endif
  // i is a whole number of blocks here.
  for (; i + kBlock <= size; i += kBlock) {
    std::uint64_t word[3];
    std::memcpy(word, source + i, sizeof word);
    word[0] ^= key[0];
    word[1] ^= key[1];
    word[2] ^= key[2];
    std::memcpy(target + i, word, sizeof word);
    seen |= word[0] | word[1] | word[2];
  }
  for (; i + 8 <= size; i += 8) {  // i mod 24 is 0, 8 or 16 here
    std::uint64_t word;
    std::memcpy(&word, source + i, sizeof word);
    word ^= key[(i % kBlock) / 8];
    std::memcpy(target + i, &word, sizeof word);
    seen |= word;
  }
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(source[i] ^ pattern[i % kBlock]);
    target[i] = static_cast<char>(byte);
    seen |= byte;
  }
  return seen;
}

}  // namespace halyard::contract
