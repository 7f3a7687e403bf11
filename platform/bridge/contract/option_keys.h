// Where the component leaves a query's options for the bridge, and the one
// table of those options: the key each is left under, in the order they are
// stored, with its default and its kind. The store is the settings store's
// application "VAROZAVU", section "Options". The component writes them before
// each RunExport; the bridge reads them back when the call comes.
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

// What an option's value is, as the bridge reads it.
enum class OptionKind {
  kChoice,     // one of the words the bridge knows for it, in any letter case ("" its default)
  kText,       // a name or an account to match, taken as it stands
  kFieldList,  // field captions, comma-separated
  kDate,       // a date, with an optional time of day
};

struct OptionKey {
  Option option;
  std::string_view key;            // as the store holds it; the store's keys ignore letter case
  std::string_view default_value;  // what a caller that leaves the option out passes
  OptionKind kind;
};

// Every option, in the order the exports store them: the query type first,
// the field lists last.
inline constexpr OptionKey kOptionKeys[] = {
    {Option::kQueryType, "kvQueryType", "", OptionKind::kChoice},
    {Option::kQuerySubtotalType, "kvQuerySubtotalType", "", OptionKind::kChoice},
    {Option::kTransactionSubset, "kvTransactionSubset", "", OptionKind::kChoice},
    {Option::kPostingStatus, "kvPostingStatus", "", OptionKind::kChoice},
    {Option::kTransactionDetailLevel, "kvTransactionDetailLevel", "", OptionKind::kChoice},
    {Option::kNameFilter, "kvNameFilter", "", OptionKind::kText},
    {Option::kNameTypeFilter, "kvNameTypeFilter", "", OptionKind::kChoice},
    {Option::kNameTypeFilterLevel, "kvNameTypeFilterLevel", "", OptionKind::kChoice},
    {Option::kSummarySort, "kvSummarySort", "", OptionKind::kChoice},
    {Option::kDOWStart, "kvDOWStart", "", OptionKind::kChoice},
    {Option::kAccountFilter, "kvAccountFilter", "", OptionKind::kText},
    {Option::kSourceAccountFilter, "kvSourceAccountFilter", "", OptionKind::kText},
    {Option::kModDateFrom, "kvModDateFrom", "", OptionKind::kDate},
    {Option::kModDateTo, "kvModDateTo", "", OptionKind::kDate},
    {Option::kFieldList, "fieldList", "", OptionKind::kFieldList},
    {Option::kSumFieldList, "sumFieldList", "", OptionKind::kFieldList},
};

inline constexpr std::size_t kOptionCount = std::size(kOptionKeys);

// The table is indexed by the option.
static_assert([] {
  for (std::size_t i = 0; i < std::size(kOptionKeys); ++i) {
    if (kOptionKeys[i].option != static_cast<Option>(i)) return false;
  }
  return true;
}());

// Whether a list of options drawn from `table` (a member's arguments, a
// caller's flags) names every option but the query type, each once.
template <class Table, class OptionOfEntry>
constexpr bool NamesEachOptionButTheQueryTypeOnce(const Table& table, OptionOfEntry option_of) {
  std::size_t seen[std::size(kOptionKeys)] = {};
  for (const auto& entry : table) ++seen[static_cast<std::size_t>(option_of(entry))];
  for (std::size_t i = 0; i < std::size(kOptionKeys); ++i) {
    if (seen[i] != (static_cast<Option>(i) == Option::kQueryType ? 0u : 1u)) return false;
  }
  return true;
}

// The key an option is stored under.
constexpr const OptionKey& OptionOf(Option option) { return kOptionKeys[static_cast<std::size_t>(option)]; }
constexpr std::string_view KeyOf(Option option) { return OptionOf(option).key; }

}  // namespace halyard::contract
