#include "product/acquire/temp_record_file.h"

#include <system_error>
#include <utility>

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

std::optional<std::jthread> TempRecordFile::DeleteInBackground() {
  // The name goes here, first: a rename in the same folder would hold up its
  // removal on the thread.
  Delete();
  try {
    return std::jthread([hold = std::move(hold_)]() mutable { hold.reset(); });
  } catch (const std::system_error&) {
    return std::nullopt;  // the hold went with the thread's function
  }
}

}  // namespace velmora::acquire
