// The commands of a program built on our command-line parser, found the way a
// person finds them: from the "Subcommands:" list of each --help.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Every command path of `program` ({} for the program itself, {"settings",
// "get"} for a nested one), the program first, each parent before its children.
std::vector<std::vector<std::string>> CommandPaths(const std::string& program);

}  // namespace testing_support
