// BackgroundSync and the replacements that use it, on real descriptors: a
// flush's failure is kept for the writer, and a replacement long enough to be
// flushed along the way reaches its name whole.
#include "platform/sys/background_sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/sys/env.h"
#include "platform/sys/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

// Every request made before Stop is served; Stop reports what the system
// said of the flushes.
TEST(SysBackgroundSync, StopReportsTheFirstFailedFlush) {
  testing_support::TempDir dir;
  const std::string file = dir / "data";
  struct Case {
    const char* what;
    std::string path;
    int requests;
    bool fails;
  } const cases[] = {
      {"a file never asked for", file, 0, false},
      {"a file flushed", file, 3, false},
      {"a device that cannot be flushed", "/dev/null", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UniqueFd fd(::open(c.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    BackgroundSync sync;
    for (int i = 0; i < c.requests; ++i) {
      ASSERT_EQ(::write(fd.get(), "data", 4), 4);
      sync.Request(fd.get());
    }
    const std::error_code error = sync.Stop();
    if (c.fails) {
      EXPECT_EQ(error, std::errc::invalid_argument);
    } else {
      EXPECT_FALSE(error) << error.message();
    }
    EXPECT_EQ(sync.Stop(), error);  // and stays
  }
}

// 40 MiB: several flushes along the way, then the final sync and the rename.
TEST(SysBackgroundSync, AReplacementFlushedAlongTheWayReachesItsNameWhole) {
  testing_support::TempDir dir;
  const auto target = dir / "out.csv";
  velmora_test::WriteFile(target, "old");
  std::error_code error;
  auto file = Env::Default().OpenForReplacing(target, error);
  ASSERT_TRUE(file) << error.message();
  std::string line(1000, 'x');
  std::string expected;
  for (int i = 0; i < 40 * 1024; ++i) {
    line.replace(0, 8, std::to_string(10000000 + i));
    ASSERT_FALSE(file->Append(line));
    expected += line;
  }
  EXPECT_EQ(velmora_test::ReadFile(target), "old");
  ASSERT_FALSE(file->Close());
  EXPECT_TRUE(velmora_test::ReadFile(target) == expected);
}

}  // namespace
}  // namespace velsys
