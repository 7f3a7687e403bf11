// A text output file whose bytes land in a string, for the writer's own tests.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/codepage.h"
#include "product/util/output_file.h"
#include "tests/support/memory_file.h"

namespace textexport_test {

// Text written in Windows-1252 into `bytes`.
inline std::unique_ptr<velmora::util::TextOutputFile> MemoryOutput(std::string& bytes) {
  return std::make_unique<velmora::util::TextOutputFile>(std::make_unique<testing_support::MemoryWritableFile>(bytes),
                                                         velsys::CodePage::Default());
}

// Fields joined by NUL, as a record holds them.
inline std::string Record(std::initializer_list<std::string> fields) {
  std::string record;
  for (const std::string& field : fields) {
    if (&field != fields.begin()) record.push_back('\0');
    record.append(field);
  }
  return record;
}

}  // namespace textexport_test
