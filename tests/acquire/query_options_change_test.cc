/*
 * Checks that a QueryOptionsChange which ends without Keep puts the stored query options back, and
 * that one told to Keep leaves them. Each test takes the lock, saves options, in most cases frees
 * the lock, and closes an inner scope so that the destructor has acted before the store is read.
 * The fixture gives each test its own settings file and keeps its starting bytes in before_, the
 * expectation where the whole store must return.
 */
#include "product/acquire/query_options_change.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/sys/settings_store.h"
#include "product/acquire/query_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velmora::acquire {
namespace {

using Options = std::map<std::string, std::string>;

// A settings store of its own, reached through the real system.
class QueryOptionsChangeTest : public ::testing::Test {
 protected:
  QueryOptionsChangeTest() : store_path_(scratch_ / "settings.ini"), use_store_("VELMORA_SETTINGS", store_path_) {}

  void SetUp() override {
    Save("kvQueryType", "kvCOA");
    Save("fieldList", "Date, Amount");
    // The same key name under another application: the restore must not touch it, and the byte
    // comparison with before_ would show it if it did.
    ASSERT_FALSE(env().SaveSetting("Other", "Section", "kvModDateFrom", "untouched"));
    before_ = velmora_test::ReadFile(store_path_);
  }

  static velsys::Env& env() { return velsys::Env::Default(); }
  static void Save(std::string_view key, std::string_view value) { SaveQuerySetting(env(), key, value); }

  static Options Stored() {
    std::error_code error;
    Options options;
    for (const auto& s : env().ListSettings(error))
      if (s.application == kSettingsApplication) options[s.key] = s.value;
    return options;
  }

  // The order matters: members are built as declared, the path needs the directory and the
  // variable needs the path.
  testing_support::TempDir scratch_;
  std::string store_path_;
  velmora_test::ScopedEnvVar use_store_;
  std::string before_;
};

TEST_F(QueryOptionsChangeTest, AFailureWhileTheLockIsHeldPutsBackTheStoreAsItWas) {
  {
    QueryOptionsChange change(env());
    change.Lock();
    Save("kvQueryType", "kvTransactionListGeneral");
    Save("kvModDateFrom", "garbage");  // a key that was not there
    Save("fieldList", "");
  }
  EXPECT_EQ(velmora_test::ReadFile(store_path_), before_);
}

TEST_F(QueryOptionsChangeTest, AFailureAfterTheBridgePutsBackTheOptionsAsWell) {
  {
    QueryOptionsChange change(env());
    change.Lock();
    Save("kvModDateFrom", "2025-01-01");
    change.Unlock();
  }
  EXPECT_EQ(velmora_test::ReadFile(store_path_), before_);
}

TEST_F(QueryOptionsChangeTest, ASucceededExportKeepsItsOptions) {
  {
    QueryOptionsChange change(env());
    change.Lock();
    Save("kvModDateFrom", "2025-01-01");
    change.Unlock();
    change.Keep();
  }
  EXPECT_EQ(Stored(),
            (Options{{"kvQueryType", "kvCOA"}, {"fieldList", "Date, Amount"}, {"kvModDateFrom", "2025-01-01"}}));
}

TEST_F(QueryOptionsChangeTest, WhatAnotherExportWroteWhileTheLockWasFreeStays) {
  {
    QueryOptionsChange change(env());
    change.Lock();
    Save("kvQueryType", "kvEmployees");
    Save("kvModDateFrom", "2025-01-01");
    change.Unlock();
    // Written while the lock is free, so it must survive the restore, whereas kvModDateFrom still
    // holds this export's own value and is removed again.
    Save("kvQueryType", "kvVendorNames");  // another export's
    Save("kvSummarySort", "True");
    // A second query of the same export, after the other one's.
    change.Lock();
    // This goes back to True, the value found at the second Lock, not to absent as at the first.
    // The fieldList, first changed here, returns to its starting text.
    Save("kvSummarySort", "False");
    Save("fieldList", "");
    change.Unlock();
  }
  EXPECT_EQ(Stored(),
            (Options{{"kvQueryType", "kvVendorNames"}, {"fieldList", "Date, Amount"}, {"kvSummarySort", "True"}}));
}

}  // namespace
}  // namespace velmora::acquire
