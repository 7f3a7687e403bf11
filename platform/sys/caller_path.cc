/*
 * Turns a path with either slash and an optional drive prefix into a host path, asking a lookup
 * function for the drive's directory. With "/srv/data/" for D, "d:\a\b" becomes "/srv/data/a/b".
 */
#include "platform/sys/caller_path.h"

#include <algorithm>
#include <cstdlib>

namespace velsys {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::string> DriveRootFromEnvironment(char drive) {
  drive = UpperCase(drive);
  if (!IsDriveLetter(drive)) return std::nullopt;
  const std::string variable = std::string("VELMORA_DRIVE_") + drive;
  if (const char* root = std::getenv(variable.c_str()); root != nullptr) {
    // A variable that is set but empty unmaps its drive, even C, which otherwise defaults to "/".
    if (*root == '\0') return std::nullopt;
    return std::string(root);
  }
  if (drive == 'C') return std::string("/");
  return std::nullopt;
}

std::optional<std::string> MapCallerPath(std::string_view path, const DriveRoots& roots) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string host(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  // Without a drive prefix only the slashes change; a relative path stays relative.
  if (host.size() < 2 || host[1] != ':' || !IsDriveLetter(host[0])) return host;

  std::optional<std::string> root = roots(UpperCase(host[0]));
  if (!root || root->empty()) return std::nullopt;
  std::string_view rest = std::string_view(host).substr(2);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string mapped = *root;
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  if (rest.empty()) return mapped;
  // A root of "/" kept its slash above, so adding another would give "//name".
  if (mapped.back() != '/') mapped.push_back('/');
  mapped.append(rest);
  return mapped;
}

std::optional<std::string> MapCallerPath(std::string_view path) {
  return MapCallerPath(path, DriveRootFromEnvironment);
}

}  // namespace velsys
