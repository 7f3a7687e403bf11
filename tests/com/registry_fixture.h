// Gives each test a registration store of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temp_dir.h"

class PrivateRegistry : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VELCOM_REGISTRY", (dir_ / "registry").c_str(), 1); }
  void TearDown() override { ::unsetenv("VELCOM_REGISTRY"); }
  testing_support::TempDir dir_;
};
