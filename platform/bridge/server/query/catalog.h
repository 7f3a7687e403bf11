// The queries the bridge answers, one per value of "kvQueryType": for each,
// the tables it reads, the columns it can give (caption, SQL expression, how
// the value is written), the columns it gives by default, and the columns the
// settings' filters apply to. Everything here is fixed text of the program:
// settings choose among these fragments and reach SQL only as bound values.
#pragma once

#include <span>
#include <string_view>

namespace halyard {

enum class ValueKind {
  kText,  // written as it is, wrapped as ="..." when a spreadsheet would retype it
  kInteger,
  kNumber,    // quantities, hours, rates
  kMoney,     // two decimals
  kDate,      // "MM/DD/YYYY"
  kDateTime,  // "MM/DD/YYYY hh:mm:ss"
  kBoolean,   // "True" / "False"
};

struct ColumnDef {
  std::string_view caption;     // TRANS_ID, NAME_STREET_1, ...
  std::string_view expression;  // over the query's tables
  ValueKind kind;
};

// Custom fields of names: columns CFnn_Label, one per field index in use.
enum class CustomFields { kNone, kNames };

struct QueryDef {
  std::string_view type;         // "kvCOA"
  std::string_view from;         // FROM and JOIN clauses
  std::string_view fixed_where;  // always applied ("" for none)
  std::string_view order_by;
  std::span<const ColumnDef> columns;
  std::span<const std::string_view> default_columns;
  // Filter targets; "" where the query has no such column.
  std::string_view date_column;       // the inclusive date range
  std::string_view modified_column;   // kvModDateFrom / kvModDateTo
  std::string_view name_column;       // kvNameFilter
  std::string_view name_kind_column;  // kvNameTypeFilter
  std::string_view account_column;    // kvAccountFilter
  bool transactions = false;          // subset, detail level, posting status, basis
  CustomFields custom_fields = CustomFields::kNone;
  std::string_view name_id_column;  // the name the custom fields belong to
  // Filter targets of transaction lines only.
  std::string_view source_account_column;    // kvSourceAccountFilter: the account of the source line
  std::string_view detail_name_kind_column;  // kvNameTypeFilter at kvNameTypeFilterLevel "detail"
  // Rows that can be written in runs: the first term of the order, a column
  // of the schema's that is never NULL, so that ranges of its values part
  // the rows into runs that follow each other; and a statement giving a
  // sample of its values in its own order, each with an estimate of the
  // rows of the whole table (to make runs of about one size). "" where the
  // rows come in one run.
  std::string_view run_key;
  std::string_view run_samples;
};

// The query of a query type (exact case, as the setting holds it); null for
// an unknown type.
const QueryDef* FindQuery(std::string_view type);
std::span<const QueryDef> AllQueries();

// A field name of "fieldList" as a caption: trimmed, upper case, blanks as
// underscores ("Trans ID" is TRANS_ID).
std::string CaptionOf(std::string_view field_name);

}  // namespace halyard
