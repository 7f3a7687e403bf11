// The exports store a query's options where the bridge reads them: under the
// contract's application, section and keys, in the contract's order.
#include "platform/bridge/contract/option_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "product/acquire/query_settings.h"
#include "tests/sys/test_env.h"

namespace {

using halyard::contract::kOptionKeys;
using Writes = std::vector<std::pair<std::string, std::string>>;

class RecordingEnv : public velsys::EnvWrapper {
 public:
  RecordingEnv() : EnvWrapper(velsys::Env::Default()) {}
  std::error_code SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                              std::string_view value) override {
    EXPECT_EQ(application, halyard::contract::kSettingsApplication);
    EXPECT_EQ(section, halyard::contract::kSettingsSection);
    writes.emplace_back(key, value);
    return {};
  }
  Writes writes;
};

TEST(OptionKeys, TheExportsStoreTheOptionsUnderTheContractsKeysInItsOrder) {
  // Each option holds its own key's name, so a value under another key shows.
  velmora::acquire::ExportQueryOptions options;
  for (const auto& entry : kOptionKeys) {
    if (entry.option != halyard::contract::Option::kQueryType) options[entry.option] = std::string(entry.key);
  }
  RecordingEnv env;
  velmora::acquire::WriteKVQuerySettings(env, 1, 0, 0);  // the query type alone
  velmora::acquire::SaveExportQueryOptions(env, options);

  ASSERT_EQ(env.writes.size(), std::size(kOptionKeys));
  EXPECT_EQ(env.writes[0].first, halyard::contract::KeyOf(halyard::contract::Option::kQueryType));
  for (std::size_t i = 1; i < env.writes.size(); ++i) {
    EXPECT_EQ(env.writes[i].first, kOptionKeys[i].key);
    EXPECT_EQ(env.writes[i].second, kOptionKeys[i].key);
  }
}

}  // namespace
