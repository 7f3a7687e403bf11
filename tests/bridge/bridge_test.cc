// The bridge server through the runtime's local-server activation, as the
// component calls it: query types, the settings it honours, fixtures, faults,
// the call log and the dump command.
#include "product/acquire/bridge.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/bridge/server/sqlite.h"
#include "platform/com/error_info.h"
#include "platform/sys/convert.h"
#include "platform/sys/env.h"
#include "product/acquire/record_file.h"
#include "tests/support/bridge_environment.h"

namespace {

using namespace velmora::acquire;
using Record = std::vector<std::string>;
using Settings = std::vector<std::pair<std::string, std::string>>;

// The date as an automation serial, the form the export call takes; a whole number is midnight.
// The date must be a real one, as the result is dereferenced without a check.
double Day(int y, int m, int d) { return *velsys::ToAutomationDate({y, m, d}); }

class Bridge : public testing_support::BridgeEnvironment {
 protected:
  // Pairs are stored in order, so the later of two with the same key wins. The tests rely on this
  // when they append their own values to a copy of kPlain, or override a value they appended
  // before.
  void Save(const Settings& settings) {
    for (const auto& [key, value] : settings)
      ASSERT_FALSE(velsys::Env::Default().SaveSetting("VAROZAVU", "Options", key, value)) << key;
  }

  // Runs the export and reads the record file back; the status goes to hr.
  std::vector<Record> Export(const Settings& settings, double low = Day(2025, 1, 1), double high = Day(2025, 12, 31)) {
    // Nothing is cleared first: keys not named here keep what an earlier export of the same test
    // stored, and Export({}) runs with the store as it stands.
    Save(settings);
    auto file = velsys::Env::Default().MakeTempFileName("KXL");
    EXPECT_TRUE(file);
    file_ = *file;
    hr = RunBridgeExport(link_, file_, low, high);
    // Taken straight after the call, before other calls can replace the error information. Without
    // any the description is emptied, so a text from an earlier failure does not linger.
    auto info = velcom::TakeErrorInfo(hr);
    description = info ? info->description : "";
    // Read whatever the status was, which lets tests check that a failed export left no records.
    return Read(file_);
  }

  // A file that cannot be opened gives no records, and any nonzero code ends the loop. A damaged
  // tail therefore looks like a normal end here; tests that care about the difference use the raw
  // bytes or the dump command.
  static std::vector<Record> Read(const std::string& path) {
    int error = 0;
    auto reader = RecordFileReader::Open(velsys::Env::Default(), path, error);
    std::vector<Record> out;
    if (!reader) return out;
    std::string text;
    while (reader->ReadRecord(text) == 0) {
      Record fields;
      // Starts from position 1 and follows next until it is 0, so a record gives at least one
      // field and an empty last field is kept.
      for (std::size_t start = 1;;) {
        Field f = NextField(text, start);
        fields.emplace_back(f.text);
        if (f.next == 0) break;
        start = f.next;
      }
      out.push_back(std::move(fields));
    }
    return out;
  }

  // Asks the company database directly, which gives the tests an expectation that does not pass
  // through the bridge. The query must return a row with a number in its first column, as the
  // COUNT queries do. It reads company_, so it has no bearing on an export answered by a fixture.
  std::int64_t Count(const std::string& sql) {
    halyard::Database db(company_, halyard::Database::Mode::kReadOnly);
    auto s = db.Prepare(sql);
    s.Step();
    return s.Int(0);
  }

  static int Column(const std::vector<Record>& records, const std::string& caption) {
    const Record& header = records.at(1);
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == caption) return static_cast<int>(i);
    ADD_FAILURE() << "no column " << caption;
    return 0;
  }

  void SetUp() override {
    BridgeEnvironment::SetUp();
    company_ = UseDemoCompany();
  }

  std::string company_;
  std::string file_;
  velcom::ComPtr<halyard::IHalyardLink> link_;
  // Starts as a failure so that a status check made before any export cannot pass.
  velcom::HRESULT hr = velcom::E_FAIL;
  std::string description;
};

