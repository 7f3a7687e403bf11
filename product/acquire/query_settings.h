// The query options the bridge reads from the settings store before it runs a
// query, where the bridge looks for them (platform/bridge/contract/option_keys.h).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bridge/contract/option_keys.h"
#include "platform/sys/env.h"

namespace velmora::acquire {

using halyard::contract::kSettingsApplication;
using halyard::contract::kSettingsSection;
using halyard::contract::Option;

// The user's lock on the query options, taken before an export's first
// option write and released once its bridge call has returned, so that
// concurrent exports never run a query on each other's options. Null when it
// cannot be had (a settings directory that cannot be made): the option write
// that follows then fails and says why.
std::unique_ptr<velsys::Env::Lock> LockQueryOptions(velsys::Env& env);

// Writes one option; a failing write throws velsys::RuntimeError naming the key.
void SaveQuerySetting(velsys::Env& env, std::string_view key, std::string_view value);

// The options of a text or XML export besides its type and dates: a value
// for each option of the contract's table but the query type (which the
// export stores by its own rule, RunQuery), each its default until set.
class ExportQueryOptions {
 public:
  ExportQueryOptions();
  std::string& operator[](Option option) { return values_[Index(option)]; }
  const std::string& operator[](Option option) const { return values_[Index(option)]; }
  bool operator==(const ExportQueryOptions&) const = default;

 private:
  static std::size_t Index(Option option) {
    assert(option != Option::kQueryType);
    return static_cast<std::size_t>(option);
  }
  std::array<std::string, halyard::contract::kOptionCount> values_;  // the query type's stays empty
};

// Writes the options in store order (the contract's table), after the
// "kvQueryType" the export wrote. The first failing write throws and the
// later keys are not written.
void SaveExportQueryOptions(velsys::Env& env, const ExportQueryOptions& options);

// The options of the worksheet's general transaction query, in this order:
// "kvQueryType" always; "kvTransactionSubset" for a subset of 1 to 5 and
// "kvTransactionDetailLevel" for a detail level of 1 to 3, other values
// leaving those keys as they are. The first failing write throws
// velsys::RuntimeError and the later keys are not written.
void WriteKVQuerySettings(velsys::Env& env, std::int32_t accounting_basis, std::int32_t transaction_subset,
                          std::int32_t detail_level);

}  // namespace velmora::acquire
