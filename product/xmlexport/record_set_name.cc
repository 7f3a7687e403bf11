/*
 * Picks the element name in three stages, the first match winning: transaction lists, where the
 * subtotal type and the columns decide; a table of fixed names; and last a name derived from the
 * query type's own text. The first two stages compare the trimmed type, while the last works on
 * the untrimmed one.
 */
#include "product/xmlexport/record_set_name.h"

#include "product/util/strings.h"
#include "product/xmlexport/xml_text.h"

namespace velmora::xmlexport {
namespace {

struct QueryRecordSet {
  std::string_view query_type;
  std::string_view record_set;
};

// The empty entry catches a blank query type, since trimming leaves "" and that matches here
// before any name is derived.
constexpr QueryRecordSet kListRecordSets[] = {
    {"kvCOA", "Account"},
    {"kvPayrollItems", "Payroll_Item"},
    {"kvEmployees", "Employee"},
    {"kvNames", "Name"},
    {"kvVendorNames", "Name"},
    {"kvCustomerNames", "Name"},
    {"kvOtherNames", "Name"},
    {"kvEmployeeNames", "Name"},
    {"kvClasses", "Class"},
    {"kvSalesItems", "Sales_Item"},
    {"kvTimeRecords", "Time_Record"},
    {"kvTerms", "Term"},
    {"kvPaySchedules", "Pay_Schedule"},
    {"", "Row"},
};

constexpr std::string_view kTransactionLists[] = {"kvPayrollList", "kvTransactionListGeneral",
                                                  "kvTransactionListGeneralCashBasis"};

// Columns whose presence makes summary rows detail targets.
constexpr std::string_view kDetailIdColumns[] = {"DETAIL_ID", "TARG_ID", "DETAILID"};

bool IsTransactionList(std::string_view type) {
  for (const std::string_view list : kTransactionLists) {
    if (EqualsIgnoringCase(type, list)) return true;
  }
  return false;
}

// Column names are compared whole and untrimmed, so one with surrounding blanks does not count.
bool HasDetailIdColumn(std::span<const ColumnName> columns) {
  for (const ColumnName& column : columns) {
    for (const std::string_view detail : kDetailIdColumns) {
      if (EqualsIgnoringCase(column.name, detail)) return true;
    }
  }
  return false;
}

// The prefix goes before the suffix, and just one "s" is dropped: "kvClass" gives "Clas", and
// "kvs" leaves nothing and so gives "Row". A leading blank hides the "kv", which then stays in the
// text passed on.
std::string NameFromQueryType(std::string_view type) {
  if (type.size() >= 2 && EqualsIgnoringCase(type.substr(0, 2), "KV")) type.remove_prefix(2);
  if (!type.empty() && (type.back() == 's' || type.back() == 'S')) type.remove_suffix(1);
  return MakeXmlName(type, "Row");
}

}  // namespace

std::string GetRecordSetName(std::string_view queryType, std::string_view subtotalType,
                             std::span<const ColumnName> columns) {
  const std::string_view type = util::TrimSpaces(queryType);
  if (IsTransactionList(type)) {
    // Any other subtotal type, a blank one included, settles the name without looking at the
    // columns.
    if (!EqualsIgnoringCase(util::TrimSpaces(subtotalType), "summaryRows")) return "GL_Target";
    return HasDetailIdColumn(columns) ? "GL_Target" : "GL_Summary";
  }
  for (const QueryRecordSet& entry : kListRecordSets) {
    if (EqualsIgnoringCase(type, entry.query_type)) return std::string(entry.record_set);
  }
  // Named after the type as it was given, blanks included.
  return NameFromQueryType(queryType);
}

}  // namespace velmora::xmlexport
