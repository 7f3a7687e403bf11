// The arguments GetTextFile and GetXMLFile share: the query options after
// kvQueryType, which both take in the same order.
#pragma once

#include <array>
#include <iterator>

#include "platform/com/types.h"
#include "product/acquire/query_settings.h"

namespace velmora::frame {

// The options in the order of the members' arguments (the type library's).
inline constexpr acquire::Option kOptionArguments[] = {
    acquire::Option::kQuerySubtotalType,   acquire::Option::kFieldList,
    acquire::Option::kSumFieldList,        acquire::Option::kTransactionSubset,
    acquire::Option::kPostingStatus,       acquire::Option::kTransactionDetailLevel,
    acquire::Option::kNameFilter,          acquire::Option::kNameTypeFilter,
    acquire::Option::kNameTypeFilterLevel, acquire::Option::kSummarySort,
    acquire::Option::kDOWStart,            acquire::Option::kAccountFilter,
    acquire::Option::kSourceAccountFilter, acquire::Option::kModDateFrom,
    acquire::Option::kModDateTo,
};

static_assert(halyard::contract::NamesEachOptionButTheQueryTypeOnce(kOptionArguments,
                                                                    [](acquire::Option option) { return option; }));

using OptionArguments = std::array<velcom::BSTR*, std::size(kOptionArguments)>;

// The options as the caller passed them; every argument is non-null.
acquire::ExportQueryOptions ReadOptionArguments(const OptionArguments& arguments);

}  // namespace velmora::frame
