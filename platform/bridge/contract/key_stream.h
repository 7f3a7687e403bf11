// The record file's scrambling (record_format.h): each byte of a record XORed
// with the key character its position selects. Applying it twice gives the
// text back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halyard::contract {

// XORs size bytes of a record, starting offset bytes into the record, from
// source into target (which may be the same place). Returns the bytes written
// ORed together, so that a caller sees at once whether any has its high bit.
std::uint64_t ApplyKeyStream(const char* source, char* target, std::size_t size, std::uint64_t offset);

// The same for a whole record (offset 0) from source into a distinct target,
// both of which may be read and written kKeyStreamPadding bytes past size: the
// last stretch is XORed whole, without a byte-by-byte tail. Only the first
// size bytes count towards the returned value.
inline constexpr std::size_t kKeyStreamPadding = 48;
std::uint64_t ApplyKeyStreamPadded(const char* source, char* target, std::size_t size);

// Whether the value ApplyKeyStream returned has a byte above 0x7F.
inline bool AnyHighBit(std::uint64_t ored) { return (ored & 0x8080808080808080ULL) != 0; }

}  // namespace halyard::contract
