// Bytes on a cache-line boundary: the kernel copies a file's pages into an
// aligned buffer markedly faster than into one a few bytes off.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace velmora::acquire {

class AlignedBuffer {
 public:
  // padding more bytes may be read and written past size; all start as 0.
  AlignedBuffer(std::size_t size, std::size_t padding)
      : bytes_(static_cast<char*>(::operator new[](size + padding, kAlignment))), size_(size) {
    std::memset(bytes_.get(), 0, size + padding);
  }

  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::align_val_t kAlignment{64};
  struct Free {
    void operator()(char* p) const { ::operator delete[](p, kAlignment); }
  };
  std::unique_ptr<char[], Free> bytes_;
  std::size_t size_;
};

}  // namespace velmora::acquire
