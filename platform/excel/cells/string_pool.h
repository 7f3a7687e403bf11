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
  void Insert(std::uint64_t slot);
  void Grow();

  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  static constexpr std::size_t kFirstBlockSize = std::size_t{16} << 10;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::size_t> block_sizes_;
  char* cursor_ = nullptr;
  std::size_t room_ = 0;
  // A zeroed table in memory of its own, on large pages where the system
  // offers them: lookups land at random in it, and page walks would cost
  // more than the probe.
  class SlotTable {
   public:
    SlotTable() = default;
    explicit SlotTable(std::size_t size);
    SlotTable(SlotTable&& other) noexcept;
    SlotTable& operator=(SlotTable&& other) noexcept;
    ~SlotTable();
    std::uint64_t& operator[](std::size_t i) { return data_[i]; }
    std::size_t size() const { return size_; }
    std::uint64_t* begin() const { return data_; }
    std::uint64_t* end() const { return data_ + size_; }

   private:
    std::uint64_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
  };

  std::vector<const char*> entries_;  // each points at a length prefix, then the bytes
  // Open addressing: id + 1 in the low half, the hash's high 32 bits in the high half.
  SlotTable slots_;
  std::size_t used_slots_ = 0;
};

}  // namespace velexcel
