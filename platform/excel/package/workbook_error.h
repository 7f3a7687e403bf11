// A workbook that cannot be read, or a save that did not complete.
#pragma once

#include <stdexcept>
#include <string>

namespace velexcel {

class WorkbookError : public std::runtime_error {
 public:
  explicit WorkbookError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace velexcel
