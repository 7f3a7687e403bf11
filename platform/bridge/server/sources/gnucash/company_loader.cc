/*
 * Writes a gathered book into the tables of a company file, turning GUIDs into small integer ids
 * on the way. One Writer lives for one write, and its maps carry ids, commodities, owner kinds and
 * default terms from the earlier tables to the later ones. Terms must therefore come before names,
 * and accounts and names before transactions. Instants become local dates and time stamps in the
 * process's time zone.
 */
#include "platform/bridge/server/sources/gnucash/company_loader.h"

#include <time.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "platform/bridge/server/sources/gnucash/book_text.h"
#include "platform/com/call_failure.h"

namespace halyard::gnucash {
namespace {

// GnuCash's account types in the catalog's vocabulary.
struct TypeName {
  std::string_view gnucash;
  std::string_view type;
};
constexpr std::array<TypeName, 17> kAccountTypes = {{
    {"BANK", "Bank"},
    {"CASH", "Bank"},
    {"CHECKING", "Bank"},
    {"SAVINGS", "Bank"},
    {"MONEYMRKT", "Bank"},
    {"RECEIVABLE", "Accounts Receivable"},
    {"ASSET", "Other Current Asset"},
    {"STOCK", "Other Asset"},
    {"MUTUAL", "Other Asset"},
    {"CURRENCY", "Other Asset"},
    {"PAYABLE", "Accounts Payable"},
    {"CREDIT", "Credit Card"},
    {"CREDITLINE", "Credit Card"},
    {"LIABILITY", "Other Current Liability"},
    {"EQUITY", "Equity"},
    {"INCOME", "Income"},
    {"EXPENSE", "Expense"},
}};

// TRADING and types missing from the table still get a catalog type, so an unfamiliar account is
// written rather than refused.
std::string_view TypeOf(std::string_view gnucash) {
  for (const TypeName& t : kAccountTypes) {
    if (t.gnucash == gnucash) return t.type;
  }
  return gnucash == "TRADING" ? "Equity" : "Other Asset";
}

// kNone is the answer for a GUID that belongs to no owner written by Names.
enum class Party { kNone, kCustomer, kVendor, kEmployee };

std::string Format(Instant instant, const char* format) {
  const time_t t = static_cast<time_t>(instant);
  struct tm local {};
  localtime_r(&t, &local);
  // The longer of the two formats used here needs 19 characters and the terminator, which fits; a
  // longer format would need a larger buffer.
  char out[32];
  std::strftime(out, sizeof out, format, &local);
  return out;
}

// An empty value counts as missing, so callers test for null alone. The pointer leads into `slots`
// and lasts no longer than that entry.
const std::string* Find(const Slots& slots, const char* key) {
  const auto it = slots.find(key);
  return it == slots.end() || it->second.empty() ? nullptr : &it->second;
}

// The lines of the company address option, one per field.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Blank lines are dropped, so later lines move up: "1 Main St\r\n\r\nSpringfield" gives two
  // entries. With no newline left, `end` is the text's size and `start` goes one past it, which
  // ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

class Writer {
 public:
  Writer(Database& db, const std::string& book_path, Instant book_modified)
      : db_(db), book_path_(book_path), modified_(LocalTimestamp(book_modified)) {}

  void Company(const BookInfo& book) {
    auto option = [&](const char* name) -> std::string {
      const std::string* v = Find(book.slots, (std::string("options/Business/") + name).c_str());
      return v ? *v : "";
    };
    std::string name = option("Company Name");
    // Without a company name the file's stem stands in: "/books/acme.gnucash" gives "acme".
    if (name.empty()) name = std::filesystem::path(book_path_).stem().string();
    std::vector<std::string> address = Lines(option("Company Address"));
    // At least five entries must exist, because the binding loop below reads indexes 0 to 4
    // however short the address is. The columns are filled by position, not by what a line says.
    address.resize(std::max<std::size_t>(address.size(), 5));
    // Lines past the fifth join the last field.
    for (std::size_t i = 5; i < address.size(); ++i) address[4] += ", " + address[i];
    auto s = db_.Prepare(
        "INSERT INTO company (id, legal_name, legal_address1, legal_address2, legal_city, legal_state, legal_zip, "
        "federal_id, file_name, file_guid, product_full_name) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "'GnuCash')");
    s.Bind(1, name);
    for (int i = 0; i < 5; ++i) s.BindOptional(2 + i, address[static_cast<std::size_t>(i)]);
    s.BindOptional(7, option("Company ID")).Bind(8, book_path_).BindOptional(9, book.guid);
    s.Run();
  }

