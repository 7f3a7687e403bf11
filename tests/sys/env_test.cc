/*
 * Runs the system environment against real files to check path mapping, error codes and
 * overriding. Paths with a drive letter go through a VELMORA_DRIVE_ variable to a temporary
 * directory, and the results are then read back through the host's own path. Operations that
 * return an error code yield false on success, so EXPECT_FALSE around them means that they worked.
 * The last test checks the numbers and texts of the runtime errors to which system errors are
 * mapped.
 */
#include "platform/sys/env.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sys/runtime_error.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velsys {
namespace {

using testing_support::TempDir;
using velmora_test::ScopedEnvVar;

TEST(SysEnv, FileOperationsMapCallerPaths) {
  TempDir scratch;
  ScopedEnvVar drive("VELMORA_DRIVE_D", scratch.path().string());
  Env& env = Env::Default();

  EXPECT_FALSE(env.CreateDirectory("D:\\out"));
  EXPECT_TRUE(env.DirectoryExists("D:\\out"));
  // Lower case, forward slashes and a trailing slash must all lead to the directory made above.
  EXPECT_TRUE(env.DirectoryExists("d:/out/"));
  EXPECT_FALSE(env.FileExists("D:\\out"));
  EXPECT_TRUE(env.CreateDirectory("D:\\out"));  // exists already
  // Only one level is made per call: D:\missing does not exist, so deeper has no parent and the
  // call fails.
  EXPECT_TRUE(env.CreateDirectory("D:\\missing\\deeper"));

  std::error_code error;
  auto file = env.OpenForWriting("D:\\out\\a.txt", error);
  ASSERT_TRUE(file) << error.message();
  EXPECT_FALSE(file->Append("hello"));
  EXPECT_FALSE(file->Close());
  EXPECT_TRUE(env.FileExists("D:\\out\\a.txt"));
  EXPECT_EQ(velmora_test::ReadFile(scratch / "out/a.txt"), "hello");

  auto reader = env.OpenForReading("D:/out\\a.txt", error);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Remaining(), 5u);
  char buffer[8];
  // Asks for 8 bytes where 5 are left: a short read returns what there is.
  EXPECT_EQ(reader->Read(buffer, sizeof buffer).bytes, 5u);
  EXPECT_EQ(reader->Remaining(), 0u);

  EXPECT_TRUE(env.DeleteFile("D:\\out"));  // a directory is not deleted
  EXPECT_FALSE(env.DeleteFile("D:\\out\\a.txt"));
  EXPECT_FALSE(env.FileExists("D:\\out\\a.txt"));
  EXPECT_EQ(env.DeleteFile("D:\\out\\a.txt"), std::errc::no_such_file_or_directory);

  EXPECT_FALSE(env.OpenForReading("D:\\out", error));
  // A directory and an absent file must stay distinguishable after the mapping to runtime error
  // numbers.
  EXPECT_EQ(RuntimeErrorFromSystemError(error), kErrPathFileAccess);
  EXPECT_FALSE(env.OpenForReading("D:\\nothing.bin", error));
  EXPECT_EQ(RuntimeErrorFromSystemError(error), kErrFileNotFound);
}

TEST(SysEnv, UnmappedDriveFailsLikeAMissingDirectory) {
  ScopedEnvVar drive("VELMORA_DRIVE_Q", std::nullopt);
  Env& env = Env::Default();
  std::error_code error;
  EXPECT_FALSE(env.DirectoryExists("Q:\\"));
  EXPECT_FALSE(env.FileExists("Q:\\a.txt"));
  EXPECT_EQ(env.CreateDirectory("Q:\\a"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(env.DeleteFile("Q:\\a.txt"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(env.OpenForWriting("Q:\\a.txt", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(env.OpenForReading("Q:\\a.txt", error));
}

TEST(SysEnv, WritableFileReportsAFailedWriteOnClose) {
  std::error_code error;
  auto file = Env::Default().OpenForWriting("/dev/full", error);
  ASSERT_TRUE(file);
  // The result is ignored because the text may only be buffered here; the device refuses it when
  // Close writes it out. The failure then sticks, so a second Close and a later Append report it
  // again.
  file->Append("buffered until close");
  EXPECT_EQ(file->Close(), std::errc::no_space_on_device);
  EXPECT_EQ(file->Close(), std::errc::no_space_on_device);
  EXPECT_EQ(file->Append("more"), std::errc::no_space_on_device);
}

TEST(SysEnv, OverrideReplacesTheCurrentEnvironmentForItsScope) {
  struct Answering : EnvWrapper {
    using EnvWrapper::EnvWrapper;
    std::string TempDirectory() override { return "/replaced"; }
  } replacement(Env::Default());
  EXPECT_EQ(&Env::Current(), &Env::Default());
  {
    ScopedEnvOverride scoped(replacement);
    EXPECT_EQ(Env::Current().TempDirectory(), "/replaced");
    // Only TempDirectory is overridden, so the code page must be the very object of the wrapped
    // environment.
    EXPECT_EQ(&Env::Current().AnsiCodePage(), &Env::Default().AnsiCodePage());
  }
  EXPECT_EQ(&Env::Current(), &Env::Default());
}

TEST(SysRuntimeError, CarriesNumberAndDescription) {
  const struct {
    int number;
    const char* description;
  } cases[] = {
      {5, "Invalid procedure call or argument"},
      {18, "User interrupt occurred"},
      {52, "Bad file name or number"},
      {62, "Input past end of file"},
      {1234, "Application-defined or object-defined error"},
  };
  for (const auto& c : cases) {
    const RuntimeError error(c.number);
    EXPECT_EQ(error.number(), c.number);
    EXPECT_EQ(error.description(), c.description);
    EXPECT_STREQ(error.what(), c.description);
  }
}

}  // namespace
}  // namespace velsys
