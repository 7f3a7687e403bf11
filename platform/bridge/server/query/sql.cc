/*
 * Turns checked query options and a catalog entry into SQL text plus the values to bind to it.
 * BuildQuery looks up the entry and hands it to a Builder, which picks the columns, collects the
 * conditions, and then joins both into a select, a count of its rows and, for queries that can be
 * split, a half-finished select. SelectRun later completes that half with the bounds of one run,
 * and BindAll attaches the collected values to the prepared statement. The conditions are built
 * twice side by side, once for the whole select and once for the runs.
 */
#include "platform/bridge/server/query/sql.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/com/call_failure.h"

namespace halyard {
namespace {

constexpr std::string_view kAccrualDate = "t.date";
// On the cash basis an invoice or a bill counts when it was paid.
constexpr std::string_view kCashDate = "(CASE WHEN t.type IN ('Invoice', 'Bill') THEN t.paid_date ELSE t.date END)";

struct SubsetTypes {
  std::string_view subset;
  std::string_view condition;
};
// A type may belong to several subsets: a Paycheck is in both the disbursements and the payroll
// one.
constexpr std::array<SubsetTypes, 5> kSubsetTypes = {{
    {"allSalesDetail", "t.type IN ('Invoice', 'Sales Receipt', 'Estimate')"},
    {"allPurchasesDetail", "t.type IN ('Bill', 'Check', 'Purchase Order')"},
    {"allCashDisbursementsDetail", "t.type IN ('Check', 'Bill Payment', 'Paycheck', 'Liability Check')"},
    {"allCashReceiptsDetail", "t.type IN ('Payment', 'Sales Receipt', 'Deposit')"},
    {"allPayrollDetail", "t.type IN ('Paycheck', 'Liability Check')"},
}};

// The search resumes behind the inserted text, so a replacement that contains the token is not
// expanded again. The token must not be empty, or the loop would find a match at every step and
// not end.
std::string Replace(std::string_view text, std::string_view token, std::string_view with) {
  std::string out(text);
  for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + with.size()))
    out.replace(at, token.size(), with);
  return out;
}

bool IsNumeric(ValueKind kind) {
  return kind == ValueKind::kInteger || kind == ValueKind::kNumber || kind == ValueKind::kMoney;
}

const ColumnDef* FindColumn(const QueryDef& q, std::string_view caption) {
  for (const ColumnDef& c : q.columns) {
    if (c.caption == caption) return &c;
  }
  return nullptr;
}

[[noreturn]] void UnknownField(const QueryDef& q, const char* setting, const std::string& caption) {
  std::string known;
  for (const ColumnDef& c : q.columns) known += (known.empty() ? "" : ", ") + std::string(c.caption);
  throw velcom::CallFailure(velcom::E_INVALIDARG, std::string("The setting ") + setting + " names the field " +
                                                      caption + ", which query " + std::string(q.type) +
                                                      " does not have; its fields are " + known);
}

struct Column {
  std::string caption;
  std::string expression;
  ValueKind kind;
  bool summed = false;
};

// Good for one Build only: the conditions and columns accumulate in the members, and the bindings
// are moved out at the end. It keeps references, so the database, the definition and the options
// must outlive it.
class Builder {
 public:
  Builder(Database& db, const QueryDef& q, const QueryOptions& o) : db_(db), q_(q), o_(o) {}

