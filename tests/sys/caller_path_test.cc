/*
 * Checks how a path as a caller writes it, with backslashes and drive letters, becomes a host
 * path. The first test supplies the drive roots itself, and the second has them read from the
 * environment. An empty optional means that the path cannot be mapped.
 */
#include "platform/sys/caller_path.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

TEST(SysCallerPath, MapsSeparatorsAndDrives) {
  // The roots differ in form on purpose: D ends in a slash, which must not be doubled, and E is
  // relative and needs one added.
  const std::map<char, std::string> drives = {{'C', "/"}, {'D', "/srv/data/"}, {'E', "rel"}};
  const DriveRoots roots = [&](char drive) -> std::optional<std::string> {
    // The table has upper-case letters alone, so "c:/a/b" maps only if the letter is raised before
    // this is called.
    const auto found = drives.find(drive);
    if (found == drives.end()) return std::nullopt;
    return found->second;
  };
  const struct {
    std::string caller;
    std::optional<std::string> host;
  } cases[] = {
      {"C:\\a\\b\\out.xml", "/a/b/out.xml"},
      {"c:/a/b", "/a/b"},
      {"C:\\", "/"},
      {"C:", "/"},
      {"D:\\reports\\x.csv", "/srv/data/reports/x.csv"},
      {"d:\\\\x", "/srv/data/x"},
      {"D:x.csv", "/srv/data/x.csv"},
      {"E:\\x", "rel/x"},
      {"F:\\x", std::nullopt},  // not mapped
      {"/abs\\mixed/path", "/abs/mixed/path"},
      {"relative\\dir\\file", "relative/dir/file"},
      {"report.xml", "report.xml"},
      {"", ""},
      {"1:\\x", "1:/x"},  // not a drive letter
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MapCallerPath(c.caller, roots), c.host) << c.caller;
}

TEST(SysCallerPath, DrivesComeFromTheEnvironment) {
  velmora_test::ScopedEnvVar d("VELMORA_DRIVE_D", "/mnt/d");
  velmora_test::ScopedEnvVar c("VELMORA_DRIVE_C", std::nullopt);
  // Set but empty counts as not mapped, while an unset C falls back to "/". Other drives, such as
  // Q, have no such fallback.
  velmora_test::ScopedEnvVar g("VELMORA_DRIVE_G", "");
  EXPECT_EQ(MapCallerPath("d:\\x"), "/mnt/d/x");
  EXPECT_EQ(MapCallerPath("C:\\x"), "/x");
  EXPECT_EQ(MapCallerPath("G:\\x"), std::nullopt);
  EXPECT_EQ(MapCallerPath("Q:\\x"), std::nullopt);
  // The environment is read again on each call, so the new root takes effect at once.
  velmora_test::ScopedEnvVar remapped("VELMORA_DRIVE_C", "/home/c");
  EXPECT_EQ(MapCallerPath("C:\\x"), "/home/c/x");
}

}  // namespace
}  // namespace velsys