// Blank values for the options other than the query type. Saving them first wipes what an earlier
// export of the test left in the store; the test's own pairs follow and override them.
const Settings kPlain = {{"kvQuerySubtotalType", ""},
                         {"fieldList", ""},
                         {"sumFieldList", ""},
                         {"kvTransactionSubset", ""},
                         {"kvPostingStatus", ""},
                         {"kvTransactionDetailLevel", ""},
                         {"kvNameFilter", ""},
                         {"kvNameTypeFilter", ""},
                         {"kvAccountFilter", ""},
                         {"kvModDateFrom", ""},
                         {"kvModDateTo", ""},
                         {"kvSummarySort", ""},
                         {"kvSourceAccountFilter", ""},
                         {"kvNameTypeFilterLevel", ""},
                         {"kvDOWStart", ""}};

struct QueryCase {
  const char* type;
  const char* count_sql;  // the data records the company holds for the year
  const char* first_caption;
};

TEST_F(Bridge, EveryQueryTypeAnswersWithCompanyRecordHeaderAndRows) {
  // Each SQL counts the rows the bridge should write for the default range, the year 2025. On the
  // cash basis non-posting transactions drop out, and an invoice or bill counts only when it was
  // paid by the end of the year; a null paid_date fails that comparison, so unpaid ones are left
  // out.
  const QueryCase cases[] = {
      {"kvTransactionListGeneral", "SELECT COUNT(*) FROM transaction_lines", "TRANS_ID"},
      {"kvTransactionListGeneralCashBasis",
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id WHERE t.is_posting = 1 "
       "AND (t.type NOT IN ('Invoice', 'Bill') OR t.paid_date <= '2025-12-31')",
       "TRANS_ID"},
      {"kvPayrollList",
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id WHERE t.type IN "
       "('Paycheck', 'Liability Check')",
       "TRANS_ID"},
      {"kvCOA", "SELECT COUNT(*) FROM accounts", "NAME"},
      {"kvNames", "SELECT COUNT(*) FROM names", "NAME"},
      {"kvVendorNames", "SELECT COUNT(*) FROM names WHERE kind = 'Vendor'", "NAME"},
      {"kvCustomerNames", "SELECT COUNT(*) FROM names WHERE kind = 'Customer'", "NAME"},
      {"kvOtherNames", "SELECT COUNT(*) FROM names WHERE kind = 'Other'", "NAME"},
      {"kvEmployeeNames", "SELECT COUNT(*) FROM names WHERE kind = 'Employee'", "NAME"},
      {"kvEmployees", "SELECT COUNT(*) FROM employees", "NAME"},
      {"kvPayrollItems", "SELECT COUNT(*) FROM payroll_items", "NAME"},
      {"kvPaySchedules", "SELECT COUNT(*) FROM pay_schedules", "NAME"},
      {"kvClasses", "SELECT COUNT(*) FROM classes", "NAME"},
      {"kvSalesItems", "SELECT COUNT(*) FROM sales_items", "NAME"},
      {"kvTimeRecords", "SELECT COUNT(*) FROM time_records", "TIME_ID"},
      {"kvTerms", "SELECT COUNT(*) FROM terms", "NAME"},
  };
  for (const QueryCase& c : cases) {
    Settings s = kPlain;
    s.push_back({"kvQueryType", c.type});
    auto records = Export(s);
    ASSERT_EQ(hr, velcom::S_OK) << c.type << ": " << description;
    // Record 0 describes the company, record 1 holds the captions and the data follows, hence the
    // size less 2 below. That subtraction is unsigned and would wrap to a huge number if fewer
    // than two records came back.
    ASSERT_GE(records.size(), 2u) << c.type;
    const std::int64_t expected = Count(c.count_sql);
    // An empty table would make the comparisons below pass without showing anything.
    EXPECT_GT(expected, 0) << c.type;
    EXPECT_EQ(records[0].size(), 23u) << c.type;
    // The company record opens with the number of data records, so a reader knows the total before
    // the first row.
    EXPECT_EQ(records[0][0], std::to_string(expected)) << c.type;
    EXPECT_EQ(records.size() - 2, static_cast<std::size_t>(expected)) << c.type;
    EXPECT_EQ(records[1][0], c.first_caption) << c.type;
    for (std::size_t r = 2; r < records.size(); ++r)
      ASSERT_EQ(records[r].size(), records[1].size()) << c.type << " record " << r;
    EXPECT_EQ(records[0][1], "Riverbend Landscape Services, Inc.");
    EXPECT_EQ(records[0][9], "KVP-2231-0457 (21.0.3)");
  }
}

