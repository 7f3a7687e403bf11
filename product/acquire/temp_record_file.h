// The temporary record file an export names for the bridge: created empty
// with a unique name, and deleted when the export is done with it, on every
// path (it holds payroll data). While the export runs it holds the file, so
// that when it is killed and cannot delete it, a later export can tell the
// file is abandoned and remove it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/sys/env.h"

namespace velmora::acquire {

class TempRecordFile {
 public:
  // Removes what killed exports left first. Empty when no temporary name
  // could be had.
  static std::optional<TempRecordFile> Make(velsys::Env& env, std::string_view prefix);

  TempRecordFile(TempRecordFile&& other) noexcept;
  TempRecordFile& operator=(TempRecordFile&&) = delete;
  TempRecordFile(const TempRecordFile&) = delete;
  ~TempRecordFile();

  const std::string& path() const { return path_; }
  // Deletes the file now (an export that reuses the name for several
  // queries deletes it after each); the name stays.
  void Delete();
  // Deletes the file now and lets go of it on a thread of its own, which the
  // caller joins by dropping what this returns (empty when no thread could be
  // had: then it was let go of here). The last close of a large deleted file
  // frees its cached pages, some milliseconds an output's commit (its last
  // flush and its rename) can run beside. Once the export has read the file:
  // its reader closed, the bridge done with it.
  [[nodiscard]] std::optional<std::jthread> DeleteInBackground();

 private:
  TempRecordFile(velsys::Env& env, velsys::Env::HeldTempFile file)
      : env_(&env), path_(std::move(file.name)), hold_(std::move(file.hold)) {}
  velsys::Env* env_;
  std::string path_;
  // Of the file first made at the name. One the bridge makes anew after
  // Delete() is not held, but is in use only while it is new: the bridge
  // writes it, and the export opens it as soon as the bridge returns.
  std::unique_ptr<velsys::Env::Lock> hold_;
};

}  // namespace velmora::acquire
