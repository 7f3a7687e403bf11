#include "platform/excel/cells/string_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace velexcel {
namespace {

std::size_t HashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The slot keeps 32 bits of the hash: they place it, and they let the table
// grow without reading a single text again.
std::uint32_t Tag(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

// Length prefix: 7 bits a byte, low bits first.
std::size_t PrefixLength(std::size_t n) {
  std::size_t bytes = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++bytes;
  }
  return bytes;
}

std::string_view Read(const char* p) {
  std::size_t length = 0;
  int shift = 0;
  unsigned char byte;
  do {
    byte = static_cast<unsigned char>(*p++);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  return {p, length};
}

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;

}  // namespace

StringPool::SlotTable::SlotTable(std::size_t size) : size_(size) {
  // A table smaller than a large page (a workbook of few texts) takes small
  // pages: a large one would be faulted in and cleared whole.
  const std::size_t wanted = size * sizeof(std::uint64_t);
  const std::size_t page = wanted >= kLargePage ? kLargePage : kSmallPage;
  bytes_ = (wanted + page - 1) / page * page;
  void* memory = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  if (bytes_ >= kLargePage) ::madvise(memory, bytes_, MADV_HUGEPAGE);
  data_ = static_cast<std::uint64_t*>(memory);  // anonymous memory comes zeroed
}

StringPool::SlotTable::SlotTable(SlotTable&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      bytes_(std::exchange(other.bytes_, 0)) {}

StringPool::SlotTable& StringPool::SlotTable::operator=(SlotTable&& other) noexcept {
  if (this != &other) {
    this->~SlotTable();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

StringPool::SlotTable::~SlotTable() {
  if (data_) ::munmap(data_, bytes_);
}

const char* StringPool::Store(std::string_view text) {
  const std::size_t need = PrefixLength(text.size()) + text.size();
  if (need > room_) {
    // Blocks start small (most workbooks hold a few texts) and double up to
    // kBlockSize.
    const std::size_t block = std::min(kBlockSize, kFirstBlockSize << std::min<std::size_t>(blocks_.size(), 8));
    const std::size_t size = need > kBlockSize / 4 ? need : std::max(block, need);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));  // written before it is read
    block_sizes_.push_back(size);
    cursor_ = blocks_.back().get();
    room_ = size;
  }
  char* start = cursor_;
  std::size_t n = text.size();
  while (n >= 0x80) {
    *cursor_++ = static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  *cursor_++ = static_cast<char>(n);
  if (!text.empty()) std::memcpy(cursor_, text.data(), text.size());
  cursor_ += text.size();
  room_ -= need;
  // A block taken for one large text is not shared with later ones.
  if (need > kBlockSize / 4) room_ = 0;
  return start;
}

std::string_view StringPool::Get(std::uint32_t id) const { return Read(entries_[id]); }

void StringPool::Insert(std::uint64_t slot) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (slot >> 32) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0) {
      slots_[i] = slot;
      ++used_slots_;
      return;
    }
  }
}

void StringPool::Grow() {
  SlotTable old = std::move(slots_);
  slots_ = SlotTable(old.size() == 0 ? 1024 : old.size() * 2);
  used_slots_ = 0;
  for (const std::uint64_t slot : old) {
    if (slot != 0) Insert(slot);
  }
}

std::uint32_t StringPool::Intern(std::string_view text) {
  if ((used_slots_ + 1) * 10 > slots_.size() * 7) Grow();
  const std::size_t hash = HashOf(text);
  const std::uint32_t tag = Tag(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) break;
    if (static_cast<std::uint32_t>(slot >> 32) == tag) {
      const auto id = static_cast<std::uint32_t>((slot & 0xFFFFFFFFu) - 1);
      if (Get(id) == text) return id;
    }
  }
  return Append(text, true);
}

std::uint32_t StringPool::Append(std::string_view text, bool shareable) {
  if (entries_.size() >= 0xFFFFFFF0u) throw std::length_error("too many distinct texts in one workbook");
  const auto id = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back(Store(text));
  if (shareable) {
    if ((used_slots_ + 1) * 10 > slots_.size() * 7) Grow();
    Insert((static_cast<std::uint64_t>(Tag(HashOf(text))) << 32) | (std::uint64_t{id} + 1));
  }
  return id;
}

std::size_t StringPool::memory_bytes() const {
  std::size_t total = entries_.capacity() * sizeof(const char*) + slots_.size() * sizeof(std::uint64_t);
  for (const std::size_t size : block_sizes_) total += size;
  return total;
}

}  // namespace velexcel
