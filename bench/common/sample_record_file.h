// A record file of transaction lines for the export benchmarks: the company
// record, a header of 15 fields and RECORDS data records, five lines to a
// document, with the mix of texts an export meets (wrapped document numbers,
// commas, quotation marks, accents). Each benchmark gives its own header,
// names, descriptions and ninth column, so that its writer meets what it
// must handle (markup for XML, delimiters for text).
#pragma once

#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "platform/bridge/contract/record_writer.h"
#include "platform/sys/env.h"

namespace velmora_bench {

struct SampleRecords {
  std::span<const char* const> header;        // 15 column names
  std::span<const char* const> names;         // by document
  std::span<const char* const> ninth;         // the ninth column's values
  bool ninth_by_document = false;             // else by line
  std::span<const char* const> descriptions;  // by line
};

// Writes the file; 0, or 1 with the reason on stderr.
inline int WriteSampleRecordFile(const std::string& path, long records, const SampleRecords& sample) {
  static constexpr const char* kTypes[] = {"Invoice", "Payment", "Bill", "Check", "Paycheck", "General Journal"};
  static constexpr const char* kAccounts[] = {"Accounts Receivable", "Sales", "Checking", "Payroll Expenses",
                                              "Cost of Goods Sold"};
  static constexpr const char* kMemos[] = {"", "Thank you for your business", "6\" pipe, 20 ft", "Net 30"};
  const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const auto pick = [](std::span<const char* const> table, long index) {
    return table[static_cast<std::size_t>(index) % table.size()];
  };

  std::error_code error;
  auto writer = halyard::contract::RecordFileWriter::Create(velsys::Env::Default(), path, error);
  if (!writer) {
    std::cerr << "cannot create " << path << ": " << error.message() << "\n";
    return 1;
  }
  std::vector<std::string> fields = {std::to_string(records), "Riverbend Landscape Services, Inc."};
  writer->WriteFields(std::span<const std::string>(fields));
  fields.assign(sample.header.begin(), sample.header.end());
  writer->WriteFields(std::span<const std::string>(fields));
  for (long i = 0; i < records; ++i) {
    const int day = static_cast<int>(i % 28) + 1, month = static_cast<int>(i / 28 % 12) + 1;
    const long cents = (i * 7919) % 500000 - 250000;
    std::string amount = std::to_string(cents / 100) + "." + two(static_cast<int>(std::abs(cents) % 100));
    if (cents < 0 && cents > -100) amount = "-" + amount;
    fields = {std::to_string(i / 5 + 1),
              std::to_string(i + 1),
              two(month) + "/" + two(day) + "/2025",
              pick(kTypes, i / 5),
              "=\"" + std::to_string(1000 + i / 5) + "\"",
              pick(sample.names, i / 5),
              "Customer",
              pick(kAccounts, i),
              pick(sample.ninth, sample.ninth_by_document ? i / 5 : i),
              "Maintenance",
              pick(kMemos, i / 5),
              pick(sample.descriptions, i),
              std::to_string(i % 9 + 1),
              amount,
              two(month) + "/" + two(day) + "/2025 12:58:21"};
    if (auto e = writer->WriteFields(std::span<const std::string>(fields))) {
      std::cerr << "cannot write " << path << ": " << e.message() << "\n";
      return 1;
    }
  }
  if (auto e = writer->Close()) {
    std::cerr << "cannot write " << path << ": " << e.message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace velmora_bench
