// The record file: scrambled, length-prefixed records that the bridge writes
// for one RunExport and the component reads back. The bridge and the
// component both build on this layout and key; neither owns it.
//
// A record is a signed 32-bit little-endian length n (at least 1) followed by
// n bytes of text in the system ANSI code page, byte i (from 1) XORed with
// character (i mod 6) + 1 of kRecordKey; the key restarts with every record.
// The text's fields are separated by NUL. There is nothing else in the file:
// the records end with the file, or at a length of 0 that the file ends with.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/sys/runtime_error.h"

namespace halyard::contract {

// The scrambling key.
inline constexpr std::string_view kRecordKey = "Qz7#mK";
static_assert(kRecordKey.size() == 6);

// The bytes of a record's length.
inline constexpr std::size_t kRecordLengthBytes = 4;

// What separates a record's fields.
inline constexpr char kFieldSeparator = '\0';

// What a reader of the file gives where no further record follows (at the
// file's end, or at a length of 0 that ends it): the run-time error an export
// raises for reading past the end of a file.
inline constexpr int kNoFurtherRecord = velsys::kErrInputPastEndOfFile;

}  // namespace halyard::contract
