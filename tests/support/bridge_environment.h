// A private world for a test that reaches the bridge: its own registration
// store (with the bridge server registered), settings store, temporary
// directory and company source. Child processes inherit it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class BridgeEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    Set("VELCOM_REGISTRY", dir_ / "registry");
    Set("VELMORA_SETTINGS", dir_ / "settings.ini");
    Set("XDG_DATA_HOME", dir_ / "data");
    std::filesystem::create_directories(dir_ / "tmp");
    Set("TMPDIR", dir_ / "tmp");
    ::unsetenv("HALYARD_COMPANY");
    ::unsetenv("HALYARD_LOG");
    auto r = RunProcess({BuildPath("bin/halyard"), "--regserver"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
  void TearDown() override {
    for (const char* name : {"VELCOM_REGISTRY", "VELMORA_SETTINGS", "XDG_DATA_HOME", "TMPDIR", "HALYARD_COMPANY",
                             "HALYARD_LOG", "VELCOM_CALL_TIMEOUT"})
      ::unsetenv(name);
  }

  static void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

  // A small demo company of the given sizes, used as the company source.
  std::string UseDemoCompany(int employees = 5, int transactions = 60, int seed = 7) {
    const std::string path = dir_ / ("company-" + std::to_string(seed) + ".db");
    auto r =
        RunProcess({BuildPath("bin/halyard"), "demo-company", "--out", path, "--employees", std::to_string(employees),
                    "--transactions", std::to_string(transactions), "--seed", std::to_string(seed)});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    Set("HALYARD_COMPANY", path);
    return path;
  }

  // A fixture file with this JSON text, used as the company source.
  std::string UseFixture(const std::string& json) {
    const std::string path = dir_ / "fixture.json";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(json.c_str(), f);
    std::fclose(f);
    Set("HALYARD_COMPANY", "fixture:" + path);
    return path;
  }

  TempDir dir_;
};

}  // namespace testing_support
