// A bridge world with the component library registered too, for tests that
// run the exports end to end through the velmora program.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bridge_environment.h"

namespace bridge_test {

class HostEnvironment : public testing_support::BridgeEnvironment {
 protected:
  void SetUp() override {
    BridgeEnvironment::SetUp();
    auto r = testing_support::RunProcess(
        {testing_support::BuildPath("bin/velmora"), "register", testing_support::BuildPath("lib/libvelmora.so")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  static testing_support::ProcessResult Velmora(std::vector<std::string> args,
                                                const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), testing_support::BuildPath("bin/velmora"));
    return testing_support::RunProcess(args, env);
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

}  // namespace bridge_test
