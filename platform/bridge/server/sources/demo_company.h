// The demo company: a deterministic, realistic company file for a seed: a
// year of biweekly payroll for its employees, sales and purchases with their
// payments, journal entries, estimates, time records, and the lists behind
// them.
#pragma once

#include <cstdint>
#include <string>

namespace halyard {

struct DemoCompanyOptions {
  int employees = 12;
  // Sales and purchase documents (invoices, sales receipts, bills, checks);
  // their payments come on top. Each has one to five detail lines.
  int transactions = 600;
  std::uint64_t seed = 1;
  int year = 2025;
};

// Writes the company file at `path` (replacing one that is there) by building
// it beside and renaming it into place. Throws on failure.
void WriteDemoCompany(const std::string& path, const DemoCompanyOptions& options);

}  // namespace halyard
