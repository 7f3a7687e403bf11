// What a GnuCash book holds, as its readers hand it on: one call per entity,
// in the order the book stores them. Readers of both kinds (XML, SQLite)
// produce the same calls; the loader into the company schema and the
// counting of `halyard inspect` are sinks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halyard::gnucash {

// An exact GnuCash number, num/denom.
struct Numeric {
  std::int64_t num = 0;
  std::int64_t denom = 1;
  double ToDouble() const { return denom == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(denom); }
};

// Seconds since 1970-01-01 00:00 UTC.
using Instant = std::int64_t;

// Key/value slots, frames flattened: "options/Business/Company Name".
using Slots = std::map<std::string, std::string>;

struct BookInfo {
  std::string guid;
  std::string root_account;   // the root of the chart of accounts
  std::string template_root;  // the root of the scheduled transactions' template accounts
  Slots slots;                // "options/Business/Company Name", ...
};

struct Commodity {
  std::string space;  // "CURRENCY", "NASDAQ", ...
  std::string id;     // "USD", "ACME"
  std::string name;
  std::int64_t fraction = 100;
};

struct Account {
  std::string guid;
  std::string name;
  std::string type;       // GnuCash's: BANK, CASH, ASSET, STOCK, MUTUAL, RECEIVABLE, ...
  std::string commodity;  // "SPACE::ID"
  std::string parent;
  std::string code;
  std::string description;
  bool hidden = false;
  bool placeholder = false;
};

struct Split {
  std::string guid;
  std::string account;
  std::string memo;
  std::string action;
  char reconcile = 'n';  // n, c, y, f, v
  Numeric value;         // in the transaction's currency
  Numeric quantity;      // in the account's commodity
  std::string lot;
};

struct Transaction {
  std::string guid;
  std::string currency;  // "SPACE::ID"
  std::string num;
  Instant posted = 0;
  Instant entered = 0;
  std::string description;
  Slots slots;  // "trans-txn-type", "gncInvoice/invoice-guid", "trans-date-due", "void-reason", ...
  std::vector<Split> splits;
};

struct Lot {
  std::string guid;
  std::string account;
  Slots slots;  // "gncInvoice/invoice-guid", "gncOwner/owner-type", "gncOwner/owner-guid"
};

struct Address {
  std::string name, line1, line2, line3, line4, phone, fax, email;
};

// A customer, vendor or employee.
struct Owner {
  enum class Kind { kCustomer, kVendor, kEmployee } kind = Kind::kCustomer;
  std::string guid;
  std::string id;    // the number the user gave: "C-001"
  std::string name;  // an employee's is its username; its address name is its name
  std::string notes;
  bool active = true;
  Address address;
  Address ship_address;  // customers only
  std::string terms;     // a bill term's guid
};

struct Job {
  std::string guid;
  std::string id;
  std::string name;
  std::string owner_type;  // as an invoice's owner
  std::string owner;
};

// An invoice, bill, expense voucher or credit note.
struct Invoice {
  std::string guid;
  std::string id;
  // "gncCustomer", "gncVendor", "gncEmployee", "gncJob".
  std::string owner_type;
  std::string owner;
  std::string terms;
  std::string post_txn;
  std::string post_lot;
  std::optional<Instant> posted;
};

struct BillTerm {
  std::string guid;
  std::string name;
  std::string description;
  std::optional<std::int64_t> due_days, discount_days;
  std::optional<double> discount;  // percent
};

class BookSink {
 public:
  virtual ~BookSink() = default;
  virtual void OnBook(BookInfo book) = 0;
  virtual void OnCommodity(Commodity commodity) = 0;
  virtual void OnAccount(Account account) = 0;
  virtual void OnLot(Lot lot) = 0;
  virtual void OnTransaction(Transaction transaction) = 0;  // never a scheduled transaction's template
  virtual void OnOwner(Owner owner) = 0;
  virtual void OnJob(Job job) = 0;
  virtual void OnInvoice(Invoice invoice) = 0;
  virtual void OnBillTerm(BillTerm term) = 0;
};

}  // namespace halyard::gnucash
