/*
 * Stores query options in the settings section the bridge reads, one key per write. Both multi-key
 * writers go through SaveQuerySetting, whose exception ends the sequence at the first failure.
 * Keys written before it stay written, so a caller that wants the earlier state back needs
 * QueryOptionsChange around these calls.
 */
#include "product/acquire/query_settings.h"

#include <optional>

#include "platform/sys/runtime_error.h"

namespace velmora::acquire {
namespace {

using halyard::contract::KeyOf;

struct OptionValue {
  std::int32_t option;
  std::string_view value;
};

constexpr std::int32_t kCashBasis = 2;

constexpr OptionValue kTransactionSubsets[] = {
    {1, ""},  // every accounting transaction: no restriction
    {2, "allSalesDetail"},
    {3, "allPurchasesDetail"},
    {4, "allCashDisbursementsDetail"},
    {5, "allCashReceiptsDetail"},
};

constexpr OptionValue kDetailLevels[] = {
    {1, ""},  // every detail: no restriction
    {2, "summaryOnly"},
    {3, "detailOnly"},
};

// No value means the option is not in the table, which callers treat as leaving the key alone; a
// match is written even when its text is empty.
template <std::size_t N>
std::optional<std::string_view> ValueOf(const OptionValue (&table)[N], std::int32_t option) {
  for (const auto& entry : table) {
    if (entry.option == option) return entry.value;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<velsys::Env::Lock> LockQueryOptions(velsys::Env& env) {
  std::error_code ignored;
  return env.LockQueryOptions(ignored);
}

void SaveQuerySetting(velsys::Env& env, std::string_view key, std::string_view value) {
  if (const std::error_code error = env.SaveSetting(kSettingsApplication, kSettingsSection, key, value)) {
    // The description below is looked up by this same number, so the error's number and text
    // agree.
    const int number = velsys::RuntimeErrorFromSystemError(error);
    throw velsys::RuntimeError(number, "The query option " + std::string(key) +
                                           " could not be stored for the bridge (" +
                                           std::string(velsys::RuntimeErrorDescription(number)) + ")");
  }
}

ExportQueryOptions::ExportQueryOptions() {
  for (const auto& entry : halyard::contract::kOptionKeys) {
    // The query type is skipped because operator[] asserts against it.
    if (entry.option != Option::kQueryType) (*this)[entry.option] = entry.default_value;
  }
}

// Writes defaults too, so a value an earlier export stored under one of these keys does not carry
// over into this query.
void SaveExportQueryOptions(velsys::Env& env, const ExportQueryOptions& options) {
  for (const auto& entry : halyard::contract::kOptionKeys) {
    if (entry.option != Option::kQueryType) SaveQuerySetting(env, entry.key, options[entry.option]);
  }
}

// A basis of 2 selects the cash-basis query, any other value the general one. Basis 2, subset 3
// and detail level 9 store "kvTransactionListGeneralCashBasis" and "allPurchasesDetail" and leave
// the detail level key untouched.
void WriteKVQuerySettings(velsys::Env& env, std::int32_t accounting_basis, std::int32_t transaction_subset,
                          std::int32_t detail_level) {
  SaveQuerySetting(env, KeyOf(Option::kQueryType),
                   accounting_basis == kCashBasis ? "kvTransactionListGeneralCashBasis" : "kvTransactionListGeneral");
  if (const auto subset = ValueOf(kTransactionSubsets, transaction_subset)) {
    SaveQuerySetting(env, KeyOf(Option::kTransactionSubset), *subset);
  }
  if (const auto level = ValueOf(kDetailLevels, detail_level)) {
    SaveQuerySetting(env, KeyOf(Option::kTransactionDetailLevel), *level);
  }
}

}  // namespace velmora::acquire
