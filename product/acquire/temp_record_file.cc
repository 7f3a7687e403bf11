/*
 * Makes, moves and deletes a temporary record file; a non-empty path_ marks the object that
 * deletes it.
 */
#include "product/acquire/temp_record_file.h"

#include "product/acquire/record_file.h"

namespace velmora::acquire {
namespace {

constexpr std::string_view kRecordFilePrefixes[] = {kExportTempPrefix, kPayrollStringTempPrefix};

}  // namespace

std::optional<TempRecordFile> TempRecordFile::Make(velsys::Env& env, std::string_view prefix) {
  // Sweeps both prefixes whichever one is asked for, so either kind of export clears what the
  // other left.
  env.RemoveAbandonedTempFiles(kRecordFilePrefixes);
  auto file = env.MakeHeldTempFile(prefix);
  if (!file) return std::nullopt;
  return TempRecordFile(env, std::move(*file));
}

TempRecordFile::TempRecordFile(TempRecordFile&& other) noexcept
    : env_(other.env_), path_(std::move(other.path_)), hold_(std::move(other.hold_)) {
  // A moved-from string may keep its text; clearing it stops the source's destructor from deleting
  // the file.
  other.path_.clear();
}

// The file goes before the hold, so no sweep sees it unheld.
TempRecordFile::~TempRecordFile() { Delete(); }

void TempRecordFile::Delete() {
  if (!path_.empty() && env_->FileExists(path_)) env_->DeleteFile(path_);
}

}  // namespace velmora::acquire
