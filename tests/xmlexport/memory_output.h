// A document written to memory instead of a file, for the writers' tests; it
// can be told to fail once a number of bytes went through, as a full disk
// does.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/codepage.h"
#include "product/util/output_file.h"
#include "product/xmlexport/document_output.h"

namespace xmlexport_test {

class MemoryFile : public velsys::WritableFile {
 public:
  MemoryFile(std::string& text, std::size_t capacity) : text_(text), capacity_(capacity) {}
  std::error_code Append(std::string_view data) override {
    if (error_) return error_;
    if (text_.size() + data.size() > capacity_) {
      error_ = std::make_error_code(std::errc::no_space_on_device);
      return error_;
    }
    text_.append(data);
    return {};
  }
  std::error_code Close() override { return error_; }

 private:
  std::string& text_;
  std::size_t capacity_;
  std::error_code error_;
};

class MemoryDocument {
 public:
  explicit MemoryDocument(std::size_t capacity = std::string::npos)
      : file_(std::make_unique<MemoryFile>(text_, capacity), velsys::CodePage::Default()), out_(file_) {}

  velmora::xmlexport::DocumentOutput& out() { return out_; }
  // Everything written so far.
  const std::string& text() {
    out_.Flush();
    return text_;
  }

 private:
  std::string text_;
  velmora::util::TextOutputFile file_;
  velmora::xmlexport::DocumentOutput out_;
};

// Fields joined into a record text, as the record file holds them.
inline std::string Record(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text.push_back('\0');
    text += fields[i];
  }
  return text;
}

}  // namespace xmlexport_test
