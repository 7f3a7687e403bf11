/*
 * Converts the caller's BSTR arguments to UTF-8 values and back.
 */
#include "product/frame/export_arguments.h"

#include "platform/com/bstr.h"

namespace velmora::frame {

acquire::ExportQueryOptions ReadOptionArguments(const OptionArguments& arguments) {
  acquire::ExportQueryOptions options;
  // Pairs by position, so arguments must follow the order of kOptionArguments.
  for (std::size_t i = 0; i < arguments.size(); ++i) options[kOptionArguments[i]] = velcom::ToUtf8(*arguments[i]);
  return options;
}

void UpdateCallerString(velcom::BSTR* target, const std::string& value) {
  // An equal text leaves the caller's BSTR in place, pointer included.
  if (velcom::ToUtf8(*target) == value) return;
  velcom::SysFreeString(*target);
  *target = velcom::AllocFromUtf8(value);
}

}  // namespace velmora::frame