  BuiltQuery Build() {
    // Field lists and summaries describe transaction reports; a list always
    // gives its own columns, whatever field lists an earlier report left in
    // the store.
    summary_rows_ = q_.transactions && o_.summary_rows;
    ChooseColumns();
    BuildWhere();
    BuiltQuery out;
    std::string select = "SELECT ";
    std::string group;
    // With a plain column a and a summed column b, summary rows give "SELECT a, SUM(b)" grouped by
    // a. Without summary rows b is selected as it stands. Captions and kinds are pushed in the
    // same pass, so index i means the same column in the SQL and in both lists.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      if (i) select += ", ";
      if (summary_rows_ && c.summed) {
        select += "SUM(" + c.expression + ")";
      } else {
        select += c.expression;
        if (summary_rows_) group += (group.empty() ? "" : ", ") + c.expression;
      }
      out.captions.push_back(c.caption);
      out.kinds.push_back(c.kind);
    }
    std::string body = select + " " + Dated(q_.from) + where_;
    // When every column is summed there is nothing to group by, and the aggregate gives a single
    // row for the whole selection. When none is summed, the grouping leaves one row for each
    // distinct combination of values.
    if (summary_rows_ && !group.empty()) body += " GROUP BY " + group;
    // Counting over the finished body, grouping included, counts the rows that are written, not
    // the lines that were summed.
    out.count_sql = "SELECT COUNT(*) FROM (" + body + ")";
    out.select_sql = body + " ORDER BY " + OrderBy();
    // Summary rows cannot be split: lines of one group may have different run keys, and each run
    // would then give its own partial sum.
    if (!summary_rows_ && !q_.run_key.empty()) {
      out.run_key = q_.run_key;
      out.run_samples = q_.run_samples;
      // Ends in an open WHERE or AND, so it is not a statement until SelectRun appends a range.
      out.filtered_sql = select + " " + Dated(q_.from) + run_where_ + (run_where_.empty() ? " WHERE " : " AND ");
      out.run_key_is_range_date = run_key_is_range_date_;
      out.order_by = OrderBy();
    }
    out.bindings = std::move(bindings_);
    return out;
  }

 private:
  // The date expression of the basis in place of the catalog's marker.
  std::string Dated(std::string_view text) const {
    return Replace(text, "@DATE@", o_.cash_basis ? kCashDate : kAccrualDate);
  }

  void Add(const ColumnDef& def, bool summed) {
    columns_.push_back({std::string(def.caption), Dated(def.expression), def.kind, summed});
  }

  void ChooseColumns() {
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& fields = q_.transactions ? o_.fields : kNone;
    const std::vector<std::string>& sum_fields = q_.transactions ? o_.sum_fields : kNone;
    auto is_summed = [&](std::string_view caption) {
      return std::find(sum_fields.begin(), sum_fields.end(), caption) != sum_fields.end();
    };
    // Checked even when no summary is asked for, because the last loop of this method dereferences
    // the lookup without a test. The number check waits for summary rows, since only they apply
    // SUM.
    for (const std::string& caption : sum_fields) {
      const ColumnDef* def = FindColumn(q_, caption);
      if (def == nullptr) UnknownField(q_, "sumFieldList", caption);
      if (summary_rows_ && !IsNumeric(def->kind))
        throw velcom::CallFailure(velcom::E_INVALIDARG, "The setting sumFieldList names " + caption +
                                                            ", which is not a number and cannot be summed");
    }
    if (fields.empty()) {
      for (std::string_view caption : q_.default_columns) {
        // Relies on the catalog: each default caption must also be among the query's columns, or
        // this dereferences null.
        if (!is_summed(caption)) Add(*FindColumn(q_, caption), false);
      }
      AddCustomFields();
    } else {
      // Summed fields are left out here and added after the others: fields A, B, C with B summed
      // come out as A, C, B. This order holds without summary rows too.
      for (const std::string& caption : fields) {
        const ColumnDef* def = FindColumn(q_, caption);
        if (def == nullptr) UnknownField(q_, "fieldList", caption);
        if (!is_summed(caption)) Add(*def, false);
      }
    }
    for (const std::string& caption : sum_fields) Add(*FindColumn(q_, caption), true);
  }

  // One column CFnn_Label for each custom field the listed names use.
  void AddCustomFields() {
    if (q_.custom_fields != CustomFields::kNames) return;
    // Looks at the names under the query's fixed condition only, so the user's filters do not
    // change which columns appear. MIN settles on one label where names carry different labels for
    // the same index.
    auto s = db_.Prepare("SELECT field_index, MIN(label) FROM name_custom_fields WHERE name_id IN (SELECT " +
                         std::string(q_.name_id_column) + " " + std::string(q_.from) +
                         (q_.fixed_where.empty() ? "" : " WHERE " + std::string(q_.fixed_where)) +
                         ") GROUP BY field_index ORDER BY field_index");
    while (s.Step()) {
      const std::int64_t index = s.Int(0);
      char caption[16];
      // Index 3 with the label Region gives the caption CF03_Region and the parameter :cf3. The
      // label comes from the data and goes into the caption only, not into the SQL.
      std::snprintf(caption, sizeof caption, "CF%02d_", static_cast<int>(index));
      const std::string parameter = ":cf" + std::to_string(index);
      columns_.push_back({caption + std::string(s.Text(1)),
                          "(SELECT value FROM name_custom_fields WHERE name_id = " + std::string(q_.name_id_column) +
                              " AND field_index = " + parameter + ")",
                          ValueKind::kText});
      bindings_.push_back({parameter, index});
    }
  }

  // A condition of the select, and of the runs' selects in `run_form` when
  // that is not empty.
  void Condition(const std::string& condition, const std::string& run_form = {}) {
    // Every condition goes into both strings, so a run filters by the same rules as the whole
    // select.
    where_ += (where_.empty() ? " WHERE " : " AND ") + condition;
    run_where_ += (run_where_.empty() ? " WHERE " : " AND ") + (run_form.empty() ? condition : run_form);
  }
  void Bound(const std::string& condition, const char* name, std::string value) {
    Condition(condition);
    bindings_.push_back({name, std::move(value)});
  }

  void BuildWhere() {
    if (!q_.fixed_where.empty()) Condition(std::string(q_.fixed_where));
    // Added for every query, even one without a date column, so BindAll may offer a statement
    // names it does not contain.
    bindings_.push_back({":low", o_.low_date});
    bindings_.push_back({":high", o_.high_date});
    bindings_.push_back({":week_start", std::int64_t{o_.week_start}});  // of the WEEK_START column
    if (!q_.date_column.empty()) {
      // A comparison of SQL text. With a date column of @DATE@ and a run key of t.date it holds on
      // the accrual basis, but not on the cash basis, where the date becomes the CASE expression.
      const std::string date = Dated(q_.date_column);
      // SQLite walks an index by one pair of bounds. A run that kept the
      // range's bounds for that would walk the whole range and pass over
      // the rows outside the run: so in a run's select, when the range is on
      // the run key, the range (the same comparison, "+" only keeps it off
      // the index) only filters, and the run's bounds, within the range
      // (SelectRun), walk the index.
      run_key_is_range_date_ = date == q_.run_key;
      const std::string range = date + " BETWEEN :low AND :high";
      Condition(range, run_key_is_range_date_ ? "+" + range : std::string());
    }
    if (q_.transactions) {
      // The cash basis takes posting transactions whatever the posting filter says; the filter
      // counts only on the accrual basis.
      if (o_.cash_basis || o_.posting == PostingFilter::kPosting) Condition("t.is_posting = 1");
      if (!o_.cash_basis && o_.posting == PostingFilter::kNonPosting) Condition("t.is_posting = 0");
      for (const SubsetTypes& s : kSubsetTypes) {
        if (s.subset == o_.subset) Condition(std::string(s.condition));
      }
      if (o_.detail == DetailLevel::kSummaryOnly) Condition("l.line_no = 0");
      if (o_.detail == DetailLevel::kDetailOnly) Condition("l.line_no > 0");
    }
    if (!o_.name_filter.empty() && !q_.name_column.empty())
      Bound(std::string(q_.name_column) + " = :name COLLATE NOCASE", ":name", o_.name_filter);
    if (!o_.name_kind.empty()) {
      // The detail level falls back to the transaction's column where the query has none for the
      // line.
      const std::string_view column =
          o_.name_kind_level == NameKindLevel::kDetail && !q_.detail_name_kind_column.empty()
              ? q_.detail_name_kind_column
              : q_.name_kind_column;
      if (!column.empty()) Bound(std::string(column) + " = :name_kind", ":name_kind", o_.name_kind);
    }
    if (!o_.account_filter.empty() && !q_.account_column.empty())
      Bound(std::string(q_.account_column) + " = :account COLLATE NOCASE", ":account", o_.account_filter);
    if (!o_.source_account_filter.empty() && !q_.source_account_column.empty())
      Bound(std::string(q_.source_account_column) + " = :source_account COLLATE NOCASE", ":source_account",
            o_.source_account_filter);
    if (o_.modified_from && !q_.modified_column.empty())
      Bound(std::string(q_.modified_column) + " >= :modified_from", ":modified_from", *o_.modified_from);
    if (o_.modified_before && !q_.modified_column.empty())
      Bound(std::string(q_.modified_column) + " < :modified_before", ":modified_before", *o_.modified_before);
  }

  std::string OrderBy() const {
    if (!summary_rows_) return std::string(q_.order_by);
    std::string order;
    if (o_.summary_sort) {
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        // Result column positions, counted from 1: two plain columns followed by a sum are ordered
        // by "1, 2".
        if (!columns_[i].summed) order += (order.empty() ? "" : ", ") + std::to_string(i + 1);
      }
      if (!order.empty()) return order;
    }
    // Otherwise in the order of each group's first row.
    std::string_view terms = q_.order_by;
    // "a, b" becomes "MIN(a), MIN(b)", because a grouped select needs one value per group to sort
    // by. The split is at every comma, so a catalog term must not contain one. The date marker is
    // replaced only after the split, as the cash basis expression has a comma of its own.
    while (!terms.empty()) {
      const std::size_t comma = terms.find(',');
      std::string_view term = terms.substr(0, comma);
      while (!term.empty() && term.front() == ' ') term.remove_prefix(1);
      order += (order.empty() ? "MIN(" : ", MIN(") + Dated(term) + ")";
      terms = comma == std::string_view::npos ? std::string_view{} : terms.substr(comma + 1);
    }
    return order;
  }

  Database& db_;
  const QueryDef& q_;
  const QueryOptions& o_;
  bool summary_rows_ = false;
  std::vector<Column> columns_;
  std::string where_;
  std::string run_where_;
  bool run_key_is_range_date_ = false;
  std::vector<Binding> bindings_;
};

}  // namespace

