/*
 * Checks the making of temporary files: the form of their names, their privacy, the places where
 * none can be made, and the choice of directory. MakeTempFileName creates the file as well as
 * naming it, and gives nullopt on failure. The free function takes its directory as an argument,
 * while the environment's method takes it from TMPDIR.
 */
#include "platform/sys/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "platform/sys/env.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/child_process.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

using testing_support::TempDir;
using velmora_test::ScopedEnvVar;

TEST(SysTempFileName, CreatesAnEmptyPrivateFileOfTheNamedForm) {
  TempDir scratch;
  const std::string stem = scratch.path().string() + "/KXL";
  const std::regex number("[0-9A-F]{1,4}\\.tmp");
  std::set<std::string> names;
  // The files are not deleted between calls, so each call has to find a name that is still free.
  for (int i = 0; i < 200; ++i) {
    const auto name = MakeTempFileName("KXL", scratch.path().string());
    ASSERT_TRUE(name);
    // Asserted because the substr below relies on the stem being there.
    ASSERT_TRUE(name->starts_with(stem)) << *name;
    EXPECT_TRUE(std::regex_match(name->substr(stem.size()), number)) << *name;
    struct stat info {};
    ASSERT_EQ(::stat(name->c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(info.st_size, 0);
    names.insert(*name);
  }
  EXPECT_EQ(names.size(), 200u);
}

TEST(SysTempFileName, FailsWhereNoFileCanBeMade) {
  TempDir scratch;
  velmora_test::WriteFile(scratch / "a-file", "");
  // The scratch path, a slash and the padding make 244 characters. With /KX and FFFF.tmp that is
  // 244 + 3 + 8 = 255, which fits; with /KXL it is 256, which does not.
  const std::string long_directory = scratch / std::string(243 - scratch.path().string().size(), 'd');
  // 244 characters: room for "/KX" and the longest number, not for "/KXL" and it.
  std::filesystem::create_directory(long_directory);
  // Besides the bad directories there are two bad prefixes: one with a slash, and one with an
  // embedded NUL that only the explicit length keeps in the string.
  const struct {
    std::string prefix;
    std::string directory;
  } cases[] = {
      {"KXL", scratch / "missing"},
      {"KXL", scratch / "a-file"},
      {"KXL", long_directory},
      {"K/L", scratch.path().string()},
      {std::string("K\0L", 3), scratch.path().string()},
      {"KXL", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeTempFileName(c.prefix, c.directory), std::nullopt) << c.directory;
  }
  EXPECT_TRUE(MakeTempFileName("KX", long_directory));  // one character less fits
}

TEST(SysTempFileName, FailsInADirectoryThatIsNotWritable) {
  TempDir scratch;
  // The unprivileged user needs search permission here to reach locked; otherwise the attempt
  // would fail for the wrong reason.
  std::filesystem::permissions(scratch.path(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  const std::string locked = scratch / "locked";
  std::filesystem::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  // The superuser writes anywhere, so the attempt runs as an ordinary user then.
  velmora_test::ChildProcess attempt([&] {
    // The group goes first, since after setuid the process may no longer change it. Status 2 means
    // that the privileges could not be dropped, 1 that a file was made after all. The change
    // cannot be undone, hence the child process.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    return MakeTempFileName("KXL", locked) ? 1 : 0;
  });
  EXPECT_EQ(attempt.Wait(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST(SysTempFileName, DirectoryComesFromTmpdir) {
  TempDir scratch;
  {
    ScopedEnvVar tmpdir("TMPDIR", scratch.path().string() + "//");
    // Trailing slashes are trimmed from the variable's value.
    EXPECT_EQ(TempDirectory(), scratch.path().string());
    const auto name = Env::Default().MakeTempFileName("KPW");
    ASSERT_TRUE(name);
    EXPECT_EQ(std::filesystem::path(*name).parent_path(), scratch.path());
  }
  for (const std::optional<std::string>& unset : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnvVar tmpdir("TMPDIR", unset);
    EXPECT_EQ(TempDirectory(), "/tmp");
  }
  // A directory that is set but missing makes the call fail; there is no fallback to /tmp.
  ScopedEnvVar missing("TMPDIR", scratch / "missing");
  EXPECT_EQ(Env::Default().MakeTempFileName("KXL"), std::nullopt);
}

}  // namespace
}  // namespace velsys
