// The date range and query options of a report command (sheet, calc) as the
// command line gives them.
#pragma once

#include <optional>
#include <string>

namespace host {

struct ReportRange {
  double low = 0;
  double high = 0;
  bool query_options = false;  // --basis, --subset and --detail given: GetKVData
};

// The dates of --from and --to, with the three query options given together
// or not at all; nullopt after a usage message on stderr.
std::optional<ReportRange> CheckReportArguments(const std::string& from, const std::string& to,
                                                const std::string& basis, const std::string& subset,
                                                const std::string& detail);

}  // namespace host
