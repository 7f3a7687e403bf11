/*
 * Turns the application's version text into a whole major number, and that number into the name
 * shown in messages.
 */
#include "product/worksheet/version_helpers.h"

#include <array>
#include <utility>

#include "platform/sys/convert.h"

namespace velmora::worksheet {

std::int32_t MajorVersionFromText(std::string_view version_text) {
  std::string kept;
  for (char c : version_text) {
    if ((c >= '0' && c <= '9') || c == '.') kept.push_back(c);
  }
  if (kept.empty()) return 0;
  const auto number = velsys::ParseNumber(kept);
  if (!number) return 0;
  // A number that RoundToInt32 cannot give a result for ends as 0, like unreadable text.
  return velsys::RoundToInt32(*number).value_or(0);
}

std::string VersionString(std::int32_t app_num) {
  static constexpr std::array<std::pair<std::int32_t, const char*>, 5> kReleases = {
      {{8, "97"}, {9, "2000"}, {10, "2002"}, {11, "2003"}, {12, "2007"}}};
  for (const auto& [number, name] : kReleases) {
    if (number == app_num) return name;
  }
  return std::to_string(app_num);
}

}  // namespace velmora::worksheet
