// Lines collected before they go to the output file, written in place: a run
// of fields is copied straight into the buffer, with no clearing or size
// bookkeeping per append.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora::textexport {

class LineBuffer {
 public:
  // Room for `size` more bytes, to be written at the pointer and committed.
  char* Room(std::size_t size) {
    if (bytes_.size() - used_ < size) [[unlikely]]
      Grow(size);
    return bytes_.data() + used_;
  }
  void Commit(std::size_t size) { used_ += size; }

  void Append(std::string_view text) {
    if (text.empty()) return;  // an empty view may hold no pointer at all
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  void Append(char c) {
    *Room(1) = c;
    ++used_;
  }

  std::string_view view() const { return {bytes_.data(), used_}; }
  std::size_t size() const { return used_; }
  void Clear() { used_ = 0; }

 private:
  [[gnu::noinline]] void Grow(std::size_t size) { bytes_.resize(std::max(bytes_.size() * 2, used_ + size)); }

  std::string bytes_;
  std::size_t used_ = 0;
};

}  // namespace velmora::textexport
