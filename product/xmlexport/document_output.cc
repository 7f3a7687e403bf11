#include "product/xmlexport/document_output.h"

#include "platform/sys/runtime_error.h"

namespace velmora::xmlexport {

DocumentOutput::DocumentOutput(util::TextOutputFile& file)
    : file_(file), buffer_(std::make_unique<char[]>(kFlushSize * 2)), capacity_(kFlushSize * 2) {}

void DocumentOutput::MakeRoom(std::size_t size) {
  Flush();
  if (size > capacity_) {
    buffer_ = std::make_unique<char[]>(size);
    capacity_ = size;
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
