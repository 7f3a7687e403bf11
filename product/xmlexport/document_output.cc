#include "product/xmlexport/document_output.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/runtime_error.h"

namespace velmora::xmlexport {

DocumentOutput::DocumentOutput(util::TextOutputFile& file)
    : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kFirstCapacity)), capacity_(kFirstCapacity) {}

void DocumentOutput::MakeRoom(std::size_t size) {
  if (size_ <= kFullCapacity && size <= kFullCapacity - size_) {
    // Only a buffer still short of its full size lacks room here: it doubles
    // and keeps what it holds, so the file sees the writes a full one makes.
    std::size_t capacity = capacity_;
    while (capacity - size_ < size) capacity *= 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
    return;
  }
  Flush();
  const std::size_t capacity = std::max(size, kFullCapacity);
  if (capacity > capacity_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
    capacity_ = capacity;
  }
}

void DocumentOutput::Flush() {
  if (size_ > 0) file_.Write(std::string_view(buffer_.get(), size_));
  size_ = 0;
  if (const std::error_code error = file_.error()) {
    throw velsys::RuntimeError(velsys::RuntimeErrorFromSystemError(error));
  }
}

}  // namespace velmora::xmlexport
