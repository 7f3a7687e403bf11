/*
 * Checks which settings WriteKVQuerySettings stores for its three numbers, in what order, and what
 * a failed write does to the rest. RecordingEnv stands in for the settings store in the first two
 * tests and can fail at a chosen write. The last test uses a real store file to show that a key
 * the call leaves out keeps its older value.
 */
#include "product/acquire/query_settings.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/sys/runtime_error.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velmora::acquire {
namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;

// Records each write in order; the write numbered fail_at (from 1) fails.
class RecordingEnv : public velsys::EnvWrapper {
 public:
  explicit RecordingEnv(int fail_at = 0) : EnvWrapper(velsys::Env::Default()), fail_at_(fail_at) {}
  std::error_code SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                              std::string_view value) override {
    EXPECT_EQ(application, "VAROZAVU");
    EXPECT_EQ(section, "Options");
    // The count includes the failing call, which returns before it is recorded. The default of 0
    // never matches, because the first call already counts as 1.
    if (++calls_ == fail_at_) return std::make_error_code(std::errc::permission_denied);
    writes.emplace_back(key, value);
    return {};
  }
  Writes writes;

 private:
  int fail_at_;
  int calls_ = 0;
};

constexpr const char* kGeneral = "kvTransactionListGeneral";
constexpr const char* kCash = "kvTransactionListGeneralCashBasis";

// Of the bases tried, 2 gives the cash basis list and 7, 0 and -1 fall back to the general one. A
// subset or detail of 1 writes an empty text, while 0 or a number beyond the known ones writes no
// key: {0, 4, 0} gives two writes, {2, 0, 4} just the type.
TEST(AcquireQuerySettings, WritesTheKeysInOrderAndOnlyForKnownOptions) {
  const struct {
    std::int32_t basis, subset, detail;
    Writes expected;
  } cases[] = {
      {1,
       2,
       3,
       {{"kvQueryType", kGeneral},
        {"kvTransactionSubset", "allSalesDetail"},
        {"kvTransactionDetailLevel", "detailOnly"}}},
      {2, 1, 1, {{"kvQueryType", kCash}, {"kvTransactionSubset", ""}, {"kvTransactionDetailLevel", ""}}},
      {7,
       3,
       2,
       {{"kvQueryType", kGeneral},
        {"kvTransactionSubset", "allPurchasesDetail"},
        {"kvTransactionDetailLevel", "summaryOnly"}}},
      {0, 4, 0, {{"kvQueryType", kGeneral}, {"kvTransactionSubset", "allCashDisbursementsDetail"}}},
      {-1, 5, 4, {{"kvQueryType", kGeneral}, {"kvTransactionSubset", "allCashReceiptsDetail"}}},
      {2, 0, 4, {{"kvQueryType", kCash}}},
      {1, 6, 3, {{"kvQueryType", kGeneral}, {"kvTransactionDetailLevel", "detailOnly"}}},
  };
  for (const auto& c : cases) {
    RecordingEnv env;
    WriteKVQuerySettings(env, c.basis, c.subset, c.detail);
    EXPECT_EQ(env.writes, c.expected) << c.basis << " " << c.subset << " " << c.detail;
  }
}

TEST(AcquireQuerySettings, FailingWriteRaisesAndStopsTheLaterWrites) {
  for (int fail_at : {1, 2, 3}) {
    RecordingEnv env(fail_at);
    try {
      // These arguments call for three writes, so each fail_at is reached; a failure at write 3
      // leaves two recorded.
      WriteKVQuerySettings(env, 2, 2, 2);
      ADD_FAILURE() << "no error for write " << fail_at;
    } catch (const velsys::RuntimeError& error) {
      EXPECT_EQ(error.number(), velsys::kErrPermissionDenied);
    }
    EXPECT_EQ(env.writes.size(), static_cast<std::size_t>(fail_at - 1));
  }
}

TEST(AcquireQuerySettings, KeysNotWrittenKeepTheirEarlierValueInTheStore) {
  testing_support::TempDir scratch;
  velmora_test::ScopedEnvVar store("VELMORA_SETTINGS", scratch / "settings.ini");
  velsys::Env& env = velsys::Env::Default();
  WriteKVQuerySettings(env, 2, 2, 3);
  // Subset 0 writes nothing, so allSalesDetail stays from the call before; detail 1 writes an
  // empty text over detailOnly.
  WriteKVQuerySettings(env, 1, 0, 1);
  EXPECT_EQ(env.GetSetting("VAROZAVU", "Options", "kvQueryType"), kGeneral);
  EXPECT_EQ(env.GetSetting("VAROZAVU", "Options", "kvTransactionSubset"), "allSalesDetail");
  EXPECT_EQ(env.GetSetting("VAROZAVU", "Options", "kvTransactionDetailLevel"), "");
}

}  // namespace
}  // namespace velmora::acquire
