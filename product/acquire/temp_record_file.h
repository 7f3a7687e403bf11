// The temporary record file an export names for the bridge: created empty
// with a unique name, and deleted when the export is done with it, on every
// path (it holds payroll data).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/env.h"

namespace velmora::acquire {

class TempRecordFile {
 public:
  // Empty when no temporary name could be had.
  static std::optional<TempRecordFile> Make(velsys::Env& env, std::string_view prefix);

  TempRecordFile(TempRecordFile&& other) noexcept;
  TempRecordFile& operator=(TempRecordFile&&) = delete;
  TempRecordFile(const TempRecordFile&) = delete;
  ~TempRecordFile();

  const std::string& path() const { return path_; }
  // Deletes the file now (an export that reuses the name for several
  // queries deletes it after each); the name stays.
  void Delete();

 private:
  TempRecordFile(velsys::Env& env, std::string path) : env_(&env), path_(std::move(path)) {}
  velsys::Env* env_;
  std::string path_;
};

}  // namespace velmora::acquire
