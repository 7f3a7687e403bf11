#include "product/acquire/temp_record_file.h"

namespace velmora::acquire {

std::optional<TempRecordFile> TempRecordFile::Make(velsys::Env& env, std::string_view prefix) {
  auto name = env.MakeTempFileName(prefix);
  if (!name) return std::nullopt;
  return TempRecordFile(env, std::move(*name));
}

TempRecordFile::TempRecordFile(TempRecordFile&& other) noexcept
    : env_(other.env_), path_(std::move(other.path_)) {
  other.path_.clear();
}

TempRecordFile::~TempRecordFile() { Delete(); }

void TempRecordFile::Delete() {
  if (!path_.empty() && env_->FileExists(path_)) env_->DeleteFile(path_);
}

}  // namespace velmora::acquire
