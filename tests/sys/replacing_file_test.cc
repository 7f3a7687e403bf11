// Env::OpenForReplacing on the real system: what is beside the target while
// it is written, replacements that killed processes left behind, and the
// names that are written directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "platform/sys/env.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

namespace fs = std::filesystem;
using velmora_test::ReadFile;
using velmora_test::WriteFile;

// A set makes the comparisons independent of the order in which the directory is read, which is
// unspecified.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class SysReplacingFile : public testing::Test {
 protected:
  // Records a failure but still returns the pointer, which may be null, so callers assert on it
  // before using it.
  std::unique_ptr<WritableFile> Open(const fs::path& path) {
    std::error_code error;
    auto file = Env::Default().OpenForReplacing(path.string(), error);
    EXPECT_TRUE(file) << path << ": " << error.message();
    return file;
  }

  // Must stay declared before target_, whose initializer uses it.
  testing_support::TempDir dir_;
  const fs::path target_ = dir_ / "out.csv";
};

TEST_F(SysReplacingFile, WhileWrittenTheNewVersionIsAPrivateFileBesideTheOld) {
  WriteFile(target_, "old");
  auto file = Open(target_);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Append("new"));
  // Taken before Close, the only time when both the old file and its replacement are there.
  const std::set<std::string> names = Entries(dir_.path());
  ASSERT_EQ(names.size(), 2u);
  // Two distinct names cannot both be out.csv, so the search finds one; the size assertion above
  // guards the dereference.
  const std::string scratch = *std::find_if(names.begin(), names.end(), [](auto& n) { return n != "out.csv"; });
  EXPECT_TRUE(std::regex_match(scratch, std::regex(R"(\.out\.csv\.[0-9A-F]{8}\.partial)"))) << scratch;
  // The mask leaves the nine permission bits, which must be exactly 0600.
  EXPECT_EQ(fs::status(dir_ / scratch).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(file->StillInPlace());
  // Readers of the target see the old bytes until Close puts the new version in its place.
  EXPECT_EQ(ReadFile(target_), "old");
  EXPECT_FALSE(file->Close());
  EXPECT_TRUE(file->StillInPlace());
  EXPECT_EQ(ReadFile(target_), "new");
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"out.csv"});
}

// A killed export leaves its replacement: the next one of the same target
// removes it, but never one that a running export holds, nor another
// target's.
TEST_F(SysReplacingFile, ReplacementsNoOneHoldsAreRemovedByTheNextOfTheSameTarget) {
  WriteFile(dir_ / ".out.csv.0000ABCD.partial", "killed half-way");
  WriteFile(dir_ / ".other.csv.0000ABCD.partial", "another target's");
  // Has the right start and end, but notmine is not eight hexadecimal digits, so it must survive
  // the clean-up.
  WriteFile(dir_ / ".out.csv.notmine.partial", "not a replacement's name");
  // The leftovers have to exist before this call, since opening is what removes them.
  auto running = Open(target_);  // a running export of the same target
  ASSERT_TRUE(running);
  const std::set<std::string> with_running = Entries(dir_.path());
  EXPECT_FALSE(with_running.count(".out.csv.0000ABCD.partial"));

  auto file = Open(target_);
  ASSERT_TRUE(file);
  // The target does not exist yet, so the first listing holds three names: the two foreign files
  // and the running replacement. The second replacement makes four; a count of three would mean
  // that the running one was taken for a leftover.
  EXPECT_EQ(Entries(dir_.path()).size(), with_running.size() + 1) << "the running export's replacement was removed";
  EXPECT_FALSE(file->Append("second"));
  EXPECT_FALSE(file->Close());
  // Closes after the second export, so its text is what the target holds in the end: the last
  // Close wins.
  EXPECT_FALSE(running->Append("first"));
  EXPECT_FALSE(running->Close());
  EXPECT_EQ(ReadFile(target_), "first");
  EXPECT_EQ(Entries(dir_.path()),
            (std::set<std::string>{"out.csv", ".other.csv.0000ABCD.partial", ".out.csv.notmine.partial"}));
}

TEST_F(SysReplacingFile, FifosAndDevicesAreWrittenDirectly) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a FIFO waits for the other end, so the reader needs its own thread. It reads until the
  // writer closes, and read may be looked at only after the join.
  std::thread reader([&] { read = ReadFile(fifo); });
  auto file = Open(fifo);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Append("through the pipe"));
  EXPECT_FALSE(file->Close());
  reader.join();
  EXPECT_EQ(read, "through the pipe");
  // A replacement by rename would have left a regular file here.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"pipe"});

  for (const char* device : {"/dev/null", "/dev/zero"}) {
    auto direct = Open(device);
    ASSERT_TRUE(direct) << device;
    EXPECT_FALSE(direct->Append("")) << device;
    direct->Discard();  // a device is only closed
    EXPECT_TRUE(fs::exists(device)) << device;
  }
}

TEST_F(SysReplacingFile, ADirectoryOrAMissingFolderIsRefusedAndNothingIsMade) {
  fs::create_directory(dir_ / "folder");
  // An existing directory, a parent that does not exist, and a parent that is a regular file.
  for (const fs::path path : {dir_ / "folder", dir_ / "missing/out.csv", dir_ / "out.csv/x"}) {
    // Written afresh each round, so that out.csv is a file when the third path tries to use it as
    // a folder.
    WriteFile(target_, "old");
    std::error_code error;
    EXPECT_FALSE(Env::Default().OpenForReplacing(path.string(), error)) << path;
    EXPECT_TRUE(error) << path;
    // No partial file may remain beside the target after a refusal.
    EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"folder", "out.csv"})) << path;
    EXPECT_TRUE(fs::is_empty(dir_ / "folder")) << path;
  }
}

}  // namespace
}  // namespace velsys
