// The arguments GetTextFile and GetXMLFile share, and how both take them: the
// caller's by-reference arguments are read into the export's call as values,
// and the values the export changed are handed back, whether it completes or
// fails.
#pragma once

#include <array>
#include <iterator>
#include <string>

#include "platform/com/types.h"
#include "product/acquire/query_settings.h"

namespace velmora::frame {

// The options in the order of the members' arguments (the type library's).
inline constexpr acquire::Option kOptionArguments[] = {
    acquire::Option::kQuerySubtotalType,   acquire::Option::kFieldList,      acquire::Option::kSumFieldList,
    acquire::Option::kTransactionSubset,   acquire::Option::kPostingStatus,  acquire::Option::kTransactionDetailLevel,
    acquire::Option::kNameFilter,          acquire::Option::kNameTypeFilter, acquire::Option::kNameTypeFilterLevel,
    acquire::Option::kSummarySort,         acquire::Option::kDOWStart,       acquire::Option::kAccountFilter,
    acquire::Option::kSourceAccountFilter, acquire::Option::kModDateFrom,    acquire::Option::kModDateTo,
};

static_assert(halyard::contract::NamesEachOptionButTheQueryTypeOnce(kOptionArguments,
                                                                    [](acquire::Option option) { return option; }));

using OptionArguments = std::array<velcom::BSTR*, std::size(kOptionArguments)>;

// The options as the caller passed them; every argument is non-null.
acquire::ExportQueryOptions ReadOptionArguments(const OptionArguments& arguments);

// Puts a changed text into the caller's string, as a by-reference argument.
void UpdateCallerString(velcom::BSTR* target, const std::string& value);

// Runs the export, then hands the changed values back (return_arguments),
// also when the export throws.
template <class Export, class ReturnArguments>
void RunAndReturnArguments(Export&& run_export, ReturnArguments&& return_arguments) {
  try {
    run_export();
  } catch (...) {
    return_arguments();
    throw;
  }
  return_arguments();
}

}  // namespace velmora::frame