  void Terms(const std::vector<BillTerm>& terms) {
    auto s = db_.Prepare(
        "INSERT INTO terms (id, name, days_due, discount_percent, discount_days, last_modified) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const BillTerm& t : terms) {
      const std::int64_t id = NewId(term_ids_, t.guid, "bill terms");
      s.Reset();
      s.Bind(1, id).Bind(2, t.name);
      // Missing values are stored as NULL, not 0, so "no due days given" stays apart from "due
      // after 0 days". Both branches bind, so no value carries over from the row before.
      t.due_days ? s.Bind(3, *t.due_days) : s.BindNull(3);
      t.discount ? s.Bind(4, *t.discount) : s.BindNull(4);
      t.discount_days ? s.Bind(5, *t.discount_days) : s.BindNull(5);
      s.Bind(6, modified_);
      s.Run();
    }
  }

  void Accounts(const std::vector<Account>& accounts) {
    std::unordered_map<std::string, const Account*> by_guid;
    // The pointers lead into `accounts`, which must not change while the names are being built.
    for (const Account& a : accounts) by_guid[a.guid] = &a;
    auto s = db_.Prepare(
        "INSERT INTO accounts (id, name, number, type, description, is_active, last_modified) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (const Account& a : accounts) {
      // The root gets no id, so Transactions leaves out splits that point to it.
      if (a.type == "ROOT") continue;
      // The full name: the levels below the root, joined with ":".
      std::string full = a.name;
      const Account* at = &a;
      // A parent that is unknown or the root ends the climb. The bound on hops ends it too when
      // damaged parents form a circle. "Checking" under "Current" under "Assets" becomes
      // "Assets:Current:Checking".
      for (std::size_t hops = 0; hops < accounts.size(); ++hops) {
        const auto parent = by_guid.find(at->parent);
        if (parent == by_guid.end() || parent->second->type == "ROOT") break;
        at = parent->second;
        full = at->name + ":" + full;
      }
      const std::int64_t id = NewId(account_ids_, a.guid, "accounts");
      // Kept for Transactions, which compares it with the transaction's currency to tell foreign
      // lines.
      account_commodity_[a.guid] = a.commodity;
      s.Reset();
      s.Bind(1, id).Bind(2, full).BindOptional(3, a.code).Bind(4, TypeOf(a.type)).BindOptional(5, a.description);
      s.Bind(6, std::int64_t{a.hidden ? 0 : 1}).Bind(7, modified_);
      s.Run();
    }
  }

