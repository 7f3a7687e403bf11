// The demo company holds payroll data (social security numbers among it):
// whether the bridge makes it on first use or `halyard demo-company --out`
// writes it, it is 0600 in folders that are 0700, under the usual umask.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/bridge_environment.h"

namespace {

using testing_support::BuildPath;
using testing_support::RunProcess;

class PrivateFiles : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    old_umask_ = ::umask(022);  // what children inherit: files 0644 and folders 0755 unless made private
    BridgeEnvironment::SetUp();
    auto r = RunProcess({BuildPath("bin/velmora"), "register"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
  void TearDown() override {
    BridgeEnvironment::TearDown();
    ::umask(old_umask_);
  }

  // "0600": the permission bits in octal, as they are read.
  static std::string Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
  }

  // A text export of the employees from the default company source.
  void ExportFromTheDemoCompany() {
    auto r = RunProcess({BuildPath("bin/velmora"), "text", "--from", "2025-01-01", "--to", "2025-12-31", "--query",
                         "kvEmployees", "--out", dir_ / "employees.csv"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  mode_t old_umask_ = 0;
};

TEST_F(PrivateFiles, TheDemoCompanyMadeOnFirstUseIsPrivate) {
  ExportFromTheDemoCompany();
  EXPECT_EQ(Mode(dir_ / "data"), "0700");
  EXPECT_EQ(Mode(dir_ / "data/velmora"), "0700");
  EXPECT_EQ(Mode(dir_ / "data/velmora/demo-company.db"), "0600");
  // Nothing else (a half-built company) is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "data/velmora"), {}), 1);
}

TEST_F(PrivateFiles, ADemoCompanyThatAnEarlierBuildLeftReadableIsNarrowedOnUse) {
  const std::string folder = dir_ / "data/velmora", company = folder + "/demo-company.db";
  auto r = RunProcess(
      {BuildPath("bin/halyard"), "demo-company", "--out", company, "--employees", "2", "--transactions", "10"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(company.c_str(), 0644), 0);
  ExportFromTheDemoCompany();
  EXPECT_EQ(Mode(folder), "0700");
  EXPECT_EQ(Mode(company), "0600");
}

TEST_F(PrivateFiles, DemoCompanyOutWritesAPrivateFile) {
  struct Case {
    const char* what;
    std::string out;
    bool replaces;  // a readable file is there already
    std::vector<std::string> new_folders;
  };
  const Case cases[] = {
      {"in a folder that is there", dir_ / "company.db", false, {}},
      {"over a file readable by others", dir_ / "old.db", true, {}},
      {"in folders it makes", dir_ / "new/sub/company.db", false, {dir_ / "new", dir_ / "new/sub"}},
  };
  for (const Case& c : cases) {
    if (c.replaces) {
      std::filesystem::copy_file(BuildPath("bin/halyard"), c.out);
      ASSERT_EQ(::chmod(c.out.c_str(), 0644), 0);
    }
    auto r = RunProcess(
        {BuildPath("bin/halyard"), "demo-company", "--out", c.out, "--employees", "2", "--transactions", "10"});
    ASSERT_EQ(r.exit_status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(Mode(c.out), "0600") << c.what;
    for (const std::string& folder : c.new_folders) EXPECT_EQ(Mode(folder), "0700") << c.what << ": " << folder;
  }
  // A folder of the caller's that was there already keeps its mode.
  EXPECT_EQ(Mode(dir_.path().string()), "0700");  // as mkdtemp made it
}

}  // namespace
