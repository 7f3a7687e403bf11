// A GnuCash book as a company file: the sink that gathers a book and writes
// it into the company schema, so that every query runs the same SQL on a
// book as on the project's own company files. The mapping, field by field,
// is the table in docs/sources.md ("GnuCash books").
#pragma once

#include <string>
#include <vector>

#include "platform/bridge/server/sources/gnucash/book_sink.h"
#include "platform/bridge/server/sqlite.h"

namespace halyard::gnucash {

class CompanyLoader final : public BookSink {
 public:
  void OnBook(BookInfo book) override { book_ = std::move(book); }
  void OnCommodity(Commodity) override {}
  void OnAccount(Account account) override { accounts_.push_back(std::move(account)); }
  void OnLot(Lot lot) override { lots_.push_back(std::move(lot)); }
  void OnTransaction(Transaction transaction) override { transactions_.push_back(std::move(transaction)); }
  void OnOwner(Owner owner) override { owners_.push_back(std::move(owner)); }
  void OnJob(Job job) override { jobs_.push_back(std::move(job)); }
  void OnInvoice(Invoice invoice) override { invoices_.push_back(std::move(invoice)); }
  void OnBillTerm(BillTerm term) override { terms_.push_back(std::move(term)); }

  // Writes the company into `db`, which holds the company schema and nothing
  // else. `book_path` and `book_modified` (its modification time) stand in
  // where GnuCash keeps nothing: the file name and the lists' modification
  // times.
  void Write(Database& db, const std::string& book_path, Instant book_modified) const;

 private:
  BookInfo book_;
  std::vector<Account> accounts_;
  std::vector<Lot> lots_;
  std::vector<Transaction> transactions_;
  std::vector<Owner> owners_;
  std::vector<Job> jobs_;
  std::vector<Invoice> invoices_;
  std::vector<BillTerm> terms_;
};

// Local calendar date ("YYYY-MM-DD") and time stamp ("YYYY-MM-DD hh:mm:ss")
// of an instant in the time zone of $TZ.
std::string LocalDate(Instant instant);
std::string LocalTimestamp(Instant instant);

}  // namespace halyard::gnucash