  void Names(const std::vector<Owner>& owners) {
    auto name = db_.Prepare(
        "INSERT INTO names (id, kind, name, company_name, email, phone, bill_street1, bill_street2, bill_city, "
        "bill_state, ship_street1, ship_street2, ship_city, ship_state, terms_id, is_active, last_modified) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
    auto field =
        db_.Prepare("INSERT INTO name_custom_fields (name_id, field_index, label, value) VALUES (?1, ?2, ?3, ?4)");
    auto employee = db_.Prepare("INSERT INTO employees (name_id, employee_number) VALUES (?1, ?2)");
    for (const Owner& o : owners) {
      const std::int64_t id = NewId(name_ids_, o.guid, "owners (customers, vendors or employees)");
      const bool is_employee = o.kind == Owner::Kind::kEmployee;
      // An employee is known by its address's name; its user name is the
      // fallback, then its number.
      std::string shown = is_employee && !o.address.name.empty() ? o.address.name : o.name;
      // Last resort for customers and vendors as well, so a nameless owner is listed under its
      // number.
      if (shown.empty()) shown = o.id;
      name.Reset();
      name.Bind(1, id)
          .Bind(2, std::string_view(o.kind == Owner::Kind::kCustomer ? "Customer"
                                    : is_employee                    ? "Employee"
                                                                     : "Vendor"))
          .Bind(3, shown)
          .BindOptional(4, is_employee ? std::string() : o.address.name)
          .BindOptional(5, o.address.email)
          .BindOptional(6, o.address.phone)
          .BindOptional(7, o.address.line1)
          .BindOptional(8, o.address.line2)
          .BindOptional(9, o.address.line3)
          .BindOptional(10, o.address.line4)
          .BindOptional(11, o.ship_address.line1)
          .BindOptional(12, o.ship_address.line2)
          .BindOptional(13, o.ship_address.line3)
          .BindOptional(14, o.ship_address.line4);
      // Needs Terms to have run. An owner without terms, or with terms the book does not hold,
      // gets NULL.
      const auto terms = term_ids_.find(o.terms);
      terms == term_ids_.end() ? name.BindNull(15) : name.Bind(15, terms->second);
      name.Bind(16, std::int64_t{o.active ? 1 : 0}).Bind(17, modified_);
      name.Run();
      const std::pair<const char*, const std::string*> fields[] = {
          {"ID", &o.id}, {"Fax", &o.address.fax}, {"Notes", &o.notes}};
      // The index is the field's place in the list, not a running count, so a label keeps its
      // number: an owner with an ID and notes but no fax gets fields 1 and 3.
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (fields[i].second->empty()) continue;
        field.Reset();
        field.Bind(1, id).Bind(2, static_cast<std::int64_t>(i + 1)).Bind(3, std::string_view(fields[i].first));
        field.Bind(4, *fields[i].second);
        field.Run();
      }
      if (is_employee) {
        employee.Reset();
        employee.Bind(1, id).BindOptional(2, o.id);
        employee.Run();
      }
      // Transactions reads both maps: the kind decides between invoice and bill, and the terms
      // serve documents that carry none.
      party_[o.guid] = o.kind == Owner::Kind::kCustomer ? Party::kCustomer
                       : is_employee                    ? Party::kEmployee
                                                        : Party::kVendor;
      owner_terms_[o.guid] = o.terms;
    }
  }

