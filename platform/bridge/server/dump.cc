/*
 * Prints a record file as a JSON array holding one array of strings per record. The array is
 * closed before errors are reported, so the output stays well-formed even when the file turns out
 * damaged or cut short and the result is 4.
 */
#include "platform/bridge/server/dump.h"

#include <nlohmann/json.hpp>

#include "product/acquire/record_file.h"

namespace halyard {

int DumpRecordFile(const std::string& path, std::ostream& out, std::ostream& err) {
  using namespace velmora::acquire;
  int error = 0;
  auto reader = RecordFileReader::Open(velsys::Env::Default(), path, error);
  if (!reader) {
    err << "halyard: cannot read " << path << " (run-time error " << error << ")\n";
    return 4;
  }
  // Streamed record by record: a large file never sits in memory whole.
  out << "[";
  std::string text;
  bool first = true;
  int code = 0;
  while ((code = reader->ReadRecord(text)) == 0) {
    nlohmann::json fields = nlohmann::json::array();
    // Positions count from 1, which leaves 0 free to mean that no field follows.
    for (std::size_t start = 1;;) {
      const Field f = NextField(text, start);
      fields.push_back(std::string(f.text));
      if (f.next == 0) break;
      start = f.next;
    }
    out << (first ? "\n  " : ",\n  ") << fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    first = false;
  }
  out << (first ? "]\n" : "\n]\n");
  if (code != kNoFurtherRecord) {
    err << "halyard: " << path << " is damaged (run-time error " << code << ")\n";
    return 4;
  }
  // A cut-off record can also end in kNoFurtherRecord, so this flag is checked separately.
  if (reader->truncated()) {
    err << "halyard: " << path << " ends in the middle of a record\n";
    return 4;
  }
  return 0;
}

}  // namespace halyard
