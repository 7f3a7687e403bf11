// The workbook's texts, each stored once in large blocks and known by a dense
// 32-bit id. Ids below the count of the file's shared strings are those
// strings' own indexes, so cells that keep them keep their references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velexcel {

class StringPool {
 public:
  StringPool() = default;
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // The id of an equal text interned before, or a new one.
  std::uint32_t Intern(std::string_view text);
  // Always a new id. A text that is not `shareable` (a formatted shared
  // string) is never handed out by Intern for an equal plain text.
  std::uint32_t Append(std::string_view text, bool shareable);

  std::string_view Get(std::uint32_t id) const;
  std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::size_t memory_bytes() const;

 private:
  const char* Store(std::string_view text);
  void Insert(std::uint32_t id, std::size_t hash);
  void Grow();

  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::size_t> block_sizes_;
  char* cursor_ = nullptr;
  std::size_t room_ = 0;
  std::vector<const char*> entries_;  // each points at a length prefix, then the bytes
  // Open addressing: id + 1 in the low half, the hash's high bits in the high half.
  std::vector<std::uint64_t> slots_;
  std::size_t used_slots_ = 0;
};

}  // namespace velexcel
