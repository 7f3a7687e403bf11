/*
 * Converts GUIDs to and from registry text, sharing the parser in guid.h so that run-time strings
 * and code literals follow the same rules.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace velcom {

std::optional<GUID> GuidFromString(std::string_view text) { return detail::ParseGuid(text); }

std::string GuidToString(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.data1),
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                g.data4[7]);
  return text;
}

int StringFromGuid2(const GUID& guid, OLECHAR* buffer, int capacity) {
  const std::string text = GuidToString(guid);
  // The text is 38 characters long, so a capacity of 39 succeeds, while 38 returns 0 and leaves
  // the buffer untouched.
  const int needed = static_cast<int>(text.size()) + 1;
  if (buffer == nullptr || capacity < needed) return 0;
  for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<OLECHAR>(text[i]);
  buffer[text.size()] = 0;
  return needed;
}

}  // namespace velcom