TEST_F(Bridge, WritesValuesAsASpreadsheetReadsThem) {
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvTransactionListGeneral"});
  // Names are given as a person writes them and come back as captions in capitals with
  // underscores: "Trans ID" becomes TRANS_ID. The columns keep the order of the list.
  s.push_back({"fieldList", "Trans ID, Date, Num, Type, Amount, Last Modified, Is Source"});
  auto records = Export(s);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  EXPECT_EQ(records[1], (Record{"TRANS_ID", "DATE", "NUM", "TYPE", "AMOUNT", "LAST_MODIFIED", "IS_SOURCE"}));
  bool saw_wrapped_number = false;
  for (std::size_t r = 2; r < records.size(); ++r) {
    const Record& row = records[r];
    EXPECT_TRUE(velsys::ParseDate(row[1])) << row[1];
    EXPECT_EQ(row[1].size(), 10u) << row[1];  // MM/DD/YYYY
    EXPECT_EQ(row[5].size(), 19u) << row[5];
    // Amounts are written with a decimal point even when they are whole.
    EXPECT_NE(row[4].find('.'), std::string::npos) << row[4];
    EXPECT_TRUE(row[6] == "True" || row[6] == "False");
    if (row[3] == "Invoice") {
      // Document numbers stay text, not numbers, in a spreadsheet.
      EXPECT_EQ(row[2].substr(0, 2), "=\"") << row[2];
      saw_wrapped_number = true;
    }
  }
  // The check in the loop applies to invoices alone; without this the test would also pass if the
  // company had none.
  EXPECT_TRUE(saw_wrapped_number);
  // The company's postal code keeps its text form too.
  EXPECT_EQ(records[0][6], "=\"95814\"");
}

TEST_F(Bridge, FieldListsMustNameKnownFields) {
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvPayrollList"});
  s.push_back({"fieldList", "Name, Shoe Size"});
  auto records = Export(s);
  EXPECT_EQ(hr, velcom::E_INVALIDARG);
  // The error names the field in its caption form, SHOE_SIZE for "Shoe Size", and the known field
  // Name beside it does not save the call.
  EXPECT_NE(description.find("SHOE_SIZE"), std::string::npos) << description;
  EXPECT_TRUE(records.empty());  // nothing is written

  // Lists give their own columns: field lists left by a report do not reach them.
  s.push_back({"kvQueryType", "kvCOA"});
  s.push_back({"sumFieldList", "Quantity"});
  s.push_back({"kvQuerySubtotalType", "summaryRows"});
  // The store still holds the field list with the unknown name, now joined by a sum list and
  // summary rows. The accounts list must ignore all three and return its 28 rows.
  records = Export(s);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  EXPECT_EQ(records.at(1).at(0), "NAME");
  EXPECT_EQ(records.size() - 2, 28u);
  Save({{"fieldList", ""}, {"kvQueryType", "kvNoSuchList"}});
  // Saves nothing more: the unknown query type stored just above is what this call meets.
  Export({});
  EXPECT_EQ(hr, velcom::E_INVALIDARG);
  EXPECT_NE(description.find("kvNoSuchList"), std::string::npos) << description;
}

TEST_F(Bridge, SummaryRowsSumTheSumFields) {
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvTransactionListGeneral"});
  s.push_back({"kvQuerySubtotalType", "summaryRows"});
  s.push_back({"fieldList", "Account"});
  s.push_back({"sumFieldList", "Debit, Credit, Amount"});
  s.push_back({"kvSummarySort", "True"});
  auto records = Export(s);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  // The grouping field comes first and the sum fields follow in the order of their list, which
  // puts AMOUNT in column 3 for the total below.
  EXPECT_EQ(records[1], (Record{"ACCOUNT", "DEBIT", "CREDIT", "AMOUNT"}));
  EXPECT_EQ(records.size() - 2,
            static_cast<std::size_t>(Count("SELECT COUNT(DISTINCT account_id) FROM transaction_lines")));
  double total = 0;
  for (std::size_t r = 2; r < records.size(); ++r) {
    total += std::stod(records[r][3]);
    // Record 1 is the header, so the first pair to compare is 2 and 3. Strictly less also shows
    // that no account appears in two rows.
    if (r > 2) {
      EXPECT_LT(records[r - 1][0], records[r][0]);  // sorted by the group
    }
  }
  // Half a cent of tolerance takes up the rounding of adding decimal amounts as doubles.
  EXPECT_NEAR(total, 0.0, 0.005);  // every transaction balances

  // Per transaction, the lines add up to zero.
  s.push_back({"fieldList", "Trans ID"});
  s.push_back({"sumFieldList", "Amount"});
  records = Export(s);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  EXPECT_EQ(records.size() - 2, static_cast<std::size_t>(Count("SELECT COUNT(*) FROM transactions")));
  // Compared as text, so a sum that came out as a negative zero or a stray fraction would fail as
  // well.
  for (std::size_t r = 2; r < records.size(); ++r) EXPECT_EQ(records[r][1], "0.00") << records[r][0];

  s.push_back({"sumFieldList", "Name"});
  Export(s);
  EXPECT_EQ(hr, velcom::E_INVALIDARG) << "a text cannot be summed";
}

