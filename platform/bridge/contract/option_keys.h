// Where the component leaves a query's options for the bridge, and the keys
// it leaves them under: the settings store's application "VAROZAVU", section
// "Options". The component writes them before each RunExport; the bridge
// reads them back when the call comes.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace halyard::contract {

inline constexpr std::string_view kSettingsApplication = "VAROZAVU";
inline constexpr std::string_view kSettingsSection = "Options";

enum class Option {
  kQueryType,
  kQuerySubtotalType,
  kTransactionSubset,
  kPostingStatus,
  kTransactionDetailLevel,
  kNameFilter,
  kNameTypeFilter,
  kNameTypeFilterLevel,
  kSummarySort,
  kDOWStart,
  kAccountFilter,
  kSourceAccountFilter,
  kModDateFrom,
  kModDateTo,
  kFieldList,
  kSumFieldList,
};

struct OptionKey {
  Option option;
  std::string_view key;  // as the store holds it; the store's keys ignore letter case
};

// Every option, in the order the exports store them: the query type first,
// the field lists last.
inline constexpr OptionKey kOptionKeys[] = {
    {Option::kQueryType, "kvQueryType"},
    {Option::kQuerySubtotalType, "kvQuerySubtotalType"},
    {Option::kTransactionSubset, "kvTransactionSubset"},
    {Option::kPostingStatus, "kvPostingStatus"},
    {Option::kTransactionDetailLevel, "kvTransactionDetailLevel"},
    {Option::kNameFilter, "kvNameFilter"},
    {Option::kNameTypeFilter, "kvNameTypeFilter"},
    {Option::kNameTypeFilterLevel, "kvNameTypeFilterLevel"},
    {Option::kSummarySort, "kvSummarySort"},
    {Option::kDOWStart, "kvDOWStart"},
    {Option::kAccountFilter, "kvAccountFilter"},
    {Option::kSourceAccountFilter, "kvSourceAccountFilter"},
    {Option::kModDateFrom, "kvModDateFrom"},
    {Option::kModDateTo, "kvModDateTo"},
    {Option::kFieldList, "fieldList"},
    {Option::kSumFieldList, "sumFieldList"},
};

// The table is indexed by the option.
static_assert([] {
  for (std::size_t i = 0; i < std::size(kOptionKeys); ++i) {
    if (kOptionKeys[i].option != static_cast<Option>(i)) return false;
  }
  return true;
}());

// The key an option is stored under.
constexpr std::string_view KeyOf(Option option) { return kOptionKeys[static_cast<std::size_t>(option)].key; }

}  // namespace halyard::contract
