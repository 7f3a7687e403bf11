/*
 * Fills a new SQLite file with an invented year of a small company's books. WriteDemoCompany()
 * builds the file under a temporary name, lets Generator fill it inside one transaction, then
 * renames it into place. Generator writes the lists first, then names and employees, then
 * paychecks, sales, purchases, journal entries and time records. Its steps share one random stream
 * and pass row ids, workers and the next check number through members, so their order matters.
 * Transaction() writes a header and Line() adds signed amounts under it, which the callers choose
 * so that they sum to zero.
 */
#include "platform/bridge/server/sources/demo_company.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/bridge/server/sources/demo_tables.h"
#include "platform/bridge/server/sources/private_files.h"
#include "platform/bridge/server/sources/schema.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/sys/convert.h"

namespace halyard {
namespace {

// splitmix64: a small, fast generator whose sequence depends only on the seed.
class Random {
 public:
  // The multiplier is odd and the arithmetic wraps modulo 2^64, so different seeds give different
  // starting states. Seed 0 simply starts from the added constant.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  // Moves the state on by a fixed step and returns a scrambled copy of it. The generator has a
  // single stream, so adding, removing or moving one draw changes the values that come after it.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Both ends are included: Between(1, 100) takes a remainder of 0 to 99 and adds 1. low must not
  // exceed high, since high = low - 1 would make the divisor zero.
  int Between(int low, int high) { return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1)); }
  // Uses up one draw whatever the answer. Chance(35) is true for draws 1 to 35 out of 100.
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  template <class Array>
  auto Pick(const Array& a) -> decltype(a[0]) {
    // The container must not be empty, as its size is the divisor. Where a[0] yields a reference,
    // the result refers to the element itself and not to a copy.
    return a[Next() % a.size()];
  }

 private:
  std::uint64_t state_;
};

double Cents(double amount) { return std::round(amount * 100.0) / 100.0; }