struct FilterCase {
  const char* name;
  Settings settings;
  const char* count_sql;
};

TEST_F(Bridge, FiltersSelectTheRowsTheSettingsDescribe) {
  const FilterCase cases[] = {
      {"payroll subset",
       {{"kvTransactionSubset", "allPayrollDetail"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id WHERE t.type IN "
       "('Paycheck', 'Liability Check')"},
      {"sales subset",
       {{"kvTransactionSubset", "allSalesDetail"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id WHERE t.type IN "
       "('Invoice', 'Sales Receipt', 'Estimate')"},
      {"summary only", {{"kvTransactionDetailLevel", "summaryOnly"}}, "SELECT COUNT(*) FROM transactions"},
      {"detail only",
       {{"kvTransactionDetailLevel", "detailOnly"}},
       "SELECT COUNT(*) FROM transaction_lines WHERE line_no > 0"},
      {"non-posting",
       {{"kvPostingStatus", "kvPostingNonPosting"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id WHERE t.is_posting = "
       "0"},
      {"account", {{"kvAccountFilter", "checking"}}, "SELECT COUNT(*) FROM transaction_lines WHERE account_id = 1"},
      {"name type",
       {{"kvNameTypeFilter", "Employee"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id JOIN names n ON n.id = "
       "t.name_id WHERE n.kind = 'Employee'"},
      {"name type of the line",
       {{"kvNameTypeFilter", "employee"}, {"kvNameTypeFilterLevel", "Detail"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN names dn ON dn.id = l.name_id WHERE dn.kind = 'Employee'"},
      {"name type of the transaction",
       {{"kvNameTypeFilter", "vendor"}, {"kvNameTypeFilterLevel", "transaction"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id JOIN names n ON n.id = "
       "t.name_id WHERE n.kind = 'Vendor'"},
      {"source account",
       {{"kvSourceAccountFilter", "checking"}},
       "SELECT COUNT(*) FROM transaction_lines WHERE transaction_id IN (SELECT s.transaction_id FROM "
       "transaction_lines s JOIN accounts a ON a.id = s.account_id WHERE s.line_no = 0 AND a.name = 'Checking')"},
      {"source account and account",
       {{"kvSourceAccountFilter", "Accounts Receivable"}, {"kvAccountFilter", "Checking"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN accounts a ON a.id = l.account_id WHERE a.name = 'Checking' AND "
       "l.transaction_id IN (SELECT s.transaction_id FROM transaction_lines s JOIN accounts a ON a.id = s.account_id "
       "WHERE s.line_no = 0 AND a.name = 'Accounts Receivable')"},
      {"source account of no account", {{"kvSourceAccountFilter", "Shoe Boxes"}}, "SELECT 0"},
      {"name with quotes",
       {{"kvNameFilter", "O'Neil \"Green Thumb\" Gardens <LLC>"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id JOIN names n ON n.id = "
       "t.name_id WHERE n.name = 'O''Neil \"Green Thumb\" Gardens <LLC>'"},
      {"modified in March",
       {{"kvModDateFrom", "3/1/2025"}, {"kvModDateTo", "2025-03-31"}},
       "SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = l.transaction_id WHERE "
       "t.last_modified >= '2025-03-01' AND t.last_modified < '2025-04-01'"},
      // Values that would change an SQL text change nothing: they are only ever bound.
      {"injected name", {{"kvNameFilter", "x' OR '1'='1"}}, "SELECT 0"},
      {"injected account", {{"kvAccountFilter", "Checking'; DROP TABLE accounts; --"}}, "SELECT 0"},
      {"keyword name", {{"kvNameFilter", "SELECT * FROM names"}}, "SELECT 0"},
  };
  for (const FilterCase& c : cases) {
    Settings s = kPlain;
    s.push_back({"kvQueryType", "kvTransactionListGeneral"});
    // Added after the blanks of kPlain, so each case runs with its own filters and none from the
    // case before.
    s.insert(s.end(), c.settings.begin(), c.settings.end());
    auto records = Export(s);
    ASSERT_EQ(hr, velcom::S_OK) << c.name << ": " << description;
    EXPECT_EQ(records.size() - 2, static_cast<std::size_t>(Count(c.count_sql))) << c.name;
  }
  // The accounts table still has its 28 rows after the filter text that contained a DROP TABLE.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM accounts"), 28);
}

TEST_F(Bridge, TheDateRangeIsInclusiveAndTheCashBasisCountsPaymentDays) {
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvTransactionListGeneral"});
  s.push_back({"fieldList", "Date"});
  const double day = Day(2025, 6, 13);
  // The same day as both ends: rows come back only if the range includes its low and its high
  // date.
  auto records = Export(s, day, day);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  EXPECT_EQ(records.size() - 2,
            static_cast<std::size_t>(Count("SELECT COUNT(*) FROM transaction_lines l JOIN transactions t ON t.id = "
                                           "l.transaction_id WHERE t.date = '2025-06-13'")));
  for (std::size_t r = 2; r < records.size(); ++r) EXPECT_EQ(records[r][0], "06/13/2025");

  s.push_back({"kvQueryType", "kvTransactionListGeneralCashBasis"});
  s.push_back({"fieldList", "Trans ID, Type, Date"});
  s.push_back({"kvTransactionDetailLevel", "summaryOnly"});
  // No dates are passed, so this export covers the whole year again. Of the repeated keys in s the
  // ones appended last apply, and summaryOnly gives one row per transaction.
  records = Export(s);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  halyard::Database db(company_, halyard::Database::Mode::kReadOnly);
  auto paid = db.Prepare("SELECT paid_date FROM transactions WHERE id = ?1");
  int invoices = 0;
  for (std::size_t r = 2; r < records.size(); ++r) {
    if (records[r][1] != "Invoice") continue;
    ++invoices;
    // The statement is used again for each invoice; SQLite accepts a new binding only after the
    // previous run has been reset.
    paid.Reset();
    paid.Bind(1, std::int64_t{std::stoll(records[r][0])});
    ASSERT_TRUE(paid.Step());
    ASSERT_FALSE(paid.IsNull(0)) << "an unpaid invoice on the cash basis";
    const std::string iso(paid.Text(0));
    // The cash basis shows the payment day in the date column. A stored 2025-06-13 is cut into 06,
    // 13 and 2025 and must appear as 06/13/2025.
    EXPECT_EQ(records[r][2], iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4));
  }
  EXPECT_GT(invoices, 0);
}

TEST_F(Bridge, UnknownSettingValuesAreRefusedByName) {
  for (const auto& [key, value] : Settings{{"kvPostingStatus", "sometimes"},
                                           {"kvTransactionSubset", "allEverything"},
                                           {"kvModDateFrom", "not a date"},
                                           {"kvQuerySubtotalType", "totals"},
                                           {"kvNameTypeFilterLevel", "sideways"},
                                           {"kvDOWStart", "Moonday"},
                                           {"kvDOWStart", "8"},
                                           {"kvDOWStart", "0"}}) {
    // Built anew for each pair, so the refused value of one round is blanked in the next and the
    // key named in the error is the one under test.
    Settings s = kPlain;
    s.push_back({"kvQueryType", "kvTransactionListGeneral"});
    s.push_back({key, value});
    Export(s);
    // A value the bridge does not know fails the call instead of being ignored, as that would
    // export more rows than were asked for. For the week start the numbers run from 1 to 7, so
    // both 0 and 8 are refused.
    EXPECT_EQ(hr, velcom::E_INVALIDARG) << key;
    EXPECT_NE(description.find(key), std::string::npos) << description;
  }
}

TEST_F(Bridge, TheWeekStartsOnTheDayTheSettingNames) {
  struct WeekCase {
    const char* value;
    int weekday;  // 0 Sunday to 6 Saturday
  } cases[] = {{"", 0}, {"Sunday", 0}, {"monday", 1}, {"Wed", 3}, {"SAT", 6}, {"1", 0}, {"2", 1}, {"7", 6}};
  // Day 0 of the automation calendar, 1899-12-30, was a Saturday.
  auto weekday = [](double serial) { return (static_cast<int>(serial) + 6) % 7; };
  // An empty value means Sunday. Day names work in any letter case and in a short form, and the
  // numbers count from 1 for Sunday, so "2" is Monday and "7" Saturday.
  for (const WeekCase& c : cases) {
    Settings s = kPlain;
    s.push_back({"kvQueryType", "kvTransactionListGeneral"});
    s.push_back({"fieldList", "Date, Week Start"});
    s.push_back({"kvDOWStart", c.value});
    auto records = Export(s);
    ASSERT_EQ(hr, velcom::S_OK) << c.value << ": " << description;
    ASSERT_GT(records.size(), 2u);
    for (std::size_t r = 2; r < records.size(); ++r) {
      const auto date = velsys::ParseDate(records[r][0]), start = velsys::ParseDate(records[r][1]);
      ASSERT_TRUE(date && start) << records[r][0] << " " << records[r][1];
      // Worked through for Friday 2025-06-13, serial 45821: (45821 + 6) % 7 is 5. With weeks from
      // Monday its start is 2025-06-09, serial 45817, which gives 1.
      EXPECT_EQ(weekday(*start), c.weekday) << c.value << ": " << records[r][1];
      // Together with the next line this pins the start to the week holding the date: on the day
      // itself at the latest and fewer than seven days before it.
      EXPECT_LE(*start, *date);
      EXPECT_GT(*start + 7, *date);
    }
  }
  // Weekly totals: one summary row per week with transactions.
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvTransactionListGeneral"});
  s.push_back({"kvQuerySubtotalType", "summaryRows"});
  s.push_back({"fieldList", "Week Start"});
  s.push_back({"sumFieldList", "Debit"});
  s.push_back({"kvDOWStart", "Monday"});
  auto records = Export(s);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  EXPECT_EQ(records.size() - 2, static_cast<std::size_t>(Count(
                                    "SELECT COUNT(DISTINCT date(date, 'weekday 1', '-7 days')) FROM transactions t "
                                    "WHERE EXISTS (SELECT 1 FROM transaction_lines l WHERE l.transaction_id = t.id)")));
}

TEST_F(Bridge, AnAbsentOrBlankQueryTypeIsTheGeneralTransactionList) {
  const std::size_t lines = static_cast<std::size_t>(Count("SELECT COUNT(*) FROM transaction_lines"));
  // kPlain is left out on purpose, since it would store the options as blanks; here the bridge has
  // to cope with keys that do not exist.
  auto records = Export({});  // a store that holds no key at all
  ASSERT_EQ(hr, velcom::S_OK) << description;
  EXPECT_EQ(records.at(1).at(0), "TRANS_ID");
  EXPECT_EQ(records.size() - 2, lines);
  for (const char* blank : {"", "   "}) {
    records = Export({{"kvQueryType", blank}});
    ASSERT_EQ(hr, velcom::S_OK) << "\"" << blank << "\": " << description;
    EXPECT_EQ(records.size() - 2, lines);
  }
}

TEST_F(Bridge, TheDemoCompanyDependsOnlyOnItsSeed) {
  auto dump = [&](int seed) {
    // The company is made anew on every call, so equal results for a and b come from two separate
    // builds with seed 11, not from one database read twice.
    company_ = UseDemoCompany(3, 40, seed);
    Settings s = kPlain;
    s.push_back({"kvQueryType", "kvTransactionListGeneral"});
    return Export(s);
  };
  const auto a = dump(11), b = dump(11), c = dump(12);
  EXPECT_EQ(a, b);
  // Guards against a seed that is accepted but has no effect, in which case the equality above
  // would prove nothing.
  EXPECT_NE(a, c);
}

TEST_F(Bridge, TheDefaultCompanyIsTheDemoCompanyMadeOnFirstUse) {
  ::unsetenv("HALYARD_COMPANY");
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvEmployees"});
  auto records = Export(s);
  ASSERT_EQ(hr, velcom::S_OK) << description;
  // The fixture had set up a company already; with the variable gone the server must find its own
  // default, and the one it makes holds 12 employees.
  EXPECT_EQ(records.size() - 2, 12u);
  struct stat st {};
  // The default database has to appear below the test's own directory, which shows that the data
  // location was redirected there too.
  EXPECT_EQ(::stat((dir_ / "data/velmora/demo-company.db").c_str(), &st), 0);
}

TEST_F(Bridge, FixturesAnswerByQueryType) {
  // A fixture replaces the company with canned answers keyed by query type: a list of records, a
  // failure status or a crash. The "*" entry answers types that have no entry of their own.
  UseFixture(R"({
    "kvCOA": [["1", "Fixture Co"], ["NAME"], ["Checking"]],
    "kvBroken": {"fail": "0x80004005"},
    "kvGone": {"crash": true},
    "*": [["0", "Any Co"], ["X"]]
  })");
  auto records = Export({{"kvQueryType", "kvCOA"}});
  ASSERT_EQ(hr, velcom::S_OK) << description;
  EXPECT_EQ(records, (std::vector<Record>{{"1", "Fixture Co"}, {"NAME"}, {"Checking"}}));
  records = Export({{"kvQueryType", "kvcoa"}});  // exact case: the fallback answers
  EXPECT_EQ(records.at(0).at(1), "Any Co");

  records = Export({{"kvQueryType", "kvBroken"}});
  EXPECT_EQ(hr, velcom::E_FAIL);
  EXPECT_TRUE(records.empty());

  records = Export({{"kvQueryType", "kvGone"}});
  // The crash entry ends the server during the call, and the caller sees a lost connection instead
  // of a status returned by the bridge.
  EXPECT_EQ(hr, velcom::RPC_E_DISCONNECTED);

  // No "*" entry this time, so a type the fixture does not list is refused by name.
  UseFixture(R"({"kvCOA": []})");
  Export({{"kvQueryType", "kvTerms"}});
  EXPECT_EQ(hr, velcom::E_INVALIDARG);
  EXPECT_NE(description.find("kvTerms"), std::string::npos) << description;
}

TEST_F(Bridge, FixtureTailsDamageTheLastRecordOnly) {
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto dump = [&] {
    return testing_support::RunProcess({testing_support::BuildPath("bin/halyard"), "dump", file_});
  };
  const std::string records = R"([["1", "Fixture Co"], ["NAME"], ["Checking"]])";
  UseFixture(R"({"*": {"records": )" + records + "}}");
  Export({{"kvQueryType", "kvCOA"}});
  ASSERT_EQ(hr, velcom::S_OK) << description;
  const std::string whole = bytes(file_);
  // Where the last record starts. It takes 4 bytes of length and 8 of text, and the whole file is
  // 16 + 8 + 12 = 36 bytes, so this is 24.
  const std::size_t last = whole.size() - (4 + std::string("Checking").size());

  UseFixture(R"({"*": {"records": )" + records + R"(, "tail": "cut"}})");
  Export({{"kvQueryType", "kvCOA"}});
  // The call reports success although the file is damaged, so the harm can be found only by
  // reading the file.
  ASSERT_EQ(hr, velcom::S_OK) << description;
  const std::string cut = bytes(file_);
  // More than 28 and fewer than 36 bytes must remain: the length is complete, and at least one
  // byte of the text is there but not all of it.
  EXPECT_GT(cut.size(), last + 4);  // the length and some of the text
  EXPECT_LT(cut.size(), whole.size());
  EXPECT_EQ(cut, whole.substr(0, cut.size()));
  auto r = dump();
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_NE(r.err.find("ends in the middle of a record"), std::string::npos) << r.err;

  UseFixture(R"({"*": {"records": )" + records + R"(, "tail": "zero"}})");
  Export({{"kvQueryType", "kvCOA"}});
  ASSERT_EQ(hr, velcom::S_OK) << description;
  // Four zero bytes are slipped in ahead of the last record, which itself stays whole. A reader
  // meets a zero length with bytes after it and must report an error, not the end of the file.
  EXPECT_EQ(bytes(file_), whole.substr(0, last) + std::string(4, '\0') + whole.substr(last));
  r = dump();
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_NE(r.err.find("run-time error 59"), std::string::npos) << r.err;

  // A tail it does not know, or one without a record to damage, fails the call.
  for (const std::string entry : {R"({"records": [["1"]], "tail": "torn"})", R"({"records": [], "tail": "cut"})"}) {
    UseFixture(R"({"*": )" + entry + "}");
    Export({{"kvQueryType", "kvCOA"}});
    EXPECT_EQ(hr, velcom::E_FAIL) << entry;
    EXPECT_NE(description.find("tail"), std::string::npos) << description;
  }
}

TEST_F(Bridge, ASilentBridgeFailsTheCallInBoundedTime) {
  // A fixture that is a pipe nobody writes: the server blocks reading it.
  const std::string pipe = dir_ / "silent";
  // Opening a pipe for reading waits until someone opens it for writing, which never happens here,
  // so the server hangs without using the processor or failing by itself.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  Set("HALYARD_COMPANY", "fixture:" + pipe);
  // Kept short so that the test ends soon; the call must return with the timeout status although
  // the server has not answered.
  Set("VELCOM_CALL_TIMEOUT", "0.5");
  Export({{"kvQueryType", "kvCOA"}});
  EXPECT_EQ(hr, velcom::RPC_E_TIMEOUT);
}

TEST_F(Bridge, EachExportKeepsTheNewestBridgeObject) {
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvTerms"});
  Export(s);
  ASSERT_TRUE(link_);
  halyard::IHalyardLink* first = link_.get();
  // The extra reference keeps the first object alive across the second export. If it were freed,
  // the new object could be placed at the same address and the comparison would fail for no
  // reason.
  first->AddRef();
  Export(s);
  EXPECT_NE(link_.get(), first);  // replaced by a new object
  first->Release();
}

TEST_F(Bridge, LogsEveryCallWithTheSettingsItRead) {
  const std::string log = dir_ / "calls.jsonl";
  Set("HALYARD_LOG", log);
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvTerms"});
  s.push_back({"kvNameFilter", "Caf\xC3\xA9"});
  // Adding 0.5 to the serial moves the high date to noon, which the log must show as 12:00:00 and
  // not cut down to the day.
  Export(s, Day(2025, 2, 1), Day(2025, 2, 28) + 0.5);
  const std::string first_file = file_;
  // Same settings, but Export asks for a new temporary file name, so the two log lines can be told
  // apart by their file.
  Export(s);
  std::ifstream in(log);
  std::string line;
  std::vector<nlohmann::json> lines;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  // One JSON object per line and one line per call, the second added after the first.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["file"], first_file);
  EXPECT_EQ(lines[0]["low"], "2025-02-01T00:00:00");
  EXPECT_EQ(lines[0]["high"], "2025-02-28T12:00:00");
  EXPECT_EQ(lines[0]["settings"]["kvQueryType"], "kvTerms");
  EXPECT_EQ(lines[0]["settings"]["kvNameFilter"], "Caf\xC3\xA9");
  EXPECT_EQ(lines[1]["file"], file_);
}

TEST_F(Bridge, DumpPrintsARecordFileAsJson) {
  Settings s = kPlain;
  s.push_back({"kvQueryType", "kvTerms"});
  auto records = Export(s);
  auto r = testing_support::RunProcess({testing_support::BuildPath("bin/halyard"), "dump", file_});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  // The dump gives one array per record, with the company and the header included, so the counts
  // match without taking off 2.
  ASSERT_EQ(doc.size(), records.size());
  EXPECT_EQ(doc[1][0], "NAME");
  EXPECT_EQ(doc[0][1], "Riverbend Landscape Services, Inc.");

  {
    std::ofstream cut(dir_ / "cut.rec", std::ios::binary);
    // The byte count is passed because the data contains NULs. The inner block closes the stream,
    // so the bytes are on disk before the dump command opens the file.
    cut.write("\x40\0\0\0abc", 7);  // a length of 64, three bytes
  }
  auto damaged = testing_support::RunProcess({testing_support::BuildPath("bin/halyard"), "dump", dir_ / "cut.rec"});
  EXPECT_EQ(damaged.exit_status, 4);
  // A file that does not exist ends with the same exit status as a damaged one.
  EXPECT_EQ(testing_support::RunProcess({testing_support::BuildPath("bin/halyard"), "dump", dir_ / "none"}).exit_status,
            4);
}

}  // namespace
