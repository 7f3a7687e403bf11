// The query a RunExport call runs: its two dates and the options of the
// settings store (contract/option_keys.h), checked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halyard {

// Setting names compare without regard to letter case, as the store's do.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using SettingsMap = std::map<std::string, std::string, NameLess>;

enum class PostingFilter { kEither, kPosting, kNonPosting };
enum class DetailLevel { kAll, kSummaryOnly, kDetailOnly };
// Whose name the name type filter looks at: the transaction's, or the line's own.
enum class NameKindLevel { kTransaction, kDetail };

struct QueryOptions {
  std::string query_type;
  std::string low_date;   // "YYYY-MM-DD", inclusive
  std::string high_date;  // "YYYY-MM-DD", inclusive
  bool cash_basis = false;
  bool summary_rows = false;
  std::vector<std::string> fields;      // captions, in order; empty for the query's default
  std::vector<std::string> sum_fields;  // captions
  std::string subset;                   // "" for every transaction
  PostingFilter posting = PostingFilter::kEither;
  DetailLevel detail = DetailLevel::kAll;
  std::string name_filter;
  std::string name_kind;  // Customer, Vendor, Employee, Other, or ""
  NameKindLevel name_kind_level = NameKindLevel::kTransaction;
  std::string account_filter;
  std::string source_account_filter;  // the account of a transaction's source line
  int week_start = 0;                 // the first day of a week: 0 Sunday to 6 Saturday
  // Time stamps "YYYY-MM-DD hh:mm:ss"; the upper bound is exclusive.
  std::optional<std::string> modified_from;
  std::optional<std::string> modified_before;
  bool summary_sort = false;
};

// The query type the settings ask for: an absent or blank one is the general
// transaction list, as the exports themselves store it for a blank type.
std::string QueryTypeOf(const SettingsMap& settings);

// Reads and checks the options; a value the bridge does not know throws
// velcom::CallFailure (E_INVALIDARG) naming the setting and the value.
QueryOptions ReadQueryOptions(const SettingsMap& settings, double low_date, double high_date);

}  // namespace halyard
