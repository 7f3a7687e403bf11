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
#include "tests/support/memory_file.h"

namespace xmlexport_test {

class MemoryDocument {
 public:
  explicit MemoryDocument(std::size_t capacity = std::string::npos)
      : file_(std::make_unique<testing_support::MemoryWritableFile>(text_, capacity), velsys::CodePage::Default()),
        out_(file_) {}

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
