// Runs a program to completion and collects what it printed and its status.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `env` entries are added to (or replace) this process's environment; an
// empty value removes the variable.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& input = "");

// A program or library of the build tree ("bin/velmora", "lib/libvelmora.so").
std::string BuildPath(const std::string& relative);

}  // namespace testing_support
