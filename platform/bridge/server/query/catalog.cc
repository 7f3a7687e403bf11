/*
 * Holds the fixed table of queries and looks them up by type. Column tables and FROM clauses come
 * first, default captions are derived from them or listed by hand, and kQueries ties these
 * together into the definitions that FindQuery and AllQueries hand out without copying. The
 * fragments depend on each other through table aliases: an expression or filter column such as
 * "n.name" works only with a FROM clause that declares n. Some also hold the placeholder @DATE@ or
 * the parameters :week_start and :high, which need their values before a statement can give
 * meaningful rows.
 */
#include "platform/bridge/server/query/catalog.h"

#include <array>
#include <cctype>
#include <string>

namespace halyard {
namespace {

using K = ValueKind;
using std::string_view_literals::operator""sv;

// The date a transaction counts on; the builder puts the basis's expression
// in place of @DATE@ (see query_sql.cc).
constexpr std::string_view kTransactionFrom =
    "FROM transaction_lines l"
    " JOIN transactions t ON t.id = l.transaction_id"
    " JOIN accounts a ON a.id = l.account_id"
    " LEFT JOIN names n ON n.id = t.name_id"
    " LEFT JOIN employees e ON e.name_id = t.name_id"
    " LEFT JOIN payroll_items pi ON pi.id = l.payroll_item_id"
    " LEFT JOIN sales_items si ON si.id = l.sales_item_id"
    " LEFT JOIN classes c ON c.id = l.class_id"
    " LEFT JOIN names dn ON dn.id = l.name_id"
    " LEFT JOIN terms tm ON tm.id = t.terms_id";

// The first day of the week that holds a date, the week starting on the day
// :week_start (0 Sunday to 6 Saturday).
#define HALYARD_WEEK_START(date) \
  "date(" date ", '-' || ((CAST(strftime('%w', " date ") AS INTEGER) - :week_start + 7) % 7) || ' days')"

// The account of a transaction's source line (line 0).
constexpr std::string_view kSourceAccount =
    "(SELECT sa.name FROM transaction_lines sl JOIN accounts sa ON sa.id = sl.account_id WHERE sl.transaction_id = "
    "t.id AND sl.line_no = 0)";

// One row is one transaction line, so columns of t and n repeat on every line of a transaction.
// Names, employees and items are outer joins: a line without them stays and gives empty fields.
// WEEK_START steps back to the start of the week: for Wednesday 2025-04-02 with :week_start 1 it
// goes (3 - 1 + 7) % 7 = 2 days, to 2025-03-31; the + 7 keeps the remainder from going negative on
// a Sunday. An amount of -25 leaves DEBIT NULL and makes CREDIT 25; zero leaves both NULL.
constexpr ColumnDef kTransactionColumns[] = {
    {"TRANS_ID", "t.id", K::kInteger},
    {"DETAIL_ID", "l.id", K::kInteger},
    {"IS_SOURCE", "(l.line_no = 0)", K::kBoolean},
    {"DATE", "@DATE@", K::kDate},
    {"WEEK_START", HALYARD_WEEK_START("@DATE@"), K::kDate},
    {"THROUGH_DATE", "t.pay_period_end", K::kDate},
    {"PAY_PERIOD_START", "t.pay_period_start", K::kDate},
    {"PAY_PERIOD_END", "t.pay_period_end", K::kDate},
    {"DUE_DATE", "t.due_date", K::kDate},
    {"SHIP_DATE", "t.ship_date", K::kDate},
    {"LAST_MODIFIED", "t.last_modified", K::kDateTime},
    {"TYPE", "t.type", K::kText},
    {"NUM", "t.num", K::kText},
    {"DOCUMENT_NUMBER", "t.num", K::kText},
    {"MEMO", "t.memo", K::kText},
    {"CLEARED", "l.cleared", K::kBoolean},
    {"NAME", "n.name", K::kText},
    {"NAME_TYPE", "n.kind", K::kText},
    {"COMPANY_NAME", "n.company_name", K::kText},
    {"SALUTATION1", "n.salutation", K::kText},
    {"STREET_1", "n.bill_street1", K::kText},
    {"STREET_2", "n.bill_street2", K::kText},
    {"CITY", "n.bill_city", K::kText},
    {"STATE", "n.bill_state", K::kText},
    {"ZIP", "n.bill_zip", K::kText},
    {"COUNTRY", "n.bill_country", K::kText},
    {"NAME_STREET_1", "n.bill_street1", K::kText},
    {"NAME_STREET_2", "n.bill_street2", K::kText},
    {"NAME_CITY", "n.bill_city", K::kText},
    {"NAME_STATE", "n.bill_state", K::kText},
    {"NAME_ZIP", "n.bill_zip", K::kText},
    {"NAME_COUNTRY", "n.bill_country", K::kText},
    {"SHIP_STREET_1", "n.ship_street1", K::kText},
    {"SHIP_STREET_2", "n.ship_street2", K::kText},
    {"SHIP_CITY", "n.ship_city", K::kText},
    {"SHIP_STATE", "n.ship_state", K::kText},
    {"SHIP_ZIP", "n.ship_zip", K::kText},
    {"SHIP_COUNTRY", "n.ship_country", K::kText},
    {"TERMS", "tm.name", K::kText},
    {"SALES_REP", "n.sales_rep", K::kText},
    {"SSN", "e.ssn", K::kText},
    {"EMPLOYEE_NUMBER", "e.employee_number", K::kText},
    {"FEDERAL_FILING_STATUS", "e.federal_filing_status", K::kText},
    {"FEDERAL_ALLOWANCES", "e.federal_allowances", K::kInteger},
    {"FEDERAL_EXTRA", "e.federal_extra", K::kMoney},
    {"STATE_WORKED", "e.state_worked", K::kText},
    {"STATE_FILING_STATUS", "e.state_filing_status", K::kText},
    {"STATE_ALLOWANCES", "e.state_allowances", K::kInteger},
    {"STATE_EXTRA", "e.state_extra", K::kMoney},
    {"ACCRUED_SICK", "e.accrued_sick", K::kNumber},
    {"ACCRUED_VACATION", "e.accrued_vacation", K::kNumber},
    {"SICK_BALANCE", "e.sick_balance", K::kNumber},
    {"VACATION_BALANCE", "e.vacation_balance", K::kNumber},
    {"ACCOUNT", "a.name", K::kText},
    {"ACCOUNT_NUMBER", "a.number", K::kText},
    {"ACCOUNT_TYPE", "a.type", K::kText},
    {"PAYROLL_ITEM", "pi.name", K::kText},
    {"PAYROLL_MAJORMINOR", "(pi.major_type || ':' || COALESCE(pi.minor_type, ''))", K::kText},
    {"TAX_LINE", "COALESCE(pi.tax_line, a.tax_line)", K::kText},
    {"DETAIL_NAME", "dn.name", K::kText},
    {"SALES_ITEM", "si.name", K::kText},
    {"DESCRIPTION", "l.description", K::kText},
    {"CLASS", "c.name", K::kText},
    {"RATE", "l.rate", K::kNumber},
    {"QUANTITY", "l.quantity", K::kNumber},
    {"HOURS", "l.hours", K::kNumber},
    {"ISTT", "l.istt", K::kMoney},
    {"WAGEBASE", "l.wage_base", K::kMoney},
    {"AMOUNT", "l.amount", K::kMoney},
    {"DEBIT", "(CASE WHEN l.amount > 0 THEN l.amount END)", K::kMoney},
    {"CREDIT", "(CASE WHEN l.amount < 0 THEN -l.amount END)", K::kMoney},
};
// A chosen subset in output order, so it is written by hand instead of derived with AllCaptions.
// Each entry has to match a caption of kTransactionColumns letter for letter; the compiler does
// not check that.
constexpr std::string_view kTransactionDefaults[] = {
    "TRANS_ID",     "DETAIL_ID",  "DATE",          "TYPE",      "NUM",         "NAME",     "NAME_TYPE",    "ACCOUNT",
    "PAYROLL_ITEM", "SALES_ITEM", "CLASS",         "MEMO",      "DESCRIPTION", "QUANTITY", "RATE",         "AMOUNT",
    "DEBIT",        "CREDIT",     "NAME_STREET_1", "NAME_CITY", "NAME_STATE",  "NAME_ZIP", "LAST_MODIFIED"};
constexpr std::string_view kPayrollDefaults[] = {
    "TRANS_ID",     "DETAIL_ID",          "DATE",    "TYPE",  "NUM",  "NAME",     "PAY_PERIOD_START", "PAY_PERIOD_END",
    "PAYROLL_ITEM", "PAYROLL_MAJORMINOR", "ACCOUNT", "HOURS", "RATE", "WAGEBASE", "AMOUNT",           "LAST_MODIFIED"};
// The first term has to stay the run key that TransactionList names, t.date, or ranges of the key
// would no longer follow each other in the order of the rows. The other terms order the lines
// within a day.
constexpr std::string_view kTransactionOrder = "t.date, t.id, l.line_no";
// The dates of 256 transactions spread over the ids, each found through the
// primary key, in the order of the date column, with the span of the ids:
// far cheaper than a pass over the date index, and as good for parting rows.
constexpr std::string_view kTransactionSamples =
    "WITH RECURSIVE span(lo, hi) AS (SELECT (SELECT MIN(id) FROM transactions), (SELECT MAX(id) FROM transactions)),"
    " k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 255)"
    " SELECT t.date, s.n FROM (SELECT (SELECT id FROM transactions WHERE id >= lo + (hi - lo) * i / 256 ORDER BY id"
    " LIMIT 1) AS id, hi - lo + 1 AS n FROM span, k) AS s CROSS JOIN transactions t ON t.id = s.id ORDER BY t.date";

constexpr std::string_view kNamesFrom = "FROM names n LEFT JOIN terms tm ON tm.id = n.terms_id";
// AllCaptions turns this order into the default column order, so moving or inserting an entry
// changes the default output of every name list.
constexpr ColumnDef kNameColumns[] = {
    {"NAME", "n.name", K::kText},
    {"NAME_TYPE", "n.kind", K::kText},
    {"COMPANY_NAME", "n.company_name", K::kText},
    {"SALUTATION", "n.salutation", K::kText},
    {"FIRST_NAME", "n.first_name", K::kText},
    {"MI", "n.middle_initial", K::kText},
    {"LAST_NAME", "n.last_name", K::kText},
    {"EMAIL", "n.email", K::kText},
    {"PHONE", "n.phone", K::kText},
    {"NAME_STREET_1", "n.bill_street1", K::kText},
    {"NAME_STREET_2", "n.bill_street2", K::kText},
    {"NAME_CITY", "n.bill_city", K::kText},
    {"NAME_STATE", "n.bill_state", K::kText},
    {"NAME_ZIP", "n.bill_zip", K::kText},
    {"NAME_COUNTRY", "n.bill_country", K::kText},
    {"NAME_SHIP_STREET_1", "n.ship_street1", K::kText},
    {"NAME_SHIP_STREET_2", "n.ship_street2", K::kText},
    {"NAME_SHIP_CITY", "n.ship_city", K::kText},
    {"NAME_SHIP_STATE", "n.ship_state", K::kText},
    {"NAME_SHIP_ZIP", "n.ship_zip", K::kText},
    {"NAME_SHIP_COUNTRY", "n.ship_country", K::kText},
    {"IS1099VENDOR", "n.is_1099_vendor", K::kBoolean},
    {"TERMS", "tm.name", K::kText},
    {"SALES_REP", "n.sales_rep", K::kText},
    {"IS_ACTIVE", "n.is_active", K::kBoolean},
    {"LAST_MODIFIED", "n.last_modified", K::kDateTime},
};

// A standing item list of an employee as a small table: a header line, then
// one line per item, columns separated by ":" and lines by LF.
#define HALYARD_ITEM_TABLE(category)                                                                          \
  "(SELECT 'Item:Amount:Limit' || char(10) || group_concat(line, char(10)) FROM (SELECT p.name || ':' || "    \
  "COALESCE(printf('%.2f', i.amount), '') || ':' || COALESCE(printf('%.2f', i.wage_limit), '') AS line FROM " \
  "employee_items i JOIN payroll_items p ON p.id = i.payroll_item_id WHERE i.employee_id = e.name_id AND "    \
  "i.category = '" category "' ORDER BY i.position))"

// The inner join limits the rows to names that have an employee record. That differs from
// kvEmployeeNames, which goes by the kind of the name and needs no such record.
constexpr std::string_view kEmployeesFrom =
    "FROM names n JOIN employees e ON e.name_id = n.id LEFT JOIN pay_schedules ps ON ps.id = e.pay_schedule_id";
// EARNINGS_ITEMS, OTHER_ITEMS and DD_ITEMS each pack several rows into one field with line feeds
// inside, for example "Item:Amount:Limit", then "Salary:1000.00:5000.00". For an employee without
// such rows group_concat gives NULL, and joining the header to NULL gives NULL too, so the field
// is empty and not a lone header. The subqueries refer to e.name_id and depend on the alias e of
// kEmployeesFrom.
constexpr ColumnDef kEmployeeColumns[] = {
    {"NAME", "n.name", K::kText},
    {"SALUTATION", "n.salutation", K::kText},
    {"FIRST_NAME", "n.first_name", K::kText},
    {"MI", "n.middle_initial", K::kText},
    {"LAST_NAME", "n.last_name", K::kText},
    {"STREET", "n.bill_street1", K::kText},
    {"STREET_2", "n.bill_street2", K::kText},
    {"CITY", "n.bill_city", K::kText},
    {"STATE", "n.bill_state", K::kText},
    {"ZIP", "n.bill_zip", K::kText},
    {"PHONE", "n.phone", K::kText},
    {"EMAIL", "n.email", K::kText},
    {"SSN", "e.ssn", K::kText},
    {"EMPLOYEE_NUMBER", "e.employee_number", K::kText},
    {"GENDER", "e.gender", K::kText},
    {"BIRTH_DATE", "e.birth_date", K::kDate},
    {"HIRE_DATE", "e.hire_date", K::kDate},
    {"RELEASE_DATE", "e.release_date", K::kDate},
    {"PAY_SCHEDULE", "ps.name", K::kText},
    {"FEDERAL_FILING_STATUS", "e.federal_filing_status", K::kText},
    {"FEDERAL_ALLOWANCES", "e.federal_allowances", K::kInteger},
    {"FEDERAL_EXTRA", "e.federal_extra", K::kMoney},
    {"STATE_WORKED", "e.state_worked", K::kText},
    {"STATE_FILING_STATUS", "e.state_filing_status", K::kText},
    {"STATE_ALLOWANCES", "e.state_allowances", K::kInteger},
    {"STATE_EXTRA", "e.state_extra", K::kMoney},
    {"HAS_PENSION_PLAN", "e.has_pension_plan", K::kBoolean},
    {"ACCRUED_SICK", "e.accrued_sick", K::kNumber},
    {"ACCRUED_VACATION", "e.accrued_vacation", K::kNumber},
    {"SICK_BALANCE", "e.sick_balance", K::kNumber},
    {"VACATION_BALANCE", "e.vacation_balance", K::kNumber},
    {"EARNINGS_ITEMS", HALYARD_ITEM_TABLE("earnings"), K::kText},
    {"OTHER_ITEMS", HALYARD_ITEM_TABLE("other"), K::kText},
    {"DD_ITEMS",
     "(SELECT 'Bank:Routing:Account:Type:Percent' || char(10) || group_concat(line, char(10)) FROM (SELECT "
     "COALESCE(d.bank_name, '') || ':' || COALESCE(d.routing_number, '') || ':' || COALESCE(d.account_number, '') "
     "|| ':' || COALESCE(d.account_type, '') || ':' || COALESCE(printf('%.2f', d.percent), '') AS line FROM "
     "direct_deposits d WHERE d.employee_id = e.name_id ORDER BY d.position))",
     K::kText},
    {"IS_ACTIVE", "n.is_active", K::kBoolean},
    {"LAST_MODIFIED", "n.last_modified", K::kDateTime},
};
#undef HALYARD_ITEM_TABLE
#undef HALYARD_WEEK_START

// BALANCE adds up posted lines from the beginning through :high, inclusive; the low date of the
// query plays no part. A line's account_amount goes before its amount where it is set. The outer
// COALESCE turns the NULL sum of an account without such lines into 0, written "0.00". If :high
// were left unbound, the comparison would be NULL and each balance would come out as 0.
constexpr ColumnDef kAccountColumns[] = {
    {"NAME", "a.name", K::kText},
    {"ACCOUNT_NUMBER", "a.number", K::kText},
    {"TYPE", "a.type", K::kText},
    {"DESCRIPTION", "a.description", K::kText},
    {"TAX_LINE", "a.tax_line", K::kText},
    {"BALANCE",
     "COALESCE((SELECT SUM(COALESCE(x.account_amount, x.amount)) FROM transaction_lines x JOIN transactions y ON y.id "
     "= x.transaction_id "
     "WHERE x.account_id = a.id AND y.is_posting = 1 AND y.date <= :high), 0)",
     K::kMoney},
    {"IS_ACTIVE", "a.is_active", K::kBoolean},
    {"LAST_MODIFIED", "a.last_modified", K::kDateTime},
};

// IMPACTS_LAWS joins an item's impacts into one text of kind=ref pairs with commas between them;
// an item without impacts gives NULL and so an empty field. RATE is a plain number and keeps its
// decimals, where LIMIT is rounded to cents.
constexpr ColumnDef kPayrollItemColumns[] = {
    {"NAME", "pi.name", K::kText},
    {"TYPE", "pi.major_type", K::kText},
    {"SUBTYPE", "pi.minor_type", K::kText},
    {"ACCOUNT", "a.name", K::kText},
    {"TAX_LINE", "pi.tax_line", K::kText},
    {"RATE", "pi.rate", K::kNumber},
    {"LIMIT", "pi.wage_limit", K::kMoney},
    {"IMPACTS_LAWS",
     "(SELECT group_concat(kind || '=' || ref, ',') FROM (SELECT kind, ref FROM payroll_item_impacts WHERE "
     "payroll_item_id = pi.id ORDER BY position))",
     K::kText},
    {"IS_ACTIVE", "pi.is_active", K::kBoolean},
    {"LAST_MODIFIED", "pi.last_modified", K::kDateTime},
};

constexpr ColumnDef kPayScheduleColumns[] = {
    {"NAME", "ps.name", K::kText},
    {"FREQUENCY", "ps.frequency", K::kText},
    {"PAY_PERIOD_END", "ps.next_period_end", K::kDate},
    {"NEXT_CHECK_DATE", "ps.next_check_date", K::kDate},
    {"LAST_MODIFIED", "ps.last_modified", K::kDateTime},
};

// FULL_NAME relies on NULL spreading through ||: without a parent, p.name || ':' is NULL and
// COALESCE drops it with its colon. "Roof" under "Jobs" gives "Jobs:Roof", and at the top level
// just "Roof". Only the direct parent is joined, so levels above it do not appear.
constexpr ColumnDef kClassColumns[] = {
    {"NAME", "c.name", K::kText},
    {"FULL_NAME", "(COALESCE(p.name || ':', '') || c.name)", K::kText},
    {"PARENT", "p.name", K::kText},
    {"IS_ACTIVE", "c.is_active", K::kBoolean},
    {"LAST_MODIFIED", "c.last_modified", K::kDateTime},
};

// The accounts table is joined twice, as ia and ea. The account filter of kvSalesItems names ia
// alone, so it goes by the income account.
constexpr ColumnDef kSalesItemColumns[] = {
    {"NAME", "s.name", K::kText},
    {"TYPE", "s.type", K::kText},
    {"DESCRIPTION", "s.description", K::kText},
    {"PRICE", "s.price", K::kMoney},
    {"COST", "s.cost", K::kMoney},
    {"INCOME_ACCOUNT", "ia.name", K::kText},
    {"EXPENSE_ACCOUNT", "ea.name", K::kText},
    {"IS_ACTIVE", "s.is_active", K::kBoolean},
    {"LAST_MODIFIED", "s.last_modified", K::kDateTime},
};

// Both n and cu come from the names table: n is the employee, whom each record needs to appear at
// all, and cu the customer, who may be missing. The name filter of kvTimeRecords applies to n.
constexpr ColumnDef kTimeRecordColumns[] = {
    {"TIME_ID", "r.id", K::kInteger},
    {"DATE", "r.date", K::kDate},
    {"NAME", "n.name", K::kText},
    {"CUSTOMER", "cu.name", K::kText},
    {"SERVICE_ITEM", "s.name", K::kText},
    {"PAYROLL_ITEM", "pi.name", K::kText},
    {"CLASS", "c.name", K::kText},
    {"HOURS", "r.hours", K::kNumber},
    {"BILLABLE", "r.billable", K::kBoolean},
    {"NOTES", "r.notes", K::kText},
    {"LAST_MODIFIED", "r.last_modified", K::kDateTime},
};

// The percentage is a plain number, so 2 is written "2" and not "2.00".
constexpr ColumnDef kTermColumns[] = {
    {"NAME", "tm.name", K::kText},
    {"DAYS_DUE", "tm.days_due", K::kInteger},
    {"DISCOUNT_PERCENT", "tm.discount_percent", K::kNumber},
    {"DISCOUNT_DAYS", "tm.discount_days", K::kInteger},
    {"LAST_MODIFIED", "tm.last_modified", K::kDateTime},
};

// The captions of every column of a table, in order: the default of a list.
template <std::size_t N>
constexpr std::array<std::string_view, N> AllCaptions(const ColumnDef (&columns)[N]) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = columns[i].caption;
  return out;
}
// Named constants, not temporaries in the table below: the definitions keep only spans, which have
// to point at arrays that live as long as the program.
constexpr auto kNameDefaults = AllCaptions(kNameColumns);
constexpr auto kEmployeeDefaults = AllCaptions(kEmployeeColumns);
constexpr auto kAccountDefaults = AllCaptions(kAccountColumns);
constexpr auto kPayrollItemDefaults = AllCaptions(kPayrollItemColumns);
constexpr auto kPayScheduleDefaults = AllCaptions(kPayScheduleColumns);
constexpr auto kClassDefaults = AllCaptions(kClassColumns);
constexpr auto kSalesItemDefaults = AllCaptions(kSalesItemColumns);
constexpr auto kTimeRecordDefaults = AllCaptions(kTimeRecordColumns);
constexpr auto kTermDefaults = AllCaptions(kTermColumns);

// The initializers go by position, so their order has to follow the members of QueryDef. The
// filter column is @DATE@ while the run key is plain t.date. The samples take ids at even steps:
// for ids 1 to 1000, step 128 looks for the first id from 1 + 999 * 128 / 256 = 500 on, and each
// sample carries 1000 as the row estimate. Ids few or far apart can give the same transaction
// repeatedly; an empty table gives no samples, since its smallest id is NULL.
QueryDef TransactionList(std::string_view type, std::string_view where, std::span<const std::string_view> defaults) {
  return {type,
          kTransactionFrom,
          where,
          kTransactionOrder,
          kTransactionColumns,
          defaults,
          "@DATE@",
          "t.last_modified",
          "n.name",
          "n.kind",
          "a.name",
          true,
          CustomFields::kNone,
          "",
          kSourceAccount,
          "dn.kind",
          "t.date",
          kTransactionSamples};
}

// An empty `where` takes names of every kind. The members after name_id_column keep their empty
// defaults, so these lists have no line filters and come in one run.
QueryDef NameList(std::string_view type, std::string_view where) {
  return {
      type,     kNamesFrom, where, "n.kind, n.name, n.id", kNameColumns, kNameDefaults, "", "n.last_modified", "n.name",
      "n.kind", "",         false, CustomFields::kNames,   "n.id"};
}

// The size has to match the entries: one too many does not compile, while one too few would leave
// an empty definition at the end, which FindQuery would return for an empty type. The two general
// transaction lists differ in their type alone; ReadQueryOptions derives the cash basis from that
// name. An empty string in a filter position means that the query has no such column, as for names
// in kvCOA. The helper functions may run at program start, so static initializers elsewhere should
// not rely on this table.
const std::array<QueryDef, 16> kQueries = {{
    TransactionList("kvTransactionListGeneral", "", kTransactionDefaults),
    TransactionList("kvTransactionListGeneralCashBasis", "", kTransactionDefaults),
    TransactionList("kvPayrollList", "t.type IN ('Paycheck', 'Liability Check')", kPayrollDefaults),
    {"kvCOA", "FROM accounts a", "", "a.number, a.name", kAccountColumns, kAccountDefaults, "", "a.last_modified", "",
     "", "a.name"},
    NameList("kvNames", ""),
    NameList("kvVendorNames", "n.kind = 'Vendor'"),
    NameList("kvCustomerNames", "n.kind = 'Customer'"),
    NameList("kvOtherNames", "n.kind = 'Other'"),
    NameList("kvEmployeeNames", "n.kind = 'Employee'"),
    {"kvEmployees", kEmployeesFrom, "", "n.name, n.id", kEmployeeColumns, kEmployeeDefaults, "", "n.last_modified",
     "n.name", "", "", false, CustomFields::kNames, "n.id"},
    {"kvPayrollItems", "FROM payroll_items pi LEFT JOIN accounts a ON a.id = pi.account_id", "", "pi.id",
     kPayrollItemColumns, kPayrollItemDefaults, "", "pi.last_modified", "pi.name", "", "a.name"},
    {"kvPaySchedules", "FROM pay_schedules ps", "", "ps.name", kPayScheduleColumns, kPayScheduleDefaults, "",
     "ps.last_modified", "ps.name"},
    {"kvClasses", "FROM classes c LEFT JOIN classes p ON p.id = c.parent_id", "", "c.id", kClassColumns, kClassDefaults,
     "", "c.last_modified", "c.name"},
    {"kvSalesItems",
     "FROM sales_items s LEFT JOIN accounts ia ON ia.id = s.income_account_id LEFT JOIN accounts ea ON ea.id = "
     "s.expense_account_id",
     "", "s.name", kSalesItemColumns, kSalesItemDefaults, "", "s.last_modified", "s.name", "", "ia.name"},
    {"kvTimeRecords",
     "FROM time_records r JOIN names n ON n.id = r.employee_id LEFT JOIN names cu ON cu.id = r.customer_id LEFT "
     "JOIN sales_items s ON s.id = r.sales_item_id LEFT JOIN payroll_items pi ON pi.id = r.payroll_item_id LEFT "
     "JOIN classes c ON c.id = r.class_id",
     "", "r.date, r.id", kTimeRecordColumns, kTimeRecordDefaults, "r.date", "r.last_modified", "n.name"},
    {"kvTerms", "FROM terms tm", "", "tm.id", kTermColumns, kTermDefaults, "", "tm.last_modified", "tm.name"},
}};

}  // namespace

const QueryDef* FindQuery(std::string_view type) {
  for (const QueryDef& q : kQueries) {
    // Points into the constant table, so the caller neither owns nor frees it and may keep it.
    if (q.type == type) return &q;
  }
  return nullptr;
}

std::span<const QueryDef> AllQueries() { return kQueries; }

// Does not check that the caption exists in a query. Only blanks are trimmed, not tabs, and each
// inner blank becomes its own underscore, so two in a row give two. A name of blanks alone gives
// an empty caption, which FieldCaptions drops.
std::string CaptionOf(std::string_view field_name) {
  while (!field_name.empty() && field_name.front() == ' ') field_name.remove_prefix(1);
  while (!field_name.empty() && field_name.back() == ' ') field_name.remove_suffix(1);
  std::string caption;
  caption.reserve(field_name.size());
  for (char c : field_name) {
    // The cast to unsigned char is needed because toupper is undefined for the negative values a
    // plain char can hold.
    caption.push_back(c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return caption;
}

}  // namespace halyard
