/*
 * Appends a JSON object per recorded put to a log file that is opened on first use and then kept
 * open. SetPath closes it, so the next Record opens the new path.
 */
#include "platform/excel/automation/excel_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/com/bstr.h"

namespace velexcel {

using enum velcom::VarEnum;
using velcom::ToUtf8;
using velcom::VARIANT;
using velcom::VARIANT_FALSE;

namespace {

nlohmann::json AsPut(const VARIANT& value) {
  switch (value.vt) {
    case VT_BSTR: return ToUtf8(value.bstrVal);
    case VT_BOOL: return value.boolVal != VARIANT_FALSE;
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_R8: return value.dblVal;
    case VT_DATE: return value.date;
    // A type without a case above, such as VT_EMPTY, is logged as null.
    default: return nullptr;
  }
}

}  // namespace

ExcelLog::~ExcelLog() {
  if (fd_ >= 0) ::close(fd_);
}

void ExcelLog::SetPath(std::string path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = std::move(path);
}

void ExcelLog::Record(std::string_view op, const VARIANT& value) {
  if (path_.empty()) return;
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // fd_ stays negative after a failed open, so the next Record tries again.
    if (fd_ < 0) return;
  }
  const nlohmann::json line = {{"op", op}, {"value", AsPut(value)}};
  // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // One write per line: lines of several processes never interleave.
  [[maybe_unused]] const ssize_t written = ::write(fd_, text.data(), text.size());
}

}  // namespace velexcel
