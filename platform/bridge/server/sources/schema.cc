/*
 * Holds the SQL script that lays out an empty company database, which GnuCashServerModel runs
 * before it writes a book into it. Customers, vendors and employees share the names table, and
 * employees adds one row of payroll detail per name. Transactions keep their header in one table
 * and their amounts in transaction_lines, whose rows point to accounts, items, classes and names.
 * Lists such as accounts, terms and payroll items stand in tables of their own and are referred to
 * by id.
 */
#include "platform/bridge/server/sources/schema.h"

namespace halyard {

// The script expects a database without these tables, as no CREATE has IF NOT EXISTS. Each
// referenced table is created before the tables that point to it; keep that order when adding one.
// SQLite enforces REFERENCES only on connections that turn foreign keys on, while CHECK, NOT NULL
// and UNIQUE hold by default. Account names are unique without regard to ASCII case, so "Cash" and
// "cash" collide, whereas names may repeat. Nothing makes line_no unique within a transaction, so
// the writer has to number the lines. Where last_modified exists it has no default, and each
// insert must supply it.
const std::string_view kCompanySchema = R"sql(
CREATE TABLE company (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  legal_name TEXT NOT NULL,
  legal_address1 TEXT, legal_address2 TEXT, legal_city TEXT, legal_state TEXT, legal_zip TEXT,
  current_fiscal_year TEXT, federal_id TEXT,
  registration_number TEXT,   -- product code and version: "KVP-2231-0457 (21.0.3)"
  current_tax_year TEXT, legal_country TEXT, company_type TEXT, payroll_sub_status TEXT,
  tax_form_name TEXT,         -- as the accounting application writes it: "<Form 1120>"
  created_at INTEGER,         -- seconds since 1970-01-01 00:00
  file_name TEXT, serial_number TEXT, file_guid TEXT, product_full_name TEXT,
  product_sku_name TEXT, startup_directory TEXT, payroll_sub TEXT
);

CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  number TEXT,
  type TEXT NOT NULL,         -- Bank, Accounts Receivable, Income, Expense, ...
  description TEXT,
  tax_line TEXT,              -- "<Schedule C: Gross receipts>"
  is_active INTEGER NOT NULL DEFAULT 1,
  last_modified TEXT NOT NULL
);

CREATE TABLE terms (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  days_due INTEGER, discount_percent REAL, discount_days INTEGER,
  last_modified TEXT NOT NULL
);

CREATE TABLE classes (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  parent_id INTEGER REFERENCES classes,
  is_active INTEGER NOT NULL DEFAULT 1,
  last_modified TEXT NOT NULL
);

CREATE TABLE names (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('Customer', 'Vendor', 'Employee', 'Other')),
  name TEXT NOT NULL COLLATE NOCASE,
  company_name TEXT, salutation TEXT, first_name TEXT, middle_initial TEXT, last_name TEXT,
  email TEXT, phone TEXT,
  bill_street1 TEXT, bill_street2 TEXT, bill_city TEXT, bill_state TEXT, bill_zip TEXT, bill_country TEXT,
  ship_street1 TEXT, ship_street2 TEXT, ship_city TEXT, ship_state TEXT, ship_zip TEXT, ship_country TEXT,
  is_1099_vendor INTEGER NOT NULL DEFAULT 0,
  terms_id INTEGER REFERENCES terms,
  sales_rep TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  last_modified TEXT NOT NULL
);
CREATE INDEX names_kind ON names (kind, name);

-- Up to 15 labelled custom fields of a name.
CREATE TABLE name_custom_fields (
  name_id INTEGER NOT NULL REFERENCES names,
  field_index INTEGER NOT NULL CHECK (field_index BETWEEN 1 AND 15),
  label TEXT NOT NULL,
  value TEXT,
  PRIMARY KEY (name_id, field_index)
);

CREATE TABLE pay_schedules (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  frequency TEXT NOT NULL,     -- Weekly, Biweekly, Semimonthly, Monthly
  next_period_end TEXT, next_check_date TEXT,
  last_modified TEXT NOT NULL
);

CREATE TABLE employees (
  name_id INTEGER PRIMARY KEY REFERENCES names,
  employee_number TEXT, ssn TEXT, gender TEXT,
  birth_date TEXT, hire_date TEXT, release_date TEXT,
  pay_schedule_id INTEGER REFERENCES pay_schedules,
  federal_filing_status TEXT, federal_allowances INTEGER, federal_extra REAL,
  state_worked TEXT, state_filing_status TEXT, state_allowances INTEGER, state_extra REAL,
  has_pension_plan INTEGER NOT NULL DEFAULT 0,
  accrued_sick REAL, accrued_vacation REAL, sick_balance REAL, vacation_balance REAL
);

