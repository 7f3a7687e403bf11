/*
 * Checks the arguments of the report commands and turns them into one range. The dates are tried
 * first, then the three query options, and the first problem found is the one printed.
 */
#include "host/report_range.h"

#include <iostream>

#include "host/cli_values.h"

namespace host {

std::optional<ReportRange> CheckReportArguments(const std::string& from, const std::string& to,
                                                const std::string& basis, const std::string& subset,
                                                const std::string& detail) {
  const auto low = ParseCommandLineDate(from), high = ParseCommandLineDate(to);
  if (!low || !high) {
    std::cerr << "velmora: --from and --to take YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an automation date number\n";
    return std::nullopt;
  }
  // Each non-empty text counts as 1: basis and detail without subset make 2 and are refused, while
  // 0 and 3 pass. An option given as "" counts as absent.
  const int given = !basis.empty() + !subset.empty() + !detail.empty();
  if (given != 0 && given != 3) {
    std::cerr << "velmora: --basis, --subset and --detail go together (GetKVData) or not at all (GetPayrollData)\n";
    return std::nullopt;
  }
  return ReportRange{*low, *high, given == 3};
}

}  // namespace host
