// The output file while an export writes it. Unless the export commits it,
// it is closed and removed: a caller must never take an incomplete file for
// a report. A device or pipe named as the output is never removed, nor a file
// that took the output's name while it was written.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/env.h"
#include "platform/sys/runtime_error.h"
#include "product/util/output_file.h"

namespace velmora::util {

class PendingOutputFile {
 public:
  PendingOutputFile(velsys::Env& env, std::string path, std::unique_ptr<TextOutputFile> file)
      : env_(env), path_(std::move(path)), file_(std::move(file)) {}
  PendingOutputFile(const PendingOutputFile&) = delete;
  PendingOutputFile& operator=(const PendingOutputFile&) = delete;
  ~PendingOutputFile() {
    if (committed_) return;
    file_->Close();
    if (file_->StillInPlace() && env_.FileExists(path_)) env_.DeleteFile(path_);
  }

  TextOutputFile& file() { return *file_; }

  // Closes the complete file (closing again is harmless) and keeps it; a
  // failure to write its last part throws the run-time error, and the file
  // is removed. A file that is no longer at its name (its directory removed
  // while it was written, say) is lost to the caller: path/file access error.
  void Commit() {
    if (const std::error_code error = file_->Close())
      throw velsys::RuntimeError(velsys::RuntimeErrorFromSystemError(error));
    if (!file_->StillInPlace())
      throw velsys::RuntimeError(velsys::kErrPathFileAccess,
                                 "The output file " + path_ + " was removed or replaced while it was written");
    committed_ = true;
  }

 private:
  velsys::Env& env_;
  std::string path_;
  std::unique_ptr<TextOutputFile> file_;
  bool committed_ = false;
};

}  // namespace velmora::util
