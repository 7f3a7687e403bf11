// The XML document as it goes to the output file: blocks of text, each
// followed by CR LF (LF inside a block stays as it is), gathered into large
// writes. A write error stops the export: it is thrown as the run-time error
// of the failed write as soon as it is seen.
#pragma once

#include <string>
#include <string_view>

#include "product/util/output_file.h"

namespace velmora::xmlexport {

class DocumentOutput {
 public:
  explicit DocumentOutput(util::TextOutputFile& file) : file_(file) { buffer_.reserve(kFlushSize * 2); }
  DocumentOutput(const DocumentOutput&) = delete;
  DocumentOutput& operator=(const DocumentOutput&) = delete;

  // One block: text, then CR LF.
  void WriteLine(std::string_view text) {
    buffer_.append(text);
    EndBlock();
  }

  // A block built in place: append to Block(), then call EndBlock().
  std::string& Block() { return buffer_; }
  void EndBlock() {
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushSize) Flush();
  }

  // Hands everything gathered to the file; throws velsys::RuntimeError when
  // the file reports a write error.
  void Flush();

 private:
  static constexpr std::size_t kFlushSize = 256 * 1024;
  util::TextOutputFile& file_;
  std::string buffer_;
};

}  // namespace velmora::xmlexport
