#include "product/acquire/key_stream.h"

#include <array>
#include <cstring>

#include "product/acquire/record_file.h"

namespace velmora::acquire {
namespace {

constexpr std::size_t kKeySize = kRecordKey.size();
// A block is a whole number of key periods and of 64-bit words.
constexpr std::size_t kBlock = 24;
static_assert(kBlock % kKeySize == 0 && kBlock % 8 == 0);

// Byte j of a record (from 0) is XORed with key character (j + 1) mod 6 (from
// 0), which is character ((i mod 6) + 1) counted from 1 for i = j + 1.
// Starting at stream[offset mod 6], a block's worth lines up with any offset.
constexpr std::array<unsigned char, kKeySize + kBlock> kStream = [] {
  std::array<unsigned char, kKeySize + kBlock> stream{};
  for (std::size_t k = 0; k < stream.size(); ++k) {
    stream[k] = static_cast<unsigned char>(kRecordKey[(k + 1) % kKeySize]);
  }
  return stream;
}();

}  // namespace

std::uint64_t ApplyKeyStream(const char* source, char* target, std::size_t size,
                             std::uint64_t offset) {
  const unsigned char* pattern = kStream.data() + offset % kKeySize;
  std::uint64_t key[3];
  std::memcpy(key, pattern, sizeof key);
  std::uint64_t seen = 0;
  std::size_t i = 0;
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

}  // namespace velmora::acquire
