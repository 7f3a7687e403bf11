#include "product/xmlexport/document_output.h"

#include "platform/sys/runtime_error.h"

namespace velmora::xmlexport {

void DocumentOutput::Flush() {
  if (!buffer_.empty()) file_.Write(buffer_);
  buffer_.clear();
  if (const std::error_code error = file_.error()) {
    throw velsys::RuntimeError(velsys::RuntimeErrorFromSystemError(error));
  }
}

}  // namespace velmora::xmlexport
