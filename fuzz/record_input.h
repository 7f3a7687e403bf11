// The input layout of the fuzz targets that read a record file: chunks
// separated by 0x1E, their fields by 0x1F (or NUL, kept as it is), so that
// seeds stay readable. The first chunk holds the target's options, the rest
// are the records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/contract/record_format.h"

namespace velmora_fuzz {

inline std::vector<std::string> Chunks(std::string_view input) {
  std::vector<std::string> chunks;
  for (std::size_t begin = 0;;) {
    const std::size_t end = input.find('\x1E', begin);
    std::string& chunk = chunks.emplace_back(input.substr(begin, end == std::string_view::npos ? end : end - begin));
    for (char& c : chunk) {
      if (c == '\x1F') c = '\0';
    }
    if (end == std::string_view::npos) return chunks;
    begin = end + 1;
  }
}

inline std::vector<std::string_view> Fields(std::string_view chunk) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const std::size_t nul = chunk.find('\0', begin);
    fields.push_back(chunk.substr(begin, nul == std::string_view::npos ? nul : nul - begin));
    if (nul == std::string_view::npos) return fields;
    begin = nul + 1;
  }
}

// One record as the record file holds it: the length, then the text
// scrambled with the record key.
inline void AppendRecord(std::string& file, std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  const std::string_view key = halyard::contract::kRecordKey;
  for (std::size_t i = 0; i < text.size(); ++i) file.push_back(static_cast<char>(text[i] ^ key[(i + 1) % key.size()]));
}

}  // namespace velmora_fuzz
