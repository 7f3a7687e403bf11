/*
 * Builds one JSON line from a call's arguments and settings and appends it to the file HALYARD_LOG
 * names. Logging is best effort: a failed open or write is passed over, and the caller gets no
 * error.
 */
#include "platform/bridge/server/call_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/sys/convert.h"

namespace halyard {

void LogCall(const std::string& file, double low_date, double high_date, const SettingsMap& settings) {
  const char* path = std::getenv("HALYARD_LOG");
  if (path == nullptr || *path == '\0') return;
  // The ordered variant keeps insertion order, so the members come out as file, low, high,
  // settings.
  nlohmann::ordered_json line;
  line["file"] = file;
  line["low"] = velsys::FormatIsoDateTime(low_date);
  line["high"] = velsys::FormatIsoDateTime(high_date);
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  for (const auto& [key, value] : settings) values[key] = value;
  line["settings"] = std::move(values);
  // Invalid UTF-8 becomes U+FFFD; the default handler would throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // One write with O_APPEND: lines of concurrent servers never interleave.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

}  // namespace halyard
