// What one query step stores before the bridge runs, for each kind of query:
// the record file is named with the options already stored, and a namer that
// names none ends the step without calling the bridge.
#include "product/acquire/query_step.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velmora::acquire {
namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;

// The real settings store of a scratch directory, its writes recorded in order.
class RecordingEnv : public velsys::EnvWrapper {
 public:
  RecordingEnv() : EnvWrapper(velsys::Env::Default()) {}
  std::error_code SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                              std::string_view value) override {
    // Recorded first and then passed on, so the list keeps the order of the calls while the
    // scratch store really holds the values for whatever reads them back.
    writes.emplace_back(key, value);
    return EnvWrapper::SaveSetting(application, section, key, value);
  }
  Writes writes;
};

struct StepCase {
  const char* name;
  StoredQuery query;
  Writes stored;
  double low_after;  // the low date the bridge would run for (given 10, high date 20)
};

TEST(QueryStep, StoresTheQueryBeforeTheRecordFileIsNamed) {
  testing_support::TempDir scratch;
  velmora_test::ScopedEnvVar use_store("VELMORA_SETTINGS", scratch / "settings.ini");
  ExportQueryOptions options;
  options[Option::kQuerySubtotalType] = "summaryRows";
  options[Option::kFieldList] = "Name";
  // The full list an export with options must store: the type first, then all fifteen options in a
  // fixed order. Options that were not set are written as empty texts, so a value left by an
  // earlier query cannot reach this one.
  const auto with_options = [](std::string type) {
    return Writes{{"kvQueryType", type},
                  {"kvQuerySubtotalType", "summaryRows"},
                  {"kvTransactionSubset", ""},
                  {"kvPostingStatus", ""},
                  {"kvTransactionDetailLevel", ""},
                  {"kvNameFilter", ""},
                  {"kvNameTypeFilter", ""},
                  {"kvNameTypeFilterLevel", ""},
                  {"kvSummarySort", ""},
                  {"kvDOWStart", ""},
                  {"kvAccountFilter", ""},
                  {"kvSourceAccountFilter", ""},
                  {"kvModDateFrom", ""},
                  {"kvModDateTo", ""},
                  {"fieldList", "Name"},
                  {"sumFieldList", ""}};
  };
  // A blank type stores the general transaction list. The company query stores that type too, but
  // moves the low date from 10 up to the high date, 20. Without options just the type is written.
  // The worksheet query's detail of 9 is no known level, so its key is left out, and the monostate
  // case writes nothing.
  const StepCase cases[] = {
      {"list query", ExportQuery{"kvEmployees", &options}, with_options("kvEmployees"), 10},
      {"blank type", ExportQuery{"  ", &options}, with_options("kvTransactionListGeneral"), 10},
      {"company query", ExportQuery{" KVCOINFO ", &options}, with_options("kvTransactionListGeneral"), 20},
      {"type alone", ExportQuery{"kvCOA"}, {{"kvQueryType", "kvCOA"}}, 10},
      {"worksheet query",
       WorksheetQuery{2, 3, 9},
       {{"kvQueryType", "kvTransactionListGeneralCashBasis"}, {"kvTransactionSubset", "allPurchasesDetail"}},
       10},
      {"the store as it is", std::monostate{}, {}, 10},
  };
  for (const StepCase& c : cases) {
    RecordingEnv env;
    QueryOptionsChange change(env);
    velcom::ComPtr<halyard::IHalyardLink> bridge;
    double low = 10;
    Writes stored_when_named;
    // The namer copies the writes at the moment it is called, which proves that storing comes
    // before naming. Its null result then ends the step: RunQuery returns false and bridge stays
    // empty.
    const bool ran = RunQuery({env, change, bridge}, c.query, low, 20, [&]() -> const std::string* {
      stored_when_named = env.writes;
      return nullptr;
    });
    EXPECT_FALSE(ran) << c.name;
    EXPECT_EQ(stored_when_named, c.stored) << c.name;
    // RunQuery takes low by reference, so a changed date shows here even though the step ended
    // early.
    EXPECT_EQ(low, c.low_after) << c.name;
    EXPECT_FALSE(bridge) << c.name;
  }
}

// Spaces around the name are ignored along with its letter case, but a leading tab is not, nor a
// space inside the name.
TEST(QueryStep, RecognisesTheCompanyQueryInAnyLetterCase) {
  for (const char* yes : {"kvCoInfo", "KVCOINFO", "kvcoinfo", "  kvCoInfo "}) EXPECT_TRUE(IsCompanyQuery(yes)) << yes;
  for (const char* no : {"", "kvCoInfo2", "kvTransactionListGeneral", "\tkvCoInfo", "kv CoInfo"})
    EXPECT_FALSE(IsCompanyQuery(no)) << no;
}

}  // namespace
}  // namespace velmora::acquire
