// The name of the per-record element of a query type ("Employee", "Name",
// "GL_Target", ...).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "product/xmlexport/element_names.h"

namespace velmora::xmlexport {

// The transaction lists give "GL_Target", or, with the subtotal type
// "summaryRows", "GL_Target" when a column is named DETAIL_ID, TARG_ID or
// DETAILID and "GL_Summary" otherwise; the list queries their own names; any
// other type its name without a leading "kv" and a trailing "s" ("kvWidgets"
// gives "Widget"), "Row" when nothing is left. Letter case is ignored
// throughout. The result is always a valid element name.
std::string GetRecordSetName(std::string_view queryType, std::string_view subtotalType,
                             std::span<const ColumnName> columns);

}  // namespace velmora::xmlexport
