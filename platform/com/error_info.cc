/*
 * Holds one failure description per thread, which a later failure overwrites.
 */
#include "platform/com/error_info.h"

namespace velcom {
namespace {
thread_local std::optional<ErrorInfo> pending;
}

void SetErrorInfo(ErrorInfo info) { pending = std::move(info); }

std::optional<ErrorInfo> TakeErrorInfo(HRESULT code) {
  std::optional<ErrorInfo> out = std::move(pending);
  // Moving from an optional leaves it engaged, so the slot needs an explicit reset.
  pending.reset();
  if (out && out->code != code) return std::nullopt;
  return out;
}

}  // namespace velcom
