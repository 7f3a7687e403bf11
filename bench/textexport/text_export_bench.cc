// The text writer's side of GetTextFile as a whole process, for run.sh: the
// output file opened as the export opens it, the record file read and
// written as delimited text, the output closed.
//
//   text_export_bench make RECORD_FILE RECORDS   a record file of RECORDS data
//                                               records of 15 transaction fields
//   text_export_bench export RECORD_FILE OUT [DELIMITER]
#include <iostream>
#include <string>
#include <vector>

#include "bench/common/sample_record_file.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "product/textexport/text_file_writer.h"
#include "product/util/output_file.h"

namespace {

constexpr const char* kHeader[] = {"TRANS_ID", "DETAIL_ID",   "DATE",     "TYPE",       "NUM",
                                   "NAME",     "NAME_TYPE",   "ACCOUNT",  "SALES_ITEM", "CLASS",
                                   "MEMO",     "DESCRIPTION", "QUANTITY", "AMOUNT",     "LAST_MODIFIED"};
// A third with a comma (quoted), some accented.
constexpr const char* kNames[] = {"Lighthouse Hardware 10", "Smith, Anna",      "Caf\xC3\xA9 Lumi\xC3\xA8re",
                                  "Granite Logistics 15",   "Oakridge Nursery", "M\xC3\xBCller, J\xC3\xBCrgen"};
constexpr const char* kDescriptions[] = {"Fescue sod, per pallet", "Landscape design, per hour", "Mulch",
                                         "Irrigation repair"};
// The ninth column, by line: a sales item on two lines of three.
constexpr const char* kSalesItems[] = {"", "Sod", "Sod"};

int Make(const std::string& path, long records) {
  return velmora_bench::WriteSampleRecordFile(path, records, {kHeader, kNames, kSalesItems, false, kDescriptions});
}

int Export(const std::string& record_file, std::string out, std::string delimiter) {
  velsys::Env& env = velsys::Env::Default();
  auto opened = velmora::util::OpenOutputFile(env, out, "bench", delimiter == "," ? "csv" : "txt");
  if (!opened.file) {
    std::cerr << "cannot open " << out << " (" << opened.status << ")\n";
    return 1;
  }
  try {
    velmora::textexport::WriteTextFile(env, *opened.file, record_file, delimiter, "kvTransactionListGeneral");
  } catch (const velsys::RuntimeError& e) {
    std::cerr << "export failed: " << e.description() << "\n";
    return 4;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "make") return Make(args[1], std::stol(args[2]));
  if ((args.size() == 3 || args.size() == 4) && args[0] == "export")
    return Export(args[1], args[2], args.size() == 4 ? args[3] : ",");
  std::cerr << "usage: text_export_bench make RECORD_FILE RECORDS\n"
               "       text_export_bench export RECORD_FILE OUT [DELIMITER]\n";
  return 2;
}