  void Transactions(const std::vector<Transaction>& transactions, const std::vector<Lot>& lots,
                    const std::vector<Job>& jobs, const std::vector<Invoice>& invoices) {
    // Who a document or a lot belongs to: a job's owner stands for the job.
    std::unordered_map<std::string, std::pair<std::string, std::string>> job_owner;
    for (const Job& j : jobs) job_owner[j.guid] = {j.owner_type, j.owner};
    auto resolve = [&](std::string type, std::string guid) {
      // Both spellings of the job type are accepted. A job that is not in the book gives an empty
      // pair, which later counts as having no owner.
      if (type == "gncJob" || type == "3") {
        const auto it = job_owner.find(guid);
        if (it == job_owner.end()) return std::pair<std::string, std::string>{};
        return it->second;
      }
      return std::pair<std::string, std::string>{std::move(type), std::move(guid)};
    };
    std::unordered_map<std::string, const Invoice*> invoice_by_guid, invoice_by_txn;
    for (const Invoice& i : invoices) {
      invoice_by_guid[i.guid] = &i;
      // The way back from a transaction to its document, for transactions that do not name the
      // document themselves.
      if (!i.post_txn.empty()) invoice_by_txn[i.post_txn] = &i;
    }
    // A lot's owner: that of its invoice, else its own owner slots.
    std::unordered_map<std::string, std::pair<std::string, std::string>> lot_owner;
    for (const Lot& l : lots) {
      // The invoice link takes precedence; the owner slots are read when the lot names no invoice.
      if (const std::string* inv = Find(l.slots, "gncInvoice/invoice-guid")) {
        if (const auto it = invoice_by_guid.find(*inv); it != invoice_by_guid.end())
          lot_owner[l.guid] = resolve(it->second->owner_type, it->second->owner);
      } else if (const std::string* guid = Find(l.slots, "gncOwner/owner-guid")) {
        const std::string* type = Find(l.slots, "gncOwner/owner-type");
        lot_owner[l.guid] = resolve(type ? *type : "", *guid);
      }
    }
    for (const Invoice& i : invoices) {
      // Fills gaps from the invoice's side, for lots that have no owner yet; an owner found above
      // is kept.
      if (!i.post_lot.empty() && !lot_owner.count(i.post_lot)) lot_owner[i.post_lot] = resolve(i.owner_type, i.owner);
    }
    // When each lot closed: the date of its last split, once its quantities add up to zero.
    std::unordered_map<std::string, std::pair<double, Instant>> lot_state;
    for (const Transaction& t : transactions) {
      for (const Split& s : t.splits) {
        if (s.lot.empty()) continue;
        // The first split of a lot creates its entry with a sum of 0. An invoice of 500.00 and a
        // payment of -500.00 bring it back to 0, and `last` then holds the payment's date.
        auto& [sum, last] = lot_state[s.lot];
        sum += s.quantity.ToDouble();
        last = std::max(last, t.posted);
      }
    }

    auto tx = db_.Prepare(
        "INSERT INTO transactions (id, type, date, num, name_id, memo, due_date, paid_date, terms_id, is_posting, "
        "last_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10)");
    auto line = db_.Prepare(
        "INSERT INTO transaction_lines (transaction_id, line_no, account_id, description, quantity, rate, amount, "
        "account_amount, cleared) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    std::int64_t id = 0;
    for (const Transaction& t : transactions) {
      // Ids follow the order of the book. Lines refer to their transaction by this number, so no
      // GUID map is needed.
      ++id;
      // The document this transaction posts, if any.
      const Invoice* posted = nullptr;
      if (const std::string* inv = Find(t.slots, "gncInvoice/invoice-guid")) {
        if (const auto it = invoice_by_guid.find(*inv); it != invoice_by_guid.end()) posted = it->second;
      }
      // Either link is enough: the transaction's own slot is tried first, then the invoice's
      // record of the transaction that posted it.
      if (posted == nullptr) {
        if (const auto it = invoice_by_txn.find(t.guid); it != invoice_by_txn.end()) posted = it->second;
      }
      std::string owner;
      std::string_view type = "General Journal";
      if (posted) {
        owner = resolve(posted->owner_type, posted->owner).second;
        // Documents of employees are filed as bills, like those of vendors.
        type = Kind(owner) == Party::kCustomer ? "Invoice" : "Bill";
      } else {
        // A payment: a transaction with a split in a business lot.
        for (const Split& s : t.splits) {
          // The first split whose lot has a known owner decides both the party and the type. With
          // no such split the transaction stays a General Journal entry.
          const auto it = s.lot.empty() ? lot_owner.end() : lot_owner.find(s.lot);
          if (it == lot_owner.end() || it->second.second.empty()) continue;
          owner = it->second.second;
          type = Kind(owner) == Party::kCustomer ? "Payment" : "Bill Payment";
          break;
        }
      }
      std::string paid;
      if (posted && !posted->post_lot.empty()) {
        const auto it = lot_state.find(posted->post_lot);
        // The sum is made of doubles and may miss zero by a hair: 0.1 + 0.2 - 0.3 leaves about
        // 5.6e-17. An open lot, or one without splits, gives no paid date.
        if (it != lot_state.end() && std::fabs(it->second.first) < 1e-9) paid = LocalDate(it->second.second);
      }
      std::string due;
      if (const std::string* d = Find(t.slots, "trans-date-due")) {
        // A due date that cannot be parsed is left out instead of failing the whole book.
        if (const auto when = ParseInstant(*d)) due = LocalDate(*when);
      }
      std::string memo = t.description;
      // Voiding is kept in the memo: "Rent" with the reason "duplicate" becomes "Rent (voided:
      // duplicate)".
      if (const std::string* reason = Find(t.slots, "void-reason"))
        memo.append(memo.empty() ? "" : " ").append("(voided: ").append(*reason).append(")");

      tx.Reset();
      tx.Bind(1, id).Bind(2, type).Bind(3, LocalDate(t.posted)).BindOptional(4, t.num);
      const auto name = name_ids_.find(owner);
      name == name_ids_.end() ? tx.BindNull(5) : tx.Bind(5, name->second);
      tx.BindOptional(6, memo).BindOptional(7, due).BindOptional(8, paid);
      std::string terms_guid = posted ? posted->terms : "";
      // The document's own terms come first, then the owner's default. Payments have no document,
      // so they take the owner's.
      if (terms_guid.empty() && !owner.empty()) terms_guid = owner_terms_[owner];
      const auto terms = term_ids_.find(terms_guid);
      terms == term_ids_.end() ? tx.BindNull(9) : tx.Bind(9, terms->second);
      tx.Bind(10, LocalTimestamp(t.entered));
      tx.Run();

      std::int64_t line_no = 0;
      for (const Split& s : t.splits) {
        const auto account = account_ids_.find(s.account);
        // Skipped before `line_no` moves on, so the numbers written run from 0 without gaps.
        if (account == account_ids_.end()) continue;
        const double value = s.value.ToDouble(), quantity = s.quantity.ToDouble();
        // In another commodity than the transaction's currency (shares, a
        // foreign currency), the quantity, its price and the account's amount.
        const bool foreign = account_commodity_[s.account] != t.currency;
        line.Reset();
        line.Bind(1, id).Bind(2, line_no++).Bind(3, account->second).BindOptional(4, s.memo);
        foreign ? line.Bind(5, quantity) : line.BindNull(5);
        // The price is kept positive, so selling 5 shares for 800.00 (-800 / -5) gives 160. A
        // split with value but no quantity has no price, and the test avoids dividing by zero.
        foreign&& quantity != 0 ? line.Bind(6, std::fabs(value / quantity)) : line.BindNull(6);
        line.Bind(7, value);
        foreign ? line.Bind(8, quantity) : line.BindNull(8);
        // Reconciled ('y') includes cleared ('c'); other states are stored as 0.
        line.Bind(9, std::int64_t{s.reconcile == 'c' || s.reconcile == 'y' ? 1 : 0});
        line.Run();
      }
    }
  }

 private:
  // Looks up with find, not [], so asking about an unknown owner adds no entry.
  Party Kind(const std::string& owner) const {
    const auto it = party_.find(owner);
    return it == party_.end() ? Party::kNone : it->second;
  }

  Database& db_;
  // A reference, so the caller's string must outlive the Writer.
  const std::string& book_path_;
  std::string modified_;
  // A map for each kind, so ids of each kind start at 1 and a GUID may recur in another kind.
  std::unordered_map<std::string, std::int64_t> term_ids_, account_ids_, name_ids_;

  // The next id of a kind, for an entity's GUID. A damaged book that gives
  // two entities of one kind the same GUID is refused: they could not be told
  // apart where other entities refer to them.
  std::int64_t NewId(std::unordered_map<std::string, std::int64_t>& ids, const std::string& guid, const char* what) {
    // The size is read before the insertion, so the first GUID gets 1 and the next 2.
    const auto [at, added] = ids.try_emplace(guid, static_cast<std::int64_t>(ids.size()) + 1);
    if (!added)
      throw velcom::CallFailure(velcom::E_FAIL, "The GnuCash book " + book_path_ + " cannot be read: it holds two " +
                                                    what + " with the GUID " + guid);
    return at->second;
  }
  std::unordered_map<std::string, std::string> account_commodity_, owner_terms_;
  std::unordered_map<std::string, Party> party_;
};

}  // namespace

// The day depends on the zone: 1712016000 is 2024-04-02 in UTC but 2024-04-01 in New York.
std::string LocalDate(Instant instant) { return Format(instant, "%Y-%m-%d"); }
std::string LocalTimestamp(Instant instant) { return Format(instant, "%Y-%m-%d %H:%M:%S"); }

void CompanyLoader::Write(Database& db, const std::string& book_path, Instant book_modified) const {
  // localtime_r need not read $TZ by itself, so the zone is set before the Writer, whose
  // constructor already formats a time stamp.
  tzset();
  Writer w(db, book_path, book_modified);
  w.Company(book_);
  w.Terms(terms_);
  w.Accounts(accounts_);
  w.Names(owners_);
  w.Transactions(transactions_, lots_, jobs_, invoices_);
}

}  // namespace halyard::gnucash