// Day numbers are automation dates (whole days).
int DayOf(int year, int month, int day) { return static_cast<int>(*velsys::ToAutomationDate({year, month, day})); }
std::string Iso(int day) { return velsys::FormatIsoDate(day); }
// The seconds become the fraction of the day number: 43200 / 86400 adds 0.5, which is noon.
std::string Stamp(int day, int seconds_into_day) {
  std::string text = velsys::FormatIsoDateTime(day + seconds_into_day / 86400.0);
  // Index 10 is the character right after the ten of YYYY-MM-DD, where the time part is set off.
  text[10] = ' ';
  return text;
}
// Formats into a fixed buffer, so a result longer than 255 characters is cut short. The values
// must match the conversions in the format, as with printf itself.
std::string Text(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// The values are row ids and also positions in kAccounts plus one: kChecking is 1 and names
// kAccounts[0]. Accounts() numbers the rows by counting and Purchase() looks up account - 1, so an
// entry added or moved here needs the same change in the table.
enum Account : int {
  kChecking = 1,
  kSavings,
  kReceivable,
  kUndeposited,
  kInventory,
  kEquipment,
  kAccumulatedDepreciation,
  kPayable,
  kPayrollLiabilities,
  kSalesTaxPayable,
  kOpeningEquity,
  kRetainedEarnings,
  kSales,
  kServicesIncome,
  kOtherIncome,
  kCostOfGoods,
  kWages,
  kPayrollTaxes,
  kBenefits,
  kRent,
  kUtilities,
  kOfficeSupplies,
  kInsurance,
  kRepairs,
  kAdvertising,
  kDepreciation,
  kBankCharges,
  kTelephone,
};

// tax_line is null for the balance sheet accounts, and Accounts() has to replace that null before
// it builds a string.
struct AccountRow {
  const char* name;
  const char* number;
  const char* type;
  const char* tax_line;
};
constexpr std::array<AccountRow, 28> kAccounts = {{
    {"Checking", "1000", "Bank", nullptr},
    {"Savings", "1010", "Bank", nullptr},
    {"Accounts Receivable", "1200", "Accounts Receivable", nullptr},
    {"Undeposited Funds", "1499", "Other Current Asset", nullptr},
    {"Inventory Asset", "1120", "Other Current Asset", nullptr},
    {"Furniture and Equipment", "1500", "Fixed Asset", nullptr},
    {"Accumulated Depreciation", "1700", "Fixed Asset", nullptr},
    {"Accounts Payable", "2000", "Accounts Payable", nullptr},
    {"Payroll Liabilities", "2100", "Other Current Liability", nullptr},
    {"Sales Tax Payable", "2200", "Other Current Liability", nullptr},
    {"Opening Balance Equity", "3000", "Equity", nullptr},
    {"Retained Earnings", "3900", "Equity", nullptr},
    {"Sales", "4000", "Income", "<Schedule C: Gross receipts or sales>"},
    {"Services", "4100", "Income", "<Schedule C: Gross receipts or sales>"},
    {"Other Income", "4900", "Other Income", "<Schedule C: Other income>"},
    {"Cost of Goods Sold", "5000", "Cost of Goods Sold", "<Schedule C: Cost of goods sold>"},
    {"Payroll Expenses:Wages", "6560", "Expense", "<Schedule C: Wages paid>"},
    {"Payroll Expenses:Taxes", "6565", "Expense", "<Schedule C: Taxes - payroll>"},
    {"Payroll Expenses:Benefits", "6570", "Expense", "<Schedule C: Employee benefit programs>"},
    {"Rent Expense", "6800", "Expense", "<Schedule C: Rent - other business property>"},
    {"Utilities", "6900", "Expense", "<Schedule C: Utilities>"},
    {"Office Supplies", "6450", "Expense", "<Schedule C: Office expenses>"},
    {"Insurance Expense", "6300", "Expense", "<Schedule C: Insurance, other than health>"},
    {"Repairs and Maintenance", "6700", "Expense", "<Schedule C: Repairs and maintenance>"},
    {"Advertising", "6000", "Expense", "<Schedule C: Advertising>"},
    {"Depreciation Expense", "6200", "Expense", "<Schedule C: Depreciation>"},
    {"Bank Service Charges", "6100", "Expense", "<Schedule C: Other business expenses>"},
    {"Telephone Expense", "6950", "Expense", "<Schedule C: Utilities>"},
}};
// Purchase() draws from this list and then reads the account's name from kAccounts, so the entries
// must be valid Account values.
constexpr std::array<int, 9> kPurchaseAccounts = {kRent,        kUtilities,   kOfficeSupplies, kInsurance,  kRepairs,
                                                  kAdvertising, kBankCharges, kTelephone,      kCostOfGoods};

// Numbered like Account: the value is the row id and the position in kPayrollItems plus one. The
// "PI" references in the impacts strings use the same numbers, so PI1 means kSalary; renumbering
// must keep the enum, the table and those strings in step.
enum PayrollItem : int {
  kSalary = 1,
  kHourly,
  kOvertime,
  kFederalWithholding,
  kSocialSecurityEmployee,
  kMedicareEmployee,
  kSocialSecurityCompany,
  kMedicareCompany,
  kFederalUnemployment,
  kStateWithholding,
  kStateUnemployment,
  kStateTraining,
  kHealthInsurance,
  kRetirement,
  kBonus,
};

// rate and limit only fill the payroll_items table. Payroll() computes with factors of its own,
// for instance 6.2 here and 0.062 there, so a changed rate has to be changed in both places.
struct PayrollItemRow {
  const char* name;
  const char* major;
  const char* minor;
  int account;
  const char* tax_line;
  double rate;          // percent
  double limit;         // yearly wage limit, 0 for none
  const char* impacts;  // "T1,T2,PI4": tax laws and payroll items
};
constexpr std::array<PayrollItemRow, 15> kPayrollItems = {{
    {"Salary", "Wage", "Salary", kWages, "<W-2: Box 1>", 0, 0, "T1,T2,T3,T4,T5,T6,T7,T8"},
    {"Hourly Wage", "Wage", "Hourly", kWages, "<W-2: Box 1>", 0, 0, "T1,T2,T3,T4,T5,T6,T7,T8"},
    {"Overtime Rate", "Wage", "Hourly", kWages, "<W-2: Box 1>", 0, 0, "T1,T2,T3,T4,T5,T6,T7,T8"},
    {"Federal Withholding", "Tax", "Federal", kPayrollLiabilities, "<W-2: Box 2>", 0, 0, ""},
    {"Social Security Employee", "Tax", "Federal", kPayrollLiabilities, "<W-2: Box 4>", 6.2, 176100, ""},
    {"Medicare Employee", "Tax", "Federal", kPayrollLiabilities, "<W-2: Box 6>", 1.45, 0, ""},
    {"Social Security Company", "Tax", "Federal", kPayrollTaxes, nullptr, 6.2, 176100, ""},
    {"Medicare Company", "Tax", "Federal", kPayrollTaxes, nullptr, 1.45, 0, ""},
    {"Federal Unemployment", "Tax", "Federal", kPayrollTaxes, "<Form 940>", 0.6, 7000, ""},
    {"CA - Withholding", "Tax", "State", kPayrollLiabilities, "<W-2: Box 17>", 0, 0, ""},
    {"CA - Unemployment Company", "Tax", "State", kPayrollTaxes, nullptr, 3.4, 7000, ""},
    {"CA - Employee Training Tax", "Tax", "State", kPayrollTaxes, nullptr, 0.1, 7000, ""},
    {"Health Insurance", "Deduction", "Pre-tax", kPayrollLiabilities, "<W-2: Box 12 DD>", 0, 0, "T1,T7,PI1"},
    {"401(k) Employee", "Deduction", "Retirement", kPayrollLiabilities, "<W-2: Box 12 D>", 4.0, 23500, "T1,T7,PI1,PI2"},
    {"Bonus", "Addition", "Bonus", kWages, "<W-2: Box 1>", 0, 0, "T1,T2,T3,T4,T5,T6,T7,T8"},
}};

// The position plus one is the law's id, which the "T" references in kPayrollItems use: T7 is
// California Income Tax. The federal laws must stay in the first six places, because
// PayrollSetup() decides the jurisdiction by position.
constexpr std::array<const char*, 9> kTaxLaws = {
    "Federal Income Tax",        "Social Security (Employee)", "Medicare (Employee)",
    "Social Security (Company)", "Medicare (Company)",         "Federal Unemployment",
    "California Income Tax",     "California Unemployment",    "California Disability"};

// A cost of 0 means the item has no purchase side; SalesItems() then stores neither a cost nor an
// expense account.
struct SalesItemRow {
  const char* name;
  const char* type;
  const char* description;
  double price;
  double cost;
  int income_account;
};
// The position plus one is the item's id. The five services have to stay at the front, since
// TimeRecords() draws an item id from 1 to 5 for hours worked.
constexpr std::array<SalesItemRow, 12> kSalesItems = {{
    {"Design", "Service", "Landscape design, per hour", 85, 0, kServicesIncome},
    {"Installation", "Service", "Installation labor, per hour", 65, 0, kServicesIncome},
    {"Maintenance", "Service", "Monthly grounds maintenance", 240, 0, kServicesIncome},
    {"Pruning", "Service", "Tree and shrub pruning, per hour", 55, 0, kServicesIncome},
    {"Irrigation Repair", "Service", "Irrigation troubleshooting and repair", 95, 0, kServicesIncome},
    {"Mulch", "Non-inventory Part", "Bark mulch, per cubic yard", 48, 30, kSales},
    {"Sod", "Non-inventory Part", "Fescue sod, per pallet", 310, 220, kSales},
    {"Flagstone", "Inventory Part", "Flagstone, per ton", 420, 290, kSales},
    {"Drip Kit", "Inventory Part", "Drip irrigation kit", 129.99, 74.5, kSales},
    {"Planter", "Inventory Part", "Glazed planter, large", 189, 95, kSales},
    {"Fertilizer", "Non-inventory Part", "Slow-release fertilizer, 50 lb", 64.25, 38, kSales},
    {"Delivery", "Other Charge", "Delivery charge", 75, 0, kOtherIncome},
}};

// What a transaction line carries besides its account and amount.
struct LineDetail {
  // Ids start at 1, so 0 can stand for "not set", and Line() leaves those columns unbound.
  int payroll_item = 0, sales_item = 0, class_id = 0, name = 0;
  std::string description;
  // NaN marks a number that was not given, which leaves 0 usable as a real quantity or rate.
  // Callers use designated initializers, so they have to name the fields in the order declared
  // here.
  double quantity = NAN, rate = NAN, hours = NAN, wage_base = NAN, istt = NAN;
};

// Holds a reference to the database, which must outlive it, and keeps prepared statements on that
// connection. Meant for a single Run(): the id lists and the workers' wage totals build up in
// members and are not cleared.
class Generator {
 public:
  Generator(Database& db, const DemoCompanyOptions& options)
      : db_(db),
        options_(options),
        random_(options.seed),
        year_start_(DayOf(options.year, 1, 1)),
        year_end_(DayOf(options.year, 12, 31)) {}

  // Names() fills customers_, vendors_, workers_ and the two agency ids that the later steps read.
  // Payroll() must come before SalesAndPurchases(), which goes on with the check numbers it leaves
  // in next_check_. Changing the order also shifts the random stream for the steps behind it.
  void Run() {
    Company();
    Accounts();
    Terms();
    Classes();
    PayrollSetup();
    PaySchedules();
    SalesItems();
    Names();
    Payroll();
    SalesAndPurchases();
    Journal();
  }

 private:
  // A moment 1 to 400 days before the year begins, between 08:00 (28800 seconds) and 18:00 (64800
  // seconds), so list entries look older than the year's transactions.
  std::string Modified() { return Stamp(year_start_ - random_.Between(1, 400), random_.Between(28800, 64800)); }

  void Company() {
    // Automation day 25569 is 1970-01-01, so subtracting it and multiplying by 86400 gives Unix
    // seconds. The added 34200 seconds make it 09:30 on 14 February three years before the demo
    // year.
    const std::int64_t created = static_cast<std::int64_t>((DayOf(options_.year - 3, 2, 14) - 25569) * 86400.0) + 34200;
    // The 22 parameters are bound by running position: 14 values, then the creation time as ?15,
    // then 7 more. A change to either array has to keep this order and total.
    auto s = db_.Prepare(
        "INSERT INTO company VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
        "?18, ?19, ?20, ?21, ?22)");
    // A named string, because the array below keeps pointers into it until the values are bound.
    const std::string year = std::to_string(options_.year);
    const char* values[] = {"Riverbend Landscape Services, Inc.",
                            "1200 Harbor Way",
                            "Suite 210",
                            "Sacramento",
                            "CA",
                            "95814",
                            year.c_str(),
                            "94-3817265",
                            "KVP-2231-0457 (21.0.3)",
                            year.c_str(),
                            "US",
                            "Corporation",
                            "Active",
                            "<Form 1120>"};
    int i = 1;
    for (const char* v : values) s.Bind(i++, std::string_view(v));
    s.Bind(i++, created);
    const char* rest[] = {"C:\\Users\\Public\\Documents\\Kelvane\\Riverbend Landscape.kvw",
                          "5419-2276-3380-117",
                          "{7C2F4D1A-93B8-4E6A-B0C5-2D8E61F4A937}",
                          "Kelvane Pro 2021",
                          "Pro",
                          "C:\\Program Files\\Kelvane\\",
                          "Enhanced Payroll"};
    for (const char* v : rest) s.Bind(i++, std::string_view(v));
    s.Run();
  }

  // Ids are assigned by counting from 1, which is what makes the Account enumerators valid account
  // ids.
  void Accounts() {
    auto s = db_.Prepare(
        "INSERT INTO accounts (id, name, number, type, description, tax_line, last_modified) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    int id = 1;
    for (const AccountRow& a : kAccounts) {
      s.Reset();
      s.Bind(1, std::int64_t{id++}).Bind(2, a.name).Bind(3, a.number).Bind(4, a.type);
      // The null has to become an empty string first, as a string cannot be built from a null
      // pointer.
      s.Bind(5, std::string(a.name) + " account").BindOptional(6, a.tax_line ? a.tax_line : "").Bind(7, Modified());
      s.Run();
    }
  }

  // The other methods refer to these rows as 1 to 4 in this order, and the insert gives no id of
  // its own. Sale() holds the matching days due in an array, so a changed row or order must be
  // repeated there.
  void Terms() {
    struct Row {
      const char* name;
      int due;
      double discount;
      int days;
    };
    constexpr Row kTerms[] = {
        {"Due on receipt", 0, 0, 0}, {"Net 15", 15, 0, 0}, {"Net 30", 30, 0, 0}, {"1% 10 Net 30", 30, 1, 10}};
    auto s = db_.Prepare(
        "INSERT INTO terms (name, days_due, discount_percent, discount_days, last_modified) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const Row& t : kTerms) {
      s.Reset();
      s.Bind(1, t.name)
          .Bind(2, std::int64_t{t.due})
          .Bind(3, t.discount)
          .Bind(4, std::int64_t{t.days})
          .Bind(5, Modified());
      s.Run();
    }
  }

  void Classes() {
    auto s = db_.Prepare("INSERT INTO classes (id, name, parent_id, last_modified) VALUES (?1, ?2, ?3, ?4)");
    struct Row {
      int id;
      const char* name;
      int parent;
    };
    // Parent 0 marks a top-level class and is stored as NULL. Parents stand before their children,
    // and the ids 1 to 3 are the range from which Sale() and TimeRecords() draw.
    constexpr Row kClasses[] = {{1, "Residential", 0}, {2, "Commercial", 0}, {3, "Maintenance", 1}};
    for (const Row& c : kClasses) {
      s.Reset();
      s.Bind(1, std::int64_t{c.id}).Bind(2, c.name);
      if (c.parent)
        s.Bind(3, std::int64_t{c.parent});
      else
        s.BindNull(3);
      s.Bind(4, Modified());
      s.Run();
    }
  }

  // Writes the tax laws, then the payroll items, and splits an item's impacts string into one row
  // for each reference, numbered from 1 in the order written.
  void PayrollSetup() {
    auto law = db_.Prepare("INSERT INTO tax_laws (id, name, jurisdiction) VALUES (?1, ?2, ?3)");
    for (std::size_t i = 0; i < kTaxLaws.size(); ++i) {
      law.Reset();
      // Indexes 0 to 5 are the federal laws; the three after them are Californian.
      law.Bind(1, static_cast<std::int64_t>(i + 1)).Bind(2, kTaxLaws[i]).Bind(3, i < 6 ? "Federal" : "CA");
      law.Run();
    }
    auto item = db_.Prepare(
        "INSERT INTO payroll_items (id, name, major_type, minor_type, account_id, tax_line, rate, wage_limit, "
        "last_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    auto impact =
        db_.Prepare("INSERT INTO payroll_item_impacts (payroll_item_id, position, kind, ref) VALUES (?1, ?2, ?3, ?4)");
    int id = 1;
    for (const PayrollItemRow& p : kPayrollItems) {
      item.Reset();
      item.Bind(1, std::int64_t{id}).Bind(2, p.name).Bind(3, p.major).Bind(4, p.minor).Bind(5, std::int64_t{p.account});
      item.BindOptional(6, p.tax_line ? p.tax_line : "");
      // A zero in the table means there is no fixed rate, and is stored as NULL instead of a rate
      // of 0. The limit below is treated the same way.
      if (p.rate > 0)
        item.Bind(7, p.rate);
      else
        item.BindNull(7);
      if (p.limit > 0)
        item.Bind(8, p.limit);
      else
        item.BindNull(8);
      item.Bind(9, Modified());
      item.Run();
      std::string_view list = p.impacts;
      int position = 1;
      // Takes one entry off the front in each round. "T1,T7,PI1" gives position 1 as T with ref 1,
      // position 2 as T with ref 7 and position 3 as PI with ref 1. An empty string gives no rows.
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view one = list.substr(0, comma);
        const bool is_item = one.substr(0, 2) == "PI";
        impact.Reset();
        impact.Bind(1, std::int64_t{id}).Bind(2, std::int64_t{position++}).Bind(3, is_item ? "PI" : "T");
        // Skips the one- or two-letter prefix before reading the number. std::stoi throws when no
        // digits follow, so a malformed table entry stops the build.
        impact.Bind(4, std::int64_t{std::stoi(std::string(one.substr(is_item ? 2 : 1)))});
        impact.Run();
        // The last entry has no comma. The test is needed because npos + 1 wraps to 0, so substr
        // would return the same list again and the loop would not end.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      }
      ++id;
    }
  }

  void PaySchedules() {
    auto s = db_.Prepare(
        "INSERT INTO pay_schedules (id, name, frequency, next_period_end, next_check_date, "
        "last_modified) VALUES (1, 'Biweekly', 'Biweekly', ?1, ?2, ?3)");
    // Gives the check after the 26 that Payroll() writes, with the same five-day gap between
    // period end and check. For 2024 the first check is on 5 January, so the next check date is
    // 2025-01-03 and the period ends on 2024-12-29.
    s.Bind(1, Iso(FirstCheckDay() + 26 * 14 - 5)).Bind(2, Iso(FirstCheckDay() + 26 * 14)).Bind(3, Modified());
    s.Run();
  }

  void SalesItems() {
    auto s = db_.Prepare(
        "INSERT INTO sales_items (id, name, type, description, price, cost, income_account_id, "
        "expense_account_id, last_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    int id = 1;
    for (const SalesItemRow& i : kSalesItems) {
      s.Reset();
      s.Bind(1, std::int64_t{id++}).Bind(2, i.name).Bind(3, i.type).Bind(4, i.description).Bind(5, i.price);
      // Cost and expense account go together: Mulch, at cost 30, gets both, while Design, at cost
      // 0, gets NULL for both.
      if (i.cost > 0)
        s.Bind(6, i.cost).Bind(8, std::int64_t{kCostOfGoods});
      else
        s.BindNull(6).BindNull(8);
      s.Bind(7, std::int64_t{i.income_account}).Bind(9, Modified());
      s.Run();
    }
  }

  struct Person {
    std::string first, last, middle;
  };
  // The order is first, last, middle, as in Person. A braced list is evaluated from left to right,
  // so the three draws happen in that order.
  Person RandomPerson() {
    return {std::string(random_.Pick(demo::kFirstNames)), std::string(random_.Pick(demo::kLastNames)),
            std::string(1, static_cast<char>('A' + random_.Between(0, 25)))};
  }

  // Writes the common row for a customer, vendor, employee or other name and returns its id.
  // person may be null, which leaves the salutation and personal name unset; terms 0 leaves the
  // terms unset.
  int InsertName(const char* kind, const std::string& name, const std::string& company, const Person* person,
                 int terms) {
    // Prepared on first use and kept, so that thousands of names do not parse the SQL again. The
    // tables have to exist by then.
    if (!name_insert_)
      name_insert_ = std::make_unique<Statement>(db_.Prepare(
          "INSERT INTO names (kind, name, company_name, salutation, first_name, middle_initial, last_name, email, "
          "phone, bill_street1, bill_street2, bill_city, bill_state, bill_zip, bill_country, ship_street1, "
          "ship_street2, ship_city, ship_state, ship_zip, ship_country, is_1099_vendor, terms_id, sales_rep, "
          "last_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
          "?19, ?20, ?21, ?22, ?23, ?24, ?25)"));
    Statement& s = *name_insert_;
    // Several parameters below are bound only for some kinds of name and are meant to be NULL
    // otherwise, so this relies on Reset() dropping the previous row's bindings too.
    s.Reset();
    const auto& place = random_.Pick(demo::kPlaces);
    const std::string street =
        std::to_string(random_.Between(10, 9899)) + " " + std::string(random_.Pick(demo::kStreets));
    s.Bind(1, kind).Bind(2, name).BindOptional(3, company);
    if (person) {
      s.Bind(4, random_.Chance(50) ? "Mr." : "Ms.")
          .Bind(5, person->first)
          .Bind(6, person->middle)
          .Bind(7, person->last);
    }
    std::string mail;
    for (char c : name) {
      // Keeps letters and digits only, so "Smith, Jones & Partners" becomes smithjonespartners.
      // The cast matters because passing a negative char, such as a UTF-8 byte, to isalnum is
      // undefined.
      if (std::isalnum(static_cast<unsigned char>(c))) mail.push_back(static_cast<char>(std::tolower(c)));
    }
    s.Bind(8, mail.substr(0, 20) + "@example.com");
    s.Bind(9, Text("(%03d) 555-%04d", random_.Between(200, 989), random_.Between(0, 9999)));
    s.Bind(10, street).BindOptional(11, random_.Chance(20) ? "Unit " + std::to_string(random_.Between(1, 40)) : "");
    s.Bind(12, place.city).Bind(13, place.state).Bind(14, place.zip).Bind(15, "US");
    // The kind is tested first, so other kinds do not use up a draw here. A customer without a
    // shipping address keeps those columns unset.
    if (std::string_view(kind) == "Customer" && random_.Chance(40)) {
      const auto& ship = random_.Pick(demo::kPlaces);
      s.Bind(16, std::to_string(random_.Between(10, 9899)) + " " + std::string(random_.Pick(demo::kStreets)));
      s.Bind(18, ship.city).Bind(19, ship.state).Bind(20, ship.zip).Bind(21, "US");
    }
    s.Bind(22, std::int64_t{std::string_view(kind) == "Vendor" && random_.Chance(30)});
    if (terms) s.Bind(23, std::int64_t{terms});
    if (std::string_view(kind) == "Customer") s.Bind(24, random_.Chance(50) ? "JS" : "MR");
    s.Bind(25, Modified());
    s.Run();
    // Must be read straight after the insert, since the next insert on this connection replaces
    // the value.
    return static_cast<int>(sqlite3_last_insert_rowid(db_.get()));
  }

  void CustomField(int name_id, int index, const char* label, const std::string& value) {
    if (!custom_insert_)
      custom_insert_ = std::make_unique<Statement>(
          db_.Prepare("INSERT INTO name_custom_fields (name_id, field_index, label, value) VALUES (?1, ?2, ?3, ?4)"));
    custom_insert_->Reset();
    custom_insert_->Bind(1, std::int64_t{name_id}).Bind(2, std::int64_t{index}).Bind(3, label).Bind(4, value);
    custom_insert_->Run();
  }

  void Names() {
    constexpr std::array<const char*, 4> kRegions = {"North", "South", "East", "West"};
    constexpr std::array<const char*, 4> kDepartments = {"Field", "Design", "Office", "Maintenance"};
    // A few names that exercise quoting, escaping and the code page.
    const std::array<std::string, 3> special = {"Caf\xC3\xA9 Zo\xC3\xAB & Co.", "Smith, Jones & Partners",
                                                "O'Neil \"Green Thumb\" Gardens <LLC>"};
    // Grows with the transaction count between fixed bounds: 10,000 transactions give 120
    // customers, and 498,000 or more give 5,000. The lower bound of 20 also keeps customers_ from
    // being empty, which Sale() needs for its remainder.
    const int customers = std::max(20, std::min(5000, 20 + options_.transactions / 100));
    for (int i = 0; i < customers; ++i) {
      std::string name;
      if (i < static_cast<int>(special.size())) {
        name = special[i];
      } else {
        // The words are drawn with repeats, so the index at the end is what keeps these customer
        // names distinct.
        name = std::string(random_.Pick(demo::kCompanyWords)) + " " + std::string(random_.Pick(demo::kCompanyKinds)) +
               " " + std::to_string(i);
      }
      Person p = RandomPerson();
      const int id = InsertName("Customer", name, name, &p, random_.Between(1, 4));
      CustomField(id, 1, "Region", random_.Pick(kRegions));
      if (random_.Chance(60)) CustomField(id, 2, "Referral Source", random_.Chance(50) ? "Web" : "Word of mouth");
      customers_.push_back(id);
    }
    // The same idea as for customers: 10,000 transactions give 50 vendors. At least 10 exist, so
    // Purchase() can pick one without dividing by zero.
    const int vendors = std::max(10, std::min(2000, 10 + options_.transactions / 250));
    for (int i = 0; i < vendors; ++i) {
      const std::string name = std::string(random_.Pick(demo::kCompanyWords)) + " " +
                               std::string(random_.Pick(demo::kCompanyKinds)) + " Vendor " + std::to_string(i);
      const int id = InsertName("Vendor", name, name, nullptr, random_.Between(1, 3));
      CustomField(id, 1, "Vendor Code", Text("V%05d", i + 1));
      vendors_.push_back(id);
    }
    // The two agencies are kept in members of their own and not in vendors_, so Purchase() does
    // not pick them at random; Payroll() pays the liabilities to them.
    treasury_ = InsertName("Vendor", "United States Treasury", "United States Treasury", nullptr, 0);
    state_agency_ = InsertName("Vendor", "Employment Development Department", "EDD", nullptr, 0);
    InsertName("Other", "Owner's Draw", "", nullptr, 0);
    InsertName("Other", "Petty Cash", "", nullptr, 0);

    auto employee = db_.Prepare(
        "INSERT INTO employees (name_id, employee_number, ssn, gender, birth_date, hire_date, release_date, "
        "pay_schedule_id, federal_filing_status, federal_allowances, federal_extra, state_worked, "
        "state_filing_status, state_allowances, state_extra, has_pension_plan, accrued_sick, accrued_vacation, "
        "sick_balance, vacation_balance) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9, ?10, 'CA', ?11, ?12, ?13, "
        "?14, ?15, ?16, ?17, ?18)");
    auto item = db_.Prepare(
        "INSERT INTO employee_items (employee_id, category, position, payroll_item_id, amount, "
        "wage_limit) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    auto deposit = db_.Prepare(
        "INSERT INTO direct_deposits (employee_id, position, bank_name, routing_number, "
        "account_number, account_type, amount, percent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (int i = 0; i < options_.employees; ++i) {
      Person p = RandomPerson();
      const int id = InsertName("Employee", p.first + " " + p.middle + ". " + p.last, "", &p, 0);
      CustomField(id, 1, "Department", random_.Pick(kDepartments));
      Worker w;
      w.id = id;
      w.salaried = random_.Chance(35);
      // Yearly pay from 48,000 to 96,000 for the salaried, an hourly rate from 18.00 to 39.00 for
      // the rest. What pay means therefore depends on the salaried flag.
      w.pay = w.salaried ? random_.Between(48, 96) * 1000.0 : random_.Between(1800, 3900) / 100.0;
      w.allowances = random_.Between(0, 4);
      w.health = random_.Chance(60);
      w.pension = random_.Chance(45);
      const bool married = random_.Chance(50);
      const int hired = year_start_ - random_.Between(30, 3000);
      // The first three employees are not released, so a company with employees keeps someone on
      // the payroll for the whole year.
      const bool released = i > 2 && random_.Chance(8);
      // Those who stay get the day after year end, so that the comparisons with last_day do not
      // drop them at any date within the year.
      w.last_day = released ? year_start_ + random_.Between(120, 300) : year_end_ + 1;
      employee.Reset();
      employee.Bind(1, std::int64_t{id}).Bind(2, Text("E%04d", i + 1));
      employee.Bind(
          3, Text("%03d-%02d-%04d", random_.Between(100, 899), random_.Between(10, 99), random_.Between(1000, 9999)));
      employee.Bind(4, random_.Chance(50) ? "Female" : "Male");
      employee.Bind(5, Iso(year_start_ - random_.Between(20 * 365, 60 * 365))).Bind(6, Iso(hired));
      if (released)
        employee.Bind(7, Iso(w.last_day));
      else
        employee.BindNull(7);
      employee.Bind(8, married ? "Married" : "Single").Bind(9, std::int64_t{w.allowances});
      employee.Bind(10, random_.Chance(20) ? 25.0 : 0.0);
      employee.Bind(11, married ? "Married (two incomes)" : "Single").Bind(12, std::int64_t{w.allowances});
      employee.Bind(13, 0.0).Bind(14, std::int64_t{w.pension});
      employee.Bind(15, random_.Between(0, 4000) / 100.0).Bind(16, random_.Between(0, 8000) / 100.0);
      employee.Bind(17, random_.Between(0, 4000) / 100.0).Bind(18, random_.Between(0, 8000) / 100.0);
      employee.Run();

      item.Reset();
      item.Bind(1, std::int64_t{id}).Bind(2, "earnings").Bind(3, std::int64_t{1});
      item.Bind(4, std::int64_t{w.salaried ? kSalary : kHourly}).Bind(5, w.pay).BindNull(6);
      item.Run();
      // Hourly workers get a second earnings row for overtime at one and a half times their rate.
      // Payroll() applies the same factor when it works out the pay.
      if (!w.salaried) {
        item.Reset();
        item.Bind(1, std::int64_t{id}).Bind(2, "earnings").Bind(3, std::int64_t{2});
        item.Bind(4, std::int64_t{kOvertime}).Bind(5, Cents(w.pay * 1.5)).BindNull(6);
        item.Run();
      }
      // Counts only the rows actually written, so the pension takes position 1 when there is no
      // health insurance and position 2 otherwise.
      int other = 1;
      if (w.health) {
        item.Reset();
        item.Bind(1, std::int64_t{id}).Bind(2, "other").Bind(3, std::int64_t{other++});
        item.Bind(4, std::int64_t{kHealthInsurance}).Bind(5, 75.0).BindNull(6);
        item.Run();
      }
      if (w.pension) {
        item.Reset();
        item.Bind(1, std::int64_t{id}).Bind(2, "other").Bind(3, std::int64_t{other++});
        // Here the amount is a percentage of gross pay with a yearly limit, whereas the 75.0 for
        // health insurance is a sum per paycheck. Payroll() repeats both figures as constants.
        item.Bind(4, std::int64_t{kRetirement}).Bind(5, 4.0).Bind(6, 23500.0);
        item.Run();
      }
      deposit.Reset();
      deposit.Bind(1, std::int64_t{id})
          .Bind(2, std::int64_t{1})
          .Bind(3, random_.Chance(50) ? "First Valley Bank" : "Sierra Credit Union");
      // Zero-padding keeps the width fixed: 11000000 is written as 011000000.
      deposit.Bind(4, Text("%09d", random_.Between(11000000, 129999999)))
          .Bind(5, Text("%010d", random_.Between(1000000, 999999999)));
      // A single deposit takes the whole net pay, so the fixed amount is NULL and the percentage
      // is 100.
      deposit.Bind(6, random_.Chance(80) ? "Checking" : "Savings").BindNull(7).Bind(8, 100.0);
      deposit.Run();
      workers_.push_back(w);
    }
  }

  // Moves at most six days ahead, so the result lies between 1 and 7 January. For 2024, which
  // began on a Monday, it is 5 January.
  int FirstCheckDay() const {
    int day = year_start_;
    // The first Friday of the year (automation day 6 is a Friday, 1900-01-05).
    while (((day % 7) + 7) % 7 != 6) ++day;
    return day;
  }

  // Writes a header and returns its id for the Line() calls. Zero for the name, a date or the
  // terms means not set. The lines of one transaction must be written before the next header,
  // because this restarts the line numbers.
  int Transaction(const char* type, int day, const std::string& num, int name, const std::string& memo,
                  bool posting = true, int due = 0, int paid = 0, int period_start = 0, int period_end = 0,
                  int terms = 0) {
    if (!transaction_insert_)
      transaction_insert_ = std::make_unique<Statement>(db_.Prepare(
          "INSERT INTO transactions (type, date, num, name_id, memo, due_date, paid_date, pay_period_start, "
          "pay_period_end, terms_id, is_posting, last_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
          "?11, ?12)"));
    Statement& s = *transaction_insert_;
    s.Reset();
    s.Bind(1, type).Bind(2, Iso(day)).BindOptional(3, num);
    if (name) s.Bind(4, std::int64_t{name});
    s.BindOptional(5, memo);
    if (due) s.Bind(6, Iso(due));
    if (paid) s.Bind(7, Iso(paid));
    // The start decides for both dates; a period end without a start is not stored.
    if (period_start) s.Bind(8, Iso(period_start)).Bind(9, Iso(period_end));
    if (terms) s.Bind(10, std::int64_t{terms});
    // Last changed 0 to 3 days after the transaction's date, between 07:00 (25200 seconds) and
    // 19:00 (68400 seconds).
    s.Bind(11, std::int64_t{posting}).Bind(12, Stamp(day + random_.Between(0, 3), random_.Between(25200, 68400)));
    s.Run();
    line_no_ = 0;
    return static_cast<int>(sqlite3_last_insert_rowid(db_.get()));
  }

  // Adds one line to the transaction. Positive amounts are debits and negative ones credits.
  // Nothing here checks that a transaction sums to zero; its caller must see to that.
  void Line(int transaction, int account, double amount, const LineDetail& d = {}) {
    if (!line_insert_)
      line_insert_ = std::make_unique<Statement>(db_.Prepare(
          "INSERT INTO transaction_lines (transaction_id, line_no, account_id, payroll_item_id, sales_item_id, "
          "class_id, name_id, description, quantity, rate, hours, wage_base, istt, amount, cleared) VALUES (?1, "
          "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"));
    Statement& s = *line_insert_;
    s.Reset();
    // Line numbers start at 0, and callers write the bank, receivable or payable side first where
    // there is one.
    s.Bind(1, std::int64_t{transaction}).Bind(2, std::int64_t{line_no_++}).Bind(3, std::int64_t{account});
    auto optional_id = [&](int index, int value) {
      if (value) s.Bind(index, std::int64_t{value});
    };
    auto optional_number = [&](int index, double value) {
      if (!std::isnan(value)) s.Bind(index, value);
    };
    optional_id(4, d.payroll_item);
    optional_id(5, d.sales_item);
    optional_id(6, d.class_id);
    optional_id(7, d.name);
    s.BindOptional(8, d.description);
    optional_number(9, d.quantity);
    optional_number(10, d.rate);
    optional_number(11, d.hours);
    optional_number(12, d.wage_base);
    optional_number(13, d.istt);
    // Amounts are rounded line by line, so a total must be the sum of rounded parts, or the stored
    // lines can differ from it by a cent.
    s.Bind(14, Cents(amount)).Bind(15, std::int64_t{random_.Chance(70)});
    s.Run();
  }

  struct Worker {
    int id = 0;
    bool salaried = false;
    double pay = 0;  // yearly salary or hourly rate
    int allowances = 0;
    bool health = false, pension = false;
    int last_day = 0;
    // Gross pay of the checks written so far this year, which Payroll() uses for the yearly wage
    // limit.
    double wages_to_date = 0;
  };

  // Writes the paychecks period by period and adds up by month what is owed for each payroll item.
  // Once the paychecks are done, it writes up to two liability checks for each month to clear
  // those amounts.
  void Payroll() {
    int check = 10001;
    std::map<int, std::map<int, double>> liabilities;  // month -> payroll item -> amount owed
    // The 26th check falls 350 days after the first, on 23 December at the latest, so a full set
    // fits into the year.
    for (int period = 0; period < 26; ++period) {
      const int day = FirstCheckDay() + period * 14;
      if (day > year_end_) break;
      // The 14-day period ends five days before the check. A check on 5 January 2024 pays for 18
      // to 31 December 2023.
      const int end = day - 5, start = end - 13;
      for (Worker& w : workers_) {
        if (day > w.last_day) continue;
        const double hours = w.salaried ? 80 : 80 - random_.Between(0, 8);
        // Salaried workers get none and use no draw. About three in ten hourly paychecks carry 1
        // to 10 hours.
        const double overtime = w.salaried || !random_.Chance(30) ? 0 : random_.Between(1, 10);
        const double base = Cents(w.salaried ? w.pay / 26 : w.pay * hours);
        const double extra = Cents(overtime * w.pay * 1.5);
        const double gross = base + extra;
        // State and federal unemployment tax apply only to the first 7,000 of yearly wages. With
        // 6,000 already paid and a gross of 2,000, only 1,000 is taxed, giving 6.00 and 34.00.
        // wages_to_date must therefore be raised only after this line.
        const double wage_limit_left = std::max(0.0, 7000 - w.wages_to_date);
        // Starts at 15 percent of gross and drops 1.2 points per allowance, with a floor of 4
        // percent. Four allowances, the highest number drawn, give 10.2 percent.
        const double fed = Cents(gross * std::max(0.04, 0.15 - 0.012 * w.allowances));
        const double ss = Cents(gross * 0.062), medicare = Cents(gross * 0.0145), state = Cents(gross * 0.045);
        const double health = w.health ? 75.0 : 0.0, pension = w.pension ? Cents(gross * 0.04) : 0.0;
        const double futa = Cents(std::min(gross, wage_limit_left) * 0.006);
        const double sui = Cents(std::min(gross, wage_limit_left) * 0.034);
        w.wages_to_date += gross;
        // The parts are already rounded, so net pay and deductions add up to gross. A gross of
        // 2,000 with no allowances but with health and pension loses 300, 124, 29, 90, 75 and 80,
        // leaving 1,302.
        const double net = gross - fed - ss - medicare - state - health - pension;

        const int t = Transaction("Paycheck", day, std::to_string(check++), w.id, "", true, 0, 0, start, end);
        Line(t, kChecking, -net, {.description = "Net pay"});
        // For the salaried, the rate is the pay for one period and the 80 hours are nominal; for
        // the others it is the hourly rate.
        LineDetail wage{.payroll_item = w.salaried ? kSalary : kHourly,
                        .name = w.id,
                        .quantity = hours,
                        .rate = w.salaried ? Cents(w.pay / 26) : w.pay,
                        .hours = hours,
                        .wage_base = gross,
                        .istt = gross};
        Line(t, kWages, base, wage);
        if (extra > 0)
          Line(t, kWages, extra,
               {.payroll_item = kOvertime,
                .name = w.id,
                .quantity = overtime,
                .rate = Cents(w.pay * 1.5),
                .hours = overtime,
                .wage_base = extra,
                .istt = extra});
        // Filed under the month of the check date, not of the period worked. The reference stays
        // valid while this paycheck's amounts are added.
        auto& owed = liabilities[MonthOf(day)];
        // Takes an amount out of the employee's pay: it credits the liability account and
        // remembers the sum as owed. Zero amounts leave no line, so an employee without a pension
        // has none for it.
        auto withhold = [&](int item, double amount) {
          if (amount <= 0) return;
          Line(t, kPayrollLiabilities, -amount,
               {.payroll_item = item, .name = w.id, .wage_base = gross, .istt = gross});
          owed[item] += amount;
        };
        withhold(kFederalWithholding, fed);
        withhold(kSocialSecurityEmployee, ss);
        withhold(kMedicareEmployee, medicare);
        withhold(kStateWithholding, state);
        withhold(kHealthInsurance, health);
        withhold(kRetirement, pension);
        // The employer's own taxes do not touch net pay. The expense and the liability get the
        // same amount with opposite signs, so the pair balances by itself.
        auto contribute = [&](int item, double amount) {
          if (amount <= 0) return;
          Line(t, kPayrollTaxes, amount, {.payroll_item = item, .name = w.id, .wage_base = gross});
          Line(t, kPayrollLiabilities, -amount, {.payroll_item = item, .name = w.id, .wage_base = gross});
          owed[item] += amount;
        };
        // The employer matches the employee's Social Security and Medicare, so the same figures
        // are used again under the company's items.
        contribute(kSocialSecurityCompany, ss);
        contribute(kMedicareCompany, medicare);
        contribute(kFederalUnemployment, futa);
        contribute(kStateUnemployment, sui);
      }
    }
    // Liabilities are paid on the 15th of the next month.
    for (const auto& [month, items] : liabilities) {
      // December's payment would fall in the next January, so it is dated on the last day of the
      // year to stay within it.
      const int day = month == 12 ? year_end_ : DayOf(options_.year, month + 1, 15);
      for (bool federal : {true, false}) {
        double total = 0;
        // Rounds item by item exactly as the lines below do, so the check's total equals their
        // sum.
        for (const auto& [item, amount] : items)
          if (IsFederal(item) == federal) total += Cents(amount);
        // Skipping comes before the check number is taken, so an empty group leaves no gap in the
        // numbering.
        if (total <= 0) continue;
        const int t = Transaction("Liability Check", day, std::to_string(check++), federal ? treasury_ : state_agency_,
                                  "Payroll liabilities for month " + std::to_string(month));
        Line(t, kChecking, -total);
        for (const auto& [item, amount] : items)
          if (IsFederal(item) == federal) Line(t, kPayrollLiabilities, Cents(amount), {.payroll_item = item});
      }
    }
    // Hands on the first free number; checks and bill payments written later continue from it.
    next_check_ = check;
  }

  // An item not listed here counts as federal, so a new one that belongs on the second check must
  // be added to the list.
  static bool IsFederal(int item) {
    return item != kStateWithholding && item != kStateUnemployment && item != kStateTraining &&
           item != kHealthInsurance && item != kRetirement;
  }
  int MonthOf(int day) const { return velsys::FromAutomationDate(day)->month; }
  int RandomDay() { return random_.Between(year_start_, year_end_); }

  // One draw out of 100 picks the type: 45 invoices, 15 sales receipts, 2 estimates, 25 bills, 12
  // checks and 1 purchase order on average. Payments of invoices and bills come on top, so the
  // database holds more than options_.transactions entries.
  void SalesAndPurchases() {
    int invoice = 1001, receipt = 501, estimate = 3001, order = 7001;
    for (int i = 0; i < options_.transactions; ++i) {
      const int roll = random_.Between(1, 100);
      if (roll <= 45)
        Sale("Invoice", std::to_string(invoice++), true);
      else if (roll <= 60)
        Sale("Sales Receipt", std::to_string(receipt++), true);
      else if (roll <= 62)
        Sale("Estimate", std::to_string(estimate++), false);
      else if (roll <= 87)
        Purchase("Bill", random_.Chance(70) ? Text("B-%05d", random_.Between(1, 99999)) : "", true);
      else if (roll <= 99)
        Purchase("Check", std::to_string(next_check_++), true);
      else
        Purchase("Purchase Order", std::to_string(order++), false);
    }
  }

  // Writes a sale and, for an invoice that gets paid, a second transaction for the payment. Only
  // invoices carry terms, a due date and a paid date.
  void Sale(const char* type, const std::string& num, bool posting) {
    const int day = RandomDay();
    const int customer = customers_[random_.Next() % customers_.size()];
    const bool invoice = std::string_view(type) == "Invoice";
    const int terms = random_.Between(1, 4);
    // Indexed by the terms id, with an unused first place because ids start at 1: terms 2 give 15
    // days, terms 3 and 4 give 30. The values must agree with the rows in Terms().
    const int due = invoice ? day + std::array{0, 0, 15, 30, 30}[terms] : 0;
    // Four in five invoices are paid, 3 to 50 days later but not after year end. Zero means unpaid
    // and also suppresses the payment below.
    const int paid = invoice && random_.Chance(80) ? std::min(year_end_, day + random_.Between(3, 50)) : 0;
    struct Item {
      int index;
      double quantity;
    };
    std::vector<Item> items(random_.Between(1, 5));
    double total = 0;
    for (Item& it : items) {
      it.index = static_cast<int>(random_.Next() % kSalesItems.size());
      it.quantity = random_.Between(1, 20);
      // Rounds before adding, as Line() does with the same products, so the first line cancels the
      // item lines exactly. Three drip kits at 129.99 count as 389.97.
      total += Cents(it.quantity * kSalesItems[it.index].price);
    }
    const int t = Transaction(type, day, num, customer, random_.Chance(30) ? "Thank you for your business" : "",
                              posting, due, paid, 0, 0, invoice ? terms : 0);
    // A sales receipt is paid on the spot and goes to checking; invoices and estimates go to
    // receivables.
    Line(t, invoice || !posting ? kReceivable : kChecking, total);
    for (const Item& it : items) {
      const SalesItemRow& row = kSalesItems[it.index];
      Line(t, row.income_account, -it.quantity * row.price,
           {.sales_item = it.index + 1,
            .class_id = random_.Between(1, 3),
            .description = row.description,
            .quantity = it.quantity,
            .rate = row.price});
    }
    // The payment moves the whole invoice total from receivables to checking, so a paid invoice
    // leaves nothing open.
    if (paid) {
      const int p = Transaction("Payment", paid, "", customer, "Payment received");
      Line(p, kChecking, total);
      Line(p, kReceivable, -total);
    }
  }

  // Mirrors Sale() for spending: one to three expense lines against a single credit, and a second
  // transaction when a bill is paid.
  void Purchase(const char* type, const std::string& num, bool posting) {
    const int day = RandomDay();
    const int vendor = vendors_[random_.Next() % vendors_.size()];
    const bool bill = std::string_view(type) == "Bill";
    const int paid = bill && random_.Chance(85) ? std::min(year_end_, day + random_.Between(5, 40)) : 0;
    std::vector<std::pair<int, double>> lines(random_.Between(1, 3));
    double total = 0;
    for (auto& [account, amount] : lines) {
      account = kPurchaseAccounts[random_.Next() % kPurchaseAccounts.size()];
      // Between 15.00 and 2,500.00, drawn in whole cents, so the total needs no rounding before it
      // is stored.
      amount = random_.Between(1500, 250000) / 100.0;
      total += amount;
    }
    const int t = Transaction(type, day, num, vendor, "", posting, bill ? day + 30 : 0, paid);
    // A check takes the money from the bank at once, while bills and purchase orders are set
    // against accounts payable.
    Line(t, std::string_view(type) == "Check" ? kChecking : kPayable, -total);
    for (const auto& [account, amount] : lines) Line(t, account, amount, {.description = kAccounts[account - 1].name});
    if (paid) {
      // Takes its number from the same sequence as the ordinary checks, so numbers do not repeat
      // between the two.
      const int p = Transaction("Bill Payment", paid, std::to_string(next_check_++), vendor, "");
      Line(p, kChecking, -total);
      Line(p, kPayable, total);
    }
  }

  void Journal() {
    int entry = 1;
    for (int month = 1; month <= 12; ++month) {
      // The day before the first of the next month, which copes with short months and leap years.
      // December is handled apart because there is no month 13.
      const int last = month == 12 ? year_end_ : DayOf(options_.year, month + 1, 1) - 1;
      const int t = Transaction("General Journal", last, Text("GJ%03d", entry++), 0, "Monthly depreciation");
      // Credits the contra account and debits the expense by the same sum, 4,950.00 over the
      // twelve months.
      Line(t, kAccumulatedDepreciation, -412.50);
      Line(t, kDepreciation, 412.50);
      const double interest = random_.Between(500, 4000) / 100.0;
      const int d = Transaction("Deposit", last, "", 0, "Interest");
      Line(d, kChecking, interest);
      Line(d, kOtherIncome, -interest);
    }
    TimeRecords();
  }

  // Gives each hourly worker at most one time record a week. It runs last and needs the workers
  // and customers that Names() collected.
  void TimeRecords() {
    auto s = db_.Prepare(
        "INSERT INTO time_records (date, employee_id, customer_id, sales_item_id, payroll_item_id, "
        "class_id, hours, billable, notes, last_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    for (const Worker& w : workers_) {
      if (w.salaried) continue;
      for (int week = 0; week < 52; ++week) {
        // Counts weeks from 1 January and falls on one of the first five days of each, at most 361
        // days into the year.
        const int day = year_start_ + week * 7 + random_.Between(0, 4);
        // Leaving the loop is enough, since a later week has a later day whatever is drawn: weeks
        // are seven days apart and the offset is at most four.
        if (day > w.last_day || day > year_end_) break;
        s.Reset();
        s.Bind(1, Iso(day))
            .Bind(2, std::int64_t{w.id})
            .Bind(3, std::int64_t{customers_[random_.Next() % customers_.size()]});
        s.Bind(4, std::int64_t{random_.Between(1, 5)})
            .Bind(5, std::int64_t{kHourly})
            .Bind(6, std::int64_t{random_.Between(1, 3)});
        // Half-hour steps from 1.0 to 8.0 hours.
        s.Bind(7, random_.Between(2, 16) / 2.0).Bind(8, std::int64_t{random_.Chance(70)});
        s.BindOptional(9, random_.Chance(30) ? "On site" : "").Bind(10, Stamp(day, random_.Between(57600, 68400)));
        s.Run();
      }
    }
  }

  Database& db_;
  DemoCompanyOptions options_;
  Random random_;
  int year_start_, year_end_;
  // The next line number of the transaction begun last; Transaction() sets it back to 0.
  int line_no_ = 0;
  int next_check_ = 10001;
  int treasury_ = 0, state_agency_ = 0;
  std::vector<int> customers_, vendors_;
  std::vector<Worker> workers_;
  // Created on first use. They belong to db_'s connection and must be destroyed before it closes.
  std::unique_ptr<Statement> name_insert_, custom_insert_, transaction_insert_, line_insert_;
};

}  // namespace

// Creates the company file at path, replacing one that is there. Throws std::invalid_argument for
// negative sizes or a year outside 1901 to 9998. The upper limit leaves room for dates that run
// into the following year, such as the next paycheck, while keeping four-digit years.
void WriteDemoCompany(const std::string& path, const DemoCompanyOptions& options) {
  if (options.employees < 0 || options.transactions < 0 || options.year < 1901 || options.year > 9998)
    throw std::invalid_argument("the demo company's sizes and year are out of range");
  namespace fs = std::filesystem;
  const fs::path target(path);
  MakePrivateDirectories(target.parent_path());
  // In the same directory as the target, so the rename stays within one file system. The process
  // id keeps two processes that build the same company from writing to one file.
  const std::string building = path + ".building." + std::to_string(::getpid());
  // Clears a leftover from an earlier process with the same id. A file that does not exist is not
  // an error here.
  fs::remove(building);
  try {
    // Made 0600 before the database opens it, so it never holds payroll data
    // readable by others; the rename keeps that mode at `path`.
    CreatePrivateFile(building);
    {
      // The inner scope closes the database before the rename, so the file is complete when it
      // appears under its final name.
      Database db(building, Database::Mode::kReadWriteCreate);
      // Without a journal or syncing the inserts run faster but cannot be rolled back. That is
      // acceptable because a failed build is deleted as a whole.
      db.Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
      db.Exec("BEGIN");
      db.Exec(kCompanySchema);
      // The temporary ends with this statement, so its prepared statements are gone before the
      // commit and the closing of the database.
      Generator(db, options).Run();
      db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
      db.Exec("COMMIT");
    }
    // Replaces an existing file in one step, so until then an earlier company at path stays as it
    // was.
    fs::rename(building, target);
  } catch (...) {
    // With an error code the removal does not throw, so the exception passed on below is the one
    // that stopped the build.
    std::error_code ec;
    fs::remove(building, ec);
    throw;
  }
}

}  // namespace halyard
