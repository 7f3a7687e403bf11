// GetXMLFile: the XML document of one query, or the combined payroll
// document of seven, written to a file.
#pragma once

#include <string>

#include "platform/bridge/halyard_link.h"
#include "platform/com/com_ptr.h"
#include "platform/sys/env.h"
#include "product/xmlexport/query_section.h"

namespace velmora::xmlexport {

// The engine's messages (title "Kelvane", critical icon, OK button).
inline constexpr std::string_view kMessageTitle = "Kelvane";
inline constexpr std::string_view kNoTempFileMessage =
    "The Kelvane XML engine was not able to get a temporary filename.";
inline constexpr std::string_view kNoOutputFileMessage = "The Kelvane XML engine was not able create an output file.";

// The first line of every document. The encoding it names is fixed; the
// document is ASCII throughout (see AppendXmlEscaped), so it reads the same
// in any encoding that agrees with ASCII.
inline constexpr std::string_view kXmlDeclaration = R"(<?xml version="1.0" encoding="WINDOWS-1258" ?>)";

// The root of the company-information document, which holds "<kvAppInfo>"
// and "<kvCoInfo>" side by side.
inline constexpr std::string_view kCompanyInfoRoot = "kvCoInfoDocument";

// GetXMLFile's arguments, as values. The export changes low_date and
// output_file_name, also when it fails; the caller hands them back as it must.
struct XmlFileRequest {
  double low_date = 0;  // set to high_date for the combined and the company documents
  double high_date = 0;
  std::string output_file_name;  // completed (trimmed, base name added)
  std::string query_type;
  acquire::ExportQueryOptions options;
  // The output is a temporary file this library made (mode 0600): its name
  // is taken as it stands, without completing it or making its folder.
  bool output_is_own_temporary_file = false;
};

// Writes the document. A missing temporary name or output file shows the
// engine's message and returns. Any later failure (the bridge cannot be
// created or fails, the settings store refuses a write, the record file
// cannot be read, the output cannot be written, the user interrupts) discards
// the incomplete output, leaving the previous file as it was, puts the query
// options back as it found them (acquire::QueryOptionsChange) and throws:
// velcom::CallFailure with the bridge's status, or velsys::RuntimeError. The temporary record file is deleted on
// every path.
void GetXMLFile(velsys::Env& env, velcom::ComPtr<halyard::IHalyardLink>& bridge, XmlFileRequest& request);

}  // namespace velmora::xmlexport
