// The scratch file a save keeps its compressed parts in holds the workbook's
// data: it is the user's alone (0600) whatever the umask, and has no name.
#include "platform/excel/package/scratch_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The permission bits of the file this process has open in `dir`, found
// through /proc/self/fd (an unnamed file shows as "DIR/#INODE (deleted)").
std::optional<mode_t> ModeOfOpenFileIn(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (ec || target.parent_path() != dir) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  }
  return std::nullopt;
}

TEST(ScratchFile, IsTheUsersAloneAndUnnamed) {
  testing_support::TempDir dir;
  const mode_t old_umask = ::umask(0);
  {
    velexcel::ScratchFile scratch(dir.path());
    scratch.Append("payroll", 7);
    EXPECT_EQ(ModeOfOpenFileIn(dir.path()), std::optional<mode_t>(0600));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  ::umask(old_umask);
}

}  // namespace
