/*
 * Prints a short summary of a company file or a GnuCash book: its kind, company name, counts and
 * range of dates. A company file is counted by SQL, while a book, from a file or a server, streams
 * through a counting sink. All routes fill the same Summary, which one function prints. Output
 * starts after the reading is done, so a failed read prints nothing.
 */
#include "platform/bridge/server/sources/gnucash/inspect.h"

#include <algorithm>
#include <limits>

#include "platform/bridge/server/sources/gnucash/book_source.h"
#include "platform/bridge/server/sources/gnucash/company_loader.h"
#include "platform/bridge/server/sources/gnucash/server_book.h"
#include "platform/bridge/server/sources/gnucash/server_connection.h"
#include "platform/bridge/server/sources/schema.h"
#include "platform/bridge/server/sqlite.h"
#include "platform/com/call_failure.h"

namespace halyard::gnucash {
namespace {

// An empty `first` means there are no transactions, and the dates then print as "none".
struct Summary {
  std::string company;
  std::int64_t accounts = 0, transactions = 0, lines = 0, customers = 0, vendors = 0, employees = 0;
  std::string first, last;  // "YYYY-MM-DD"
};

// Counts as a book streams by; nothing of it is kept.
class CountingSink final : public BookSink {
 public:
  // Results go straight into the caller's Summary, which must outlive the sink.
  explicit CountingSink(Summary& s) : s_(s) {}
  void OnBook(BookInfo book) override {
    // Without this option the name stays empty; the file's name does not stand in here.
    if (const auto it = book.slots.find("options/Business/Company Name"); it != book.slots.end())
      s_.company = it->second;
  }
  void OnCommodity(Commodity) override {}
  // The root is left out, as the loader leaves it out of the accounts table.
  void OnAccount(Account account) override { s_.accounts += account.type != "ROOT"; }
  void OnLot(Lot) override {}
  void OnTransaction(Transaction t) override {
    ++s_.transactions;
    s_.lines += static_cast<std::int64_t>(t.splits.size());
    // Transactions may arrive in any order, so both ends are tracked.
    first_ = std::min(first_, t.posted);
    last_ = std::max(last_, t.posted);
  }
  void OnOwner(Owner o) override {
    (o.kind == Owner::Kind::kCustomer ? s_.customers : o.kind == Owner::Kind::kVendor ? s_.vendors : s_.employees)++;
  }
  void OnJob(Job) override {}
  void OnInvoice(Invoice) override {}
  void OnBillTerm(BillTerm) override {}
  // Call once the whole book has been read. Without transactions the limits still hold their
  // starting extremes, which are not dates to be formatted.
  void Done() {
    if (s_.transactions) s_.first = LocalDate(first_), s_.last = LocalDate(last_);
  }

 private:
  Summary& s_;
  // Starting at opposite extremes lets the first transaction set both ends.
  Instant first_ = std::numeric_limits<Instant>::max(), last_ = std::numeric_limits<Instant>::min();
};

Summary OfCompanyFile(const std::string& path) {
  Database db(path, Database::Mode::kReadOnly);
  auto version = db.Prepare("PRAGMA user_version");
  // Checked before the query, which relies on the tables and columns of this schema version.
  if (!version.Step() || version.Int(0) != kSchemaVersion)
    throw velcom::CallFailure(velcom::E_FAIL, path + " is not a company file of this version");
  Summary s;
  auto q = db.Prepare(
      "SELECT (SELECT legal_name FROM company WHERE id = 1), (SELECT COUNT(*) FROM accounts), "
      "(SELECT COUNT(*) FROM transactions), (SELECT COUNT(*) FROM transaction_lines), "
      "(SELECT COUNT(*) FROM names WHERE kind = 'Customer'), (SELECT COUNT(*) FROM names WHERE kind = 'Vendor'), "
      "(SELECT COUNT(*) FROM names WHERE kind = 'Employee'), (SELECT MIN(date) FROM transactions), "
      "(SELECT MAX(date) FROM transactions)");
  // Scalar subqueries without a FROM give exactly one row, even when the tables are empty.
  q.Step();
  // The columns are in the order of Summary's fields, so a change to one needs the same change to
  // the other. The texts are copied because SQLite's own do not outlast the statement.
  s = {std::string(q.Text(0)), q.Int(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5), q.Int(6), std::string(q.Text(7)),
       std::string(q.Text(8))};
  return s;
}

void PrintSummary(const Summary& s, std::ostream& out) {
  out << "company: " << s.company << "\n"
      << "accounts: " << s.accounts << "\n"
      << "transactions: " << s.transactions << "\n"
      << "lines: " << s.lines << "\n"
      << "customers: " << s.customers << "\n"
      << "vendors: " << s.vendors << "\n"
      << "employees: " << s.employees << "\n"
      << "dates: " << (s.first.empty() ? std::string("none") : s.first + " to " + s.last) << "\n";
}

// A book on a server, named without its password, and what the server says of itself and the book's schema.
void InspectServerBook(const std::string& uri, std::ostream& out) {
  Summary s;
  CountingSink sink(s);
  const ServerBookFacts facts = ReadServerBook(uri, sink);
  sink.Done();
  // ServerBookName is printed in place of `uri`, which may carry the password.
  out << "file: " << ServerBookName(uri) << "\n"
      << "kind: GnuCash book on a PostgreSQL server\n"
      << "server: PostgreSQL " << facts.server_version << "\n"
      << "schema: " << facts.schema << "\n";
  PrintSummary(s, out);
}

}  // namespace

void InspectCompanyFile(const std::string& path, std::ostream& out) {
  // Comes first because a server book is no file whose first bytes DetectFileKind could read.
  if (IsServerBookName(path)) return InspectServerBook(path, out);
  const FileKind kind = DetectFileKind(path);
  Summary s;
  if (kind == FileKind::kCompanyFile) {
    s = OfCompanyFile(path);
  } else {
    CountingSink sink(s);
    ReadBook(path, kind, sink);
    sink.Done();
  }
  out << "file: " << path << "\n"
      << "kind: " << KindDescription(kind) << "\n";
  PrintSummary(s, out);
}

}  // namespace halyard::gnucash
