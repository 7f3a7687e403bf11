// GetTextFile: a query run through the bridge and its records written as a
// delimited text file (comma-separated when the delimiter is a comma).
#pragma once

#include <string>

#include "platform/bridge/halyard_link.h"
#include "platform/com/com_ptr.h"
#include "platform/sys/env.h"
#include "product/acquire/query_settings.h"

namespace velmora::textexport {

// GetTextFile's arguments, as values. The export changes low_date,
// output_file_name and delimiter, also when it fails; the caller hands them
// back as it must.
struct TextFileCall {
  double low_date = 0;
  double high_date = 0;
  std::string output_file_name;  // empty, a directory or a file; becomes the completed path
  std::string delimiter;         // becomes the one the lines were written with
  std::string query_type;
  acquire::ExportQueryOptions options;
};

// The messages the export shows (title "Kelvane"); after one the call returns
// normally without writing a file.
inline constexpr std::string_view kMessageTitle = "Kelvane";
inline constexpr std::string_view kNoTemporaryNameMessage =
    "The Kelvane CSV report engine was not able to get a temporary filename.";
inline constexpr std::string_view kNoOutputFileMessage =
    "The Kelvane Text File engine was not able create an output file.";

// Opens the output file (an empty name becomes the query type with the
// extension "csv" for the delimiter ",", else "txt"; a blank query type names
// it after the general transaction list the bridge then runs), stores the query
// options for the bridge, has the bridge (kept in `bridge`) write the record
// file and writes the text file from it. The query type "kvCoInfo" runs the
// general transaction list for the single day high_date and writes the company
// information.
//
// A failure throws velcom::CallFailure (the bridge's status and description) or
// velsys::RuntimeError (a settings write, the record file, the output, an
// interrupt), after discarding the incomplete output (a previous file of that
// name stays as it was) and putting the query options back as it found them
// (acquire::QueryOptionsChange). The temporary record file is deleted on every path.
void GetTextFile(velsys::Env& env, TextFileCall& call, velcom::ComPtr<halyard::IHalyardLink>& bridge);

}  // namespace velmora::textexport
