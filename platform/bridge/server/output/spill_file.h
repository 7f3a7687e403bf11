// Where an export's data records wait while they are counted: the count
// leads the record file, so the rows are written first to an unnamed file
// beside it (never visible, gone with the process whatever happens) and
// copied after the company record and the header. Where the file system makes
// no unnamed files, a private named one is made and removed at once.
#pragma once

#include <string>
#include <system_error>

#include "platform/sys/file.h"
#include "platform/sys/unique_fd.h"

namespace halyard {

class SpillFile final : public velsys::WritableFile {
 public:
  // An unnamed file in `directory`; check error() before use.
  explicit SpillFile(const std::string& directory);

  std::error_code Append(std::string_view data) override;
  // Writes what is buffered; the file stays open for CopyTo.
  std::error_code Close() override;
  std::error_code error() const { return error_; }

  // Appends the whole spill to the open descriptor `out`.
  std::error_code CopyTo(int out);

 private:
  std::error_code Flush();
  velsys::UniqueFd fd_;
  std::string buffer_;
  std::error_code error_;
};

// A WritableFile into a string.
class MemoryFile final : public velsys::WritableFile {
 public:
  explicit MemoryFile(std::string& target) : target_(target) {}
  std::error_code Append(std::string_view data) override {
    target_ += data;
    return {};
  }
  std::error_code Close() override { return {}; }

 private:
  std::string& target_;
};

// Writes all of `data` to `fd`.
std::error_code WriteAll(int fd, std::string_view data);

}  // namespace halyard
