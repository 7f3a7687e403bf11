// The XML document as it goes to the output file: blocks of text, each
// followed by CR LF (LF inside a block stays as it is), gathered into large
// writes. A write error stops the export: it is thrown as the run-time error
// of the failed write as soon as it is seen.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

#include "product/util/output_file.h"

namespace velmora::xmlexport {

class DocumentOutput {
 public:
  explicit DocumentOutput(util::TextOutputFile& file);
  DocumentOutput(const DocumentOutput&) = delete;
  DocumentOutput& operator=(const DocumentOutput&) = delete;

  void Append(std::string_view text) {
    char* at = Reserve(text.size());
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    Commit(at + text.size());
  }
  // Ends a block with CR LF.
  void EndBlock() {
    Append("\r\n");
    if (size_ >= kFlushSize) Flush();
  }
  void WriteLine(std::string_view text) {
    Append(text);
    EndBlock();
  }

  // Writing in place: room for at least `size` bytes from the returned
  // position; Commit(end) keeps what was written up to end. Everything
  // committed before may be written to the file by Reserve.
  char* Reserve(std::size_t size) {
    if (capacity_ - size_ < size) MakeRoom(size);
    return buffer_.get() + size_;
  }
  void Commit(char* end) { size_ = static_cast<std::size_t>(end - buffer_.get()); }

  // Hands everything gathered to the file; throws velsys::RuntimeError when
  // the file reports a write error.
  void Flush();

 private:
  static constexpr std::size_t kFlushSize = 256 * 1024;
  // The buffer starts small (most sections are a few records) and doubles
  // up to twice the flush size.
  static constexpr std::size_t kFirstCapacity = 4 * 1024;
  static constexpr std::size_t kFullCapacity = 2 * kFlushSize;
  void MakeRoom(std::size_t size);

  util::TextOutputFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

}  // namespace velmora::xmlexport
