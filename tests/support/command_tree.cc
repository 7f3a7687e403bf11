/*
 * Finds a program's commands by running it with --help for each path known so far and reading the
 * names it lists; new paths join the end of the list that drives the walk, so it goes breadth
 * first.
 */
#include "tests/support/command_tree.h"

#include <sstream>

#include "tests/support/process.h"

namespace testing_support {
namespace {

// The names listed under "Subcommands:", one an indented line.
std::vector<std::string> ListedSubcommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream lines(help);
  bool listing = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Subcommands:") {
      listing = true;
    } else if (listing) {
      // The list ends at the first line that is not two spaces followed directly by a name, such
      // as a blank one.
      if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') break;
      // In "  get  Text" the next space is at 5, so 5 - 2 = 3 characters are taken.
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

}  // namespace

std::vector<std::vector<std::string>> CommandPaths(const std::string& program) {
  std::vector<std::vector<std::string>> paths{{}};
  // Goes by index because push_back below may move the elements.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), paths[i].begin(), paths[i].end());
    argv.push_back("--help");
    for (const std::string& name : ListedSubcommands(RunProcess(argv).out)) {
      std::vector<std::string> child = paths[i];
      child.push_back(name);
      paths.push_back(std::move(child));
    }
  }
  return paths;
}

}  // namespace testing_support
