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

#include "bench/common/sample_record_file.h"
#include "platform/sys/convert.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "product/util/output_file.h"
#include "product/xmlexport/document_output.h"
#include "product/xmlexport/query_section.h"
#include "product/xmlexport/xml_export.h"

namespace {

constexpr const char* kHeader[] = {"TRANS_ID", "DETAIL_ID",   "DATE",     "TYPE",      "NUM",
                                   "NAME",     "NAME_TYPE",   "ACCOUNT",  "NAME_CITY", "CLASS",
                                   "MEMO",     "DESCRIPTION", "QUANTITY", "AMOUNT",    "LAST_MODIFIED"};
// Some with markup characters (escaped), some accented (character references).
constexpr const char* kNames[] = {"Lighthouse Hardware 10", "Smith & Sons",     "Caf\xC3\xA9 Lumi\xC3\xA8re",
                                  "Granite Logistics 15",   "Oakridge Nursery", "M\xC3\xBCller, J\xC3\xBCrgen"};
constexpr const char* kDescriptions[] = {"Fescue sod, per pallet", "Landscape design, per hour", "Mulch <bulk>",
                                         "Irrigation repair"};
// The ninth column, by document.
constexpr const char* kCities[] = {"Eugene", "Bend", "Sacramento", "Portland"};

int Make(const std::string& path, long records) {
  return velmora_bench::WriteSampleRecordFile(path, records, {kHeader, kNames, kCities, true, kDescriptions});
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
    const velmora::acquire::ExportQueryOptions options;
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
