// The halyard program's own command line, as a person runs it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/command_tree.h"
#include "tests/support/process.h"

namespace {

using testing_support::BuildPath;
using testing_support::RunProcess;

// Every command answers --help and --version, whatever it requires otherwise.
TEST(HalyardCommand, EveryCommandAnswersHelpAndVersion) {
  const std::string halyard = BuildPath("bin/halyard");
  const auto paths = testing_support::CommandPaths(halyard);
  for (const char* name : {"dump", "demo-company"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), std::vector<std::string>{name}), paths.end()) << name;
  }
  for (const std::vector<std::string>& path : paths) {
    std::vector<std::string> argv{halyard};
    argv.insert(argv.end(), path.begin(), path.end());
    const std::string usage = path.empty() ? "Usage: halyard " : "Usage: halyard " + path.back() + " ";
    argv.push_back("--help");
    auto help = RunProcess(argv);
    EXPECT_EQ(help.exit_status, 0) << usage;
    EXPECT_NE(help.out.find(usage), std::string::npos) << help.out;
    argv.back() = "--version";
    auto version = RunProcess(argv);
    EXPECT_EQ(version.exit_status, 0) << usage << version.err;
    EXPECT_EQ(version.out, "halyard 1.0\n") << usage;
  }
  EXPECT_EQ(RunProcess({halyard, "dump"}).exit_status, 2);  // FILE is still required without them
}

}  // namespace
