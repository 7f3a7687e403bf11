// The XML writer's side of GetXMLFile as a whole process, for run.sh: the
// output file opened as the export opens it, the declaration, the query's
// section written from the record file in record mode, the output closed.
//
//   xml_export_bench make RECORD_FILE RECORDS   a record file of RECORDS data
//                                              records of 15 transaction fields
//   xml_export_bench export RECORD_FILE OUT
#include <iostream>
#include <string>
#include <vector>

#include "platform/sys/convert.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "product/util/output_file.h"
#include "product/xmlexport/document_output.h"
#include "product/xmlexport/query_section.h"
#include "product/xmlexport/xml_export.h"

namespace {

constexpr const char* kHeader[] = {"TRANS_ID", "DETAIL_ID", "DATE", "TYPE", "NUM", "NAME", "NAME_TYPE", "ACCOUNT",
                                   "NAME_CITY", "CLASS", "MEMO", "DESCRIPTION", "QUANTITY", "AMOUNT",
                                   "LAST_MODIFIED"};
constexpr const char* kTypes[] = {"Invoice", "Payment", "Bill", "Check", "Paycheck", "General Journal"};
// Some with markup characters (escaped), some accented (character references).
constexpr const char* kNames[] = {"Lighthouse Hardware 10", "Smith & Sons", "Caf\xC3\xA9 Lumi\xC3\xA8re",
                                  "Granite Logistics 15", "Oakridge Nursery", "M\xC3\xBCller, J\xC3\xBCrgen"};
constexpr const char* kAccounts[] = {"Accounts Receivable", "Sales", "Checking", "Payroll Expenses",
                                     "Cost of Goods Sold"};
constexpr const char* kCities[] = {"Eugene", "Bend", "Sacramento", "Portland"};
constexpr const char* kMemos[] = {"", "Thank you for your business", "6\" pipe, 20 ft", "Net 30"};
constexpr const char* kDescriptions[] = {"Fescue sod, per pallet", "Landscape design, per hour", "Mulch <bulk>",
                                         "Irrigation repair"};

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

int Make(const std::string& path, long records) {
  std::error_code error;
  auto writer = velmora::acquire::RecordFileWriter::Create(velsys::Env::Default(), path, error);
  if (!writer) {
    std::cerr << "cannot create " << path << ": " << error.message() << "\n";
    return 1;
  }
  std::vector<std::string> fields = {std::to_string(records), "Riverbend Landscape Services, Inc."};
  writer->WriteFields(std::span<const std::string>(fields));
  fields.assign(std::begin(kHeader), std::end(kHeader));
  writer->WriteFields(std::span<const std::string>(fields));
  for (long i = 0; i < records; ++i) {
    const int day = static_cast<int>(i % 28) + 1, month = static_cast<int>(i / 28 % 12) + 1;
    const long cents = (i * 7919) % 500000 - 250000;
    std::string amount = std::to_string(cents / 100) + "." + Two(static_cast<int>(std::abs(cents) % 100));
    if (cents < 0 && cents > -100) amount = "-" + amount;
    fields = {std::to_string(i / 5 + 1),
              std::to_string(i + 1),
              Two(month) + "/" + Two(day) + "/2025",
              kTypes[i / 5 % std::size(kTypes)],
              "=\"" + std::to_string(1000 + i / 5) + "\"",
              kNames[i / 5 % std::size(kNames)],
              "Customer",
              kAccounts[i % std::size(kAccounts)],
              kCities[i / 5 % std::size(kCities)],
              "Maintenance",
              kMemos[i / 5 % std::size(kMemos)],
              kDescriptions[i % std::size(kDescriptions)],
              std::to_string(i % 9 + 1),
              amount,
              Two(month) + "/" + Two(day) + "/2025 12:58:21"};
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

int Export(const std::string& record_file, std::string out) {
  namespace xml = velmora::xmlexport;
  velsys::Env& env = velsys::Env::Default();
  auto opened = velmora::util::OpenOutputFile(env, out, "bench", "xml");
  if (!opened.file) {
    std::cerr << "cannot create " << out << "\n";
    return 1;
  }
  try {
    xml::DocumentOutput document(*opened.file);
    document.WriteLine(xml::kXmlDeclaration);
    const xml::QueryOptions options;
    const double low = *velsys::ToAutomationDate({2025, 1, 1});
    const double high = *velsys::ToAutomationDate({2025, 12, 31});
    xml::WriteQuerySection(env, record_file, document, {"kvTransactionListGeneral", low, high, options, true, false});
    document.Flush();
  } catch (const velsys::RuntimeError& e) {
    std::cerr << "export failed: " << e.description() << "\n";
    return 1;
  }
  if (opened.file->Close()) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "make") return Make(args[1], std::stol(args[2]));
  if (args.size() == 3 && args[0] == "export") return Export(args[1], args[2]);
  std::cerr << "usage: xml_export_bench make RECORD_FILE RECORDS | export RECORD_FILE OUT\n";
  return 2;
}
