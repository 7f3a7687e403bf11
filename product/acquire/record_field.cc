#include <cstring>

#include "product/acquire/record_file.h"

namespace velmora::acquire {

Field NextField(std::string_view record, std::size_t start) {
  if (start < 1) start = 1;
  if (start > record.size()) return {{}, 0};
  const std::size_t from = start - 1;
  const void* nul = std::memchr(record.data() + from, '\0', record.size() - from);
  if (nul == nullptr) return {record.substr(from), 0};
  const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - record.data());
  // at is the NUL's 0-based index, so at + 2 is the 1-based position after it.
  return {record.substr(from, at - from), at + 2};
}

}  // namespace velmora::acquire