BuiltQuery BuildQuery(Database& db, const QueryOptions& options) {
  const QueryDef* q = FindQuery(options.query_type);
  if (q == nullptr) throw velcom::CallFailure(velcom::E_INVALIDARG, "Unknown query type " + options.query_type);
  return Builder(db, *q, options).Build();
}

// Either bound requires a query with a run key; with neither, the whole select works for any
// query. For a key t.date that is also the range date, a first run reads "t.date >= :low AND
// t.date < :run_before" and a last one "t.date >= :run_from AND t.date <= :high". The caller binds
// :run_from and :run_before itself, as they are not among the query's bindings.
std::string SelectRun(const BuiltQuery& query, bool from, bool before) {
  if (!from && !before) return query.select_sql;
  // The first and the last run end where the query's range does, when that
  // is on the key: the rows outside it are not in the query.
  std::string range;
  if (from)
    range = query.run_key + " >= :run_from";
  else if (query.run_key_is_range_date)
    range = query.run_key + " >= :low";
  const char* const upper = before ? " < :run_before" : query.run_key_is_range_date ? " <= :high" : nullptr;
  // The range can still be empty here, in a first run whose key is not the range date; then no AND
  // may precede the upper bound.
  if (upper != nullptr) range += (range.empty() ? "" : " AND ") + query.run_key + upper;
  return query.filtered_sql + range + " ORDER BY " + query.order_by;
}

void BindAll(Statement& statement, const std::vector<Binding>& bindings) {
  for (const Binding& b : bindings) {
    // The visit picks the BindNamed overload for the type held, so a number is bound as an integer
    // and not as text.
    std::visit([&](const auto& value) { statement.BindNamed(b.name.c_str(), value); }, b.value);
  }
}

}  // namespace halyard
