// The output file while an export writes it: the replacement of the file at
// its name (util::OpenOutputFile). Unless the export commits it, it is
// discarded and the previous file stays as it was: a caller must never take
// an incomplete file for a report, nor lose the last complete one to a run
// that produced nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/env.h"
#include "platform/sys/runtime_error.h"
#include "product/util/output_file.h"

namespace velmora::util {

class PendingOutputFile {
 public:
  PendingOutputFile(std::string path, std::unique_ptr<TextOutputFile> file)
      : path_(std::move(path)), file_(std::move(file)) {}
  PendingOutputFile(const PendingOutputFile&) = delete;
  PendingOutputFile& operator=(const PendingOutputFile&) = delete;
  ~PendingOutputFile() {
    if (!committed_) file_->Discard();
  }

  TextOutputFile& file() { return *file_; }

  // Closes the complete file, which takes its name now; a failure to write
  // its last part or to put it in place throws the run-time error, and the
  // previous file stays. A file that is no longer where it was written (its
  // directory removed while it was written, say) is lost to the caller:
  // path/file access error.
  void Commit() {
    if (!file_->StillInPlace())
      throw velsys::RuntimeError(velsys::kErrPathFileAccess,
                                 "The output file " + path_ + " was removed or replaced while it was written");
    if (const std::error_code error = file_->Close())
      throw velsys::RuntimeError(velsys::RuntimeErrorFromSystemError(error));
    committed_ = true;
  }

 private:
  std::string path_;
  std::unique_ptr<TextOutputFile> file_;
  bool committed_ = false;
};

}  // namespace velmora::util
