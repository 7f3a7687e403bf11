// velmora settings, run as the real program.
#include <gtest/gtest.h>

#include "platform/sys/settings_store.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace {

using testing_support::ProcessResult;

// Each call of Settings starts a new process, so a value seen by a later call has passed through
// the store file and not through memory.
class SysSettingsCommand : public testing::Test {
 protected:
  // Puts the program and its settings subcommand before the given arguments. The store path is
  // read at each call, so a test can change store_path_ between two runs.
  ProcessResult Settings(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {testing_support::BuildPath("bin/velmora"), "settings"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProcess(argv, {{"VELMORA_SETTINGS", store_path_}});
  }

  testing_support::TempDir scratch_;
  // The config directory is not made here; the first set has to create it. The initializer needs
  // scratch_, which must stay declared above.
  std::string store_path_ = scratch_ / "config/settings.ini";
};

TEST_F(SysSettingsCommand, SetThenGetGivesTheExactValue) {
  // Every round overwrites the same key, so the last value, a=b, is the one that the store is
  // asked for after the loop.
  for (const std::string value : {"kvTransactionListGeneral", "", " padded ", "two\nlines", "a=b"}) {
    ASSERT_EQ(Settings({"set", "VAROZAVU", "Options", "kvQueryType", value}).exit_status, 0);
    const auto got = Settings({"get", "VAROZAVU", "Options", "kvQueryType"});
    EXPECT_EQ(got.exit_status, 0);
    // Exactly one newline follows the value: an empty value prints a bare newline, while an absent
    // key prints nothing and differs in its exit status.
    EXPECT_EQ(got.out, value + "\n");
  }
  // The library's own store sees what the command wrote.
  std::error_code error;
  EXPECT_EQ(velsys::SettingsStore(store_path_).Get("VAROZAVU", "Options", "kvQueryType", error), "a=b");
}

TEST_F(SysSettingsCommand, AbsentKeyExitsWithOne) {
  const auto missing_store = Settings({"get", "VAROZAVU", "Options", "kvQueryType"});
  EXPECT_EQ(missing_store.exit_status, 1);
  EXPECT_EQ(missing_store.out, "");
  // Now the store exists but holds another key, so the second get covers a missing key and not a
  // missing file.
  ASSERT_EQ(Settings({"set", "VAROZAVU", "Options", "other", "x"}).exit_status, 0);
  EXPECT_EQ(Settings({"get", "VAROZAVU", "Options", "kvQueryType"}).exit_status, 1);
}

TEST_F(SysSettingsCommand, ListPrintsEveryKeyOnOneLineEach) {
  ASSERT_EQ(Settings({"set", "VAROZAVU", "Options", "kvQueryType", "kvCOA"}).exit_status, 0);
  ASSERT_EQ(Settings({"set", "VAROZAVU", "Options", "kvTransactionSubset", ""}).exit_status, 0);
  // These names contain the listing's own separators. The slash comes out as \x2F, the equals sign
  // as \x3D and the line break as \n, so each entry stays on one line and splits unambiguously.
  ASSERT_EQ(Settings({"set", "Other/App", "S", "k=1", "line\nbreak"}).exit_status, 0);
  const auto listed = Settings({"list"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.out,
            "VAROZAVU/Options/kvQueryType=kvCOA\n"
            "VAROZAVU/Options/kvTransactionSubset=\n"
            "Other\\x2FApp/S/k\\x3D1=line\\nbreak\n");
}

TEST_F(SysSettingsCommand, FailuresAndBadUsage) {
  // Status 2 stands for a wrong command line and 4 for a request that the store itself turned
  // down.
  const struct {
    std::vector<std::string> args;
    int exit_status;
  } cases[] = {
      {{}, 2},
      {{"get", "VAROZAVU", "Options"}, 2},
      {{"set", "VAROZAVU", "Options", "k"}, 2},
      {{"frobnicate"}, 2},
      {{"set", "", "Options", "k", "v"}, 4},  // the store refuses an empty name
  };
  for (const auto& c : cases) EXPECT_EQ(Settings(c.args).exit_status, c.exit_status);

  // A store whose directory would have to be inside a file: the write fails and says so.
  velmora_test::WriteFile(scratch_ / "blocker", "");
  // Redirects the next run: blocker is a regular file, so no directory can be made under that
  // name.
  store_path_ = scratch_ / "blocker/settings.ini";
  const auto failed = Settings({"set", "VAROZAVU", "Options", "k", "v"});
  EXPECT_EQ(failed.exit_status, 4);
  EXPECT_NE(failed.err.find("cannot write the settings store"), std::string::npos);
}

}  // namespace
