// The section of one bridge query: its settings, and its records read from
// the record file the bridge wrote.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/env.h"
#include "product/acquire/query_settings.h"
#include "product/xmlexport/document_output.h"

namespace velmora::xmlexport {

struct SectionRequest {
  std::string_view query_type;  // as given; the section is named after it trimmed
  double low_date = 0;
  double high_date = 0;
  const acquire::ExportQueryOptions& options;
  bool write_query_settings = false;
  bool transaction_mode = false;
};

// The section element's name: the trimmed query type made a valid element
// name; a blank type, for which the bridge runs the general transaction list,
// names its section "kvTransactionListGeneral".
std::string SectionElementName(std::string_view query_type);

// Writes the section: "<name>", the "<QuerySettings>" when asked for,
// "<Records>" with every data record, "</Records>", "</name>"; for the
// company-information query the "<kvAppInfo>" and "<kvCoInfo>" elements
// instead. Returns false, having written nothing, when the record file ends
// before the header (before the company record for the company information).
// A record file that cannot be opened or read to its end (a failed read, a
// record or its length cut short, bytes after a length of 0; the company
// information's file too, though only its first record is written) throws
// velsys::RuntimeError; so does an interrupt while the records are written
// (the host's message pump).
bool WriteQuerySection(velsys::Env& env, std::string_view recordFile, DocumentOutput& out,
                       const SectionRequest& request);

}  // namespace velmora::xmlexport
