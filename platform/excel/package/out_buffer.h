// A growing byte buffer written through raw pointers: callers reserve the
// most they may write, write, then commit the end. The sheet writer emits
// millions of small pieces through it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace velexcel {

class OutBuffer {
 public:
  OutBuffer() = default;
  explicit OutBuffer(std::size_t capacity) { Grow(capacity); }

  char* Reserve(std::size_t n) {
    if (capacity_ - size_ < n) Grow(size_ + n);
    return data_.get() + size_;
  }
  void Commit(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  void Append(std::string_view text) {
    char* p = Reserve(text.size());
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    size_ += text.size();
  }

  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }

 private:
  void Grow(std::size_t need) {
    std::size_t capacity = capacity_ ? capacity_ : 4096;
    while (capacity < need) capacity *= 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace velexcel