-- Tax laws, referred to by number from the payroll items they impact.
CREATE TABLE tax_laws (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  jurisdiction TEXT NOT NULL
);

CREATE TABLE payroll_items (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  major_type TEXT NOT NULL,    -- Wage, Tax, Deduction, Addition, Company Contribution
  minor_type TEXT,
  account_id INTEGER REFERENCES accounts,
  tax_line TEXT,               -- "<W-2: Box 1>"
  rate REAL, wage_limit REAL,
  is_active INTEGER NOT NULL DEFAULT 1,
  last_modified TEXT NOT NULL
);

-- What a payroll item impacts: a tax law ('T') or another payroll item ('PI').
CREATE TABLE payroll_item_impacts (
  payroll_item_id INTEGER NOT NULL REFERENCES payroll_items,
  position INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('T', 'PI')),
  ref INTEGER NOT NULL,
  PRIMARY KEY (payroll_item_id, position)
);

-- An employee's standing earnings and other (deduction, addition) items.
CREATE TABLE employee_items (
  employee_id INTEGER NOT NULL REFERENCES employees,
  category TEXT NOT NULL CHECK (category IN ('earnings', 'other')),
  position INTEGER NOT NULL,
  payroll_item_id INTEGER NOT NULL REFERENCES payroll_items,
  amount REAL, wage_limit REAL,
  PRIMARY KEY (employee_id, category, position)
);

CREATE TABLE direct_deposits (
  employee_id INTEGER NOT NULL REFERENCES employees,
  position INTEGER NOT NULL,
  bank_name TEXT, routing_number TEXT, account_number TEXT, account_type TEXT,
  amount REAL, percent REAL,
  PRIMARY KEY (employee_id, position)
);

CREATE TABLE sales_items (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL,          -- Service, Inventory Part, Non-inventory Part, Other Charge
  description TEXT, price REAL, cost REAL,
  income_account_id INTEGER REFERENCES accounts,
  expense_account_id INTEGER REFERENCES accounts,
  is_active INTEGER NOT NULL DEFAULT 1,
  last_modified TEXT NOT NULL
);

CREATE TABLE time_records (
  id INTEGER PRIMARY KEY,
  date TEXT NOT NULL,
  employee_id INTEGER NOT NULL REFERENCES names,
  customer_id INTEGER REFERENCES names,
  sales_item_id INTEGER REFERENCES sales_items,
  payroll_item_id INTEGER REFERENCES payroll_items,
  class_id INTEGER REFERENCES classes,
  hours REAL NOT NULL,
  billable INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  last_modified TEXT NOT NULL
);
CREATE INDEX time_records_date ON time_records (date);

-- Paycheck, Liability Check, Invoice, Sales Receipt, Payment, Bill,
-- Bill Payment, Check, Deposit, General Journal, and the non-posting Estimate
-- and Purchase Order.
CREATE TABLE transactions (
  id INTEGER PRIMARY KEY,
  type TEXT NOT NULL,
  date TEXT NOT NULL,
  num TEXT,
  name_id INTEGER REFERENCES names,
  memo TEXT,
  due_date TEXT, ship_date TEXT,
  paid_date TEXT,              -- invoices and bills: when they were paid in full
  pay_period_start TEXT, pay_period_end TEXT,
  terms_id INTEGER REFERENCES terms,
  is_posting INTEGER NOT NULL DEFAULT 1,
  last_modified TEXT NOT NULL
);
CREATE INDEX transactions_date ON transactions (date);

-- Line 0 of a transaction is its source line (the account the transaction
-- draws on or posts to); lines 1 and up are its detail.
CREATE TABLE transaction_lines (
  id INTEGER PRIMARY KEY,
  transaction_id INTEGER NOT NULL REFERENCES transactions,
  line_no INTEGER NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts,
  payroll_item_id INTEGER REFERENCES payroll_items,
  sales_item_id INTEGER REFERENCES sales_items,
  class_id INTEGER REFERENCES classes,
  name_id INTEGER REFERENCES names,
  description TEXT,
  quantity REAL, rate REAL, hours REAL,
  wage_base REAL,              -- wages a tax line was figured on
  istt REAL,                   -- income subject to tax
  amount REAL NOT NULL,
  account_amount REAL,         -- in the account's commodity when that is not the transaction's currency
  cleared INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX transaction_lines_transaction ON transaction_lines (transaction_id, line_no);
)sql";

}  // namespace halyard
