/*
 * Turns the text settings of a request and its two dates into checked QueryOptions.
 * ReadQueryOptions goes through the settings one by one: fixed choices are looked up in the tables
 * here, dates are brought to ISO text, lists become captions, and free filters are only trimmed. A
 * missing setting reads as empty, and each choice table has an entry for empty text that serves as
 * the default. The first value that does not fit throws a CallFailure, so a caller never gets
 * half-read options.
 */
#include "platform/bridge/server/query/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "platform/bridge/contract/option_keys.h"
#include "platform/bridge/server/query/catalog.h"
#include "platform/com/call_failure.h"
#include "platform/sys/convert.h"

namespace halyard {
namespace {

using contract::Option;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

std::string Setting(const SettingsMap& settings, Option option) {
  auto it = settings.find(std::string(contract::KeyOf(option)));
  return it == settings.end() ? "" : it->second;
}

// Marked as not returning, which lets Choose end in a call to it without a return value.
[[noreturn]] void Refuse(Option option, const std::string& value, const std::string& expected) {
  throw velcom::CallFailure(velcom::E_INVALIDARG, "The setting " + std::string(contract::KeyOf(option)) + " holds \"" +
                                                      value + "\", which the bridge does not know (" + expected + ")");
}

// A value compared without regard to letter case against a table.
template <class T, std::size_t N>
T Choose(const SettingsMap& settings, Option option, const std::array<std::pair<const char*, T>, N>& table,
         const char* expected) {
  // The trimmed value keeps its letter case for the error message; only the comparison is lowered,
  // on both sides, so the tables may use the documented mixed-case spelling.
  const std::string value = Trim(Setting(settings, option));
  const std::string lower = Lower(value);
  for (const auto& [text, choice] : table) {
    if (lower == Lower(text)) return choice;
  }
  Refuse(option, value, expected);
}

std::vector<std::string> FieldCaptions(const SettingsMap& settings, Option option) {
  std::vector<std::string> out;
  // A named copy, since the pieces below are views into it.
  const std::string list = Setting(settings, option);
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    // At the last piece `comma` is npos, and the huge length is cut to the rest of the text.
    // "Date, ,Trans ID" gives DATE and TRANS_ID; an empty list passes once and gives nothing.
    // Duplicates stay.
    const std::string caption = CaptionOf(std::string_view(list).substr(start, comma - start));
    if (!caption.empty()) out.push_back(caption);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string IsoDay(double date) {
  // The floor drops a time of day: 45747.75 counts as day 45747.
  std::string text = velsys::FormatIsoDate(std::floor(date));
  if (text.empty()) throw velcom::CallFailure(velcom::E_INVALIDARG, "A date of the query is out of range");
  return text;
}

// A bound of the modification time: a date alone covers its whole day.
std::optional<std::string> ModifiedBound(const SettingsMap& settings, Option option, bool upper) {
  const std::string value = Trim(Setting(settings, option));
  if (value.empty()) return std::nullopt;
  auto date = velsys::ParseDate(value);
  if (!date) Refuse(option, value, "a date such as 3/31/2025 or 2025-03-31, with an optional time");
  const bool whole_day = *date == std::floor(*date);
  double bound = *date;
  // The upper bound is exclusive, so it moves just past what was asked for: 3/31/2025 becomes
  // 2025-04-01 00:00:00, and 3/31/2025 14:05:00 becomes 14:05:01, which still takes in that
  // second. A time of exactly midnight cannot be told from a date alone and covers the whole day
  // as well.
  if (upper) bound = whole_day ? *date + 1 : *date + 1.0 / 86400;
  std::string stamp = velsys::FormatIsoDateTime(bound);
  if (stamp.empty()) Refuse(option, value, "a date within the years 100 to 9999");
  // Position 10 lies between date and time. Timestamps compare as text, so the separator has to be
  // the blank of the "YYYY-MM-DD hh:mm:ss" form. The check above keeps this from indexing an empty
  // string.
  stamp[10] = ' ';
  return stamp;
}

// In this and the following tables the array size has to equal the number of entries: a spare one
// would hold a null text, which Choose would pass on to Lower.
constexpr std::array<std::pair<const char*, bool>, 3> kSubtotals = {
    {{"", false}, {"none", false}, {"summaryRows", true}}};
constexpr std::array<std::pair<const char*, PostingFilter>, 7> kPostings = {
    {{"", PostingFilter::kEither},
     {"kvPostingEither", PostingFilter::kEither},
     {"either", PostingFilter::kEither},
     {"kvPostingPosting", PostingFilter::kPosting},
     {"posting", PostingFilter::kPosting},
     {"kvPostingNonPosting", PostingFilter::kNonPosting},
     {"nonposting", PostingFilter::kNonPosting}}};
constexpr std::array<std::pair<const char*, DetailLevel>, 3> kDetailLevels = {
    {{"", DetailLevel::kAll}, {"summaryOnly", DetailLevel::kSummaryOnly}, {"detailOnly", DetailLevel::kDetailOnly}}};
// Each value maps to itself, which settles the letter case: "ALLSALESDETAIL" is stored as
// "allSalesDetail", and later code can compare exactly.
constexpr std::array<std::pair<const char*, const char*>, 6> kSubsets = {
    {{"", ""},
     {"allSalesDetail", "allSalesDetail"},
     {"allPurchasesDetail", "allPurchasesDetail"},
     {"allCashDisbursementsDetail", "allCashDisbursementsDetail"},
     {"allCashReceiptsDetail", "allCashReceiptsDetail"},
     {"allPayrollDetail", "allPayrollDetail"}}};
// The results are spelled as the kinds in the catalog's own conditions, such as n.kind = 'Vendor'.
constexpr std::array<std::pair<const char*, const char*>, 9> kNameKinds = {{{"", ""},
                                                                            {"customer", "Customer"},
                                                                            {"kvCustomer", "Customer"},
                                                                            {"vendor", "Vendor"},
                                                                            {"kvVendor", "Vendor"},
                                                                            {"employee", "Employee"},
                                                                            {"kvEmployee", "Employee"},
                                                                            {"other", "Other"},
                                                                            {"kvOtherName", "Other"}}};
constexpr std::array<std::pair<const char*, NameKindLevel>, 3> kNameKindLevels = {
    {{"", NameKindLevel::kTransaction},
     {"transaction", NameKindLevel::kTransaction},
     {"detail", NameKindLevel::kDetail}}};
// The first day of the week by name, short name or number (1 for Sunday).
constexpr std::array<std::pair<const char*, int>, 22> kWeekStarts = {
    {{"", 0},       {"Sunday", 0},   {"Monday", 1}, {"Tuesday", 2}, {"Wednesday", 3}, {"Thursday", 4},
     {"Friday", 5}, {"Saturday", 6}, {"Sun", 0},    {"Mon", 1},     {"Tue", 2},       {"Wed", 3},
     {"Thu", 4},    {"Fri", 5},      {"Sat", 6},    {"1", 0},       {"2", 1},         {"3", 2},
     {"4", 3},      {"5", 4},        {"6", 5},      {"7", 6}}};
constexpr std::array<std::pair<const char*, bool>, 6> kBooleans = {
    {{"", false}, {"false", false}, {"0", false}, {"true", true}, {"1", true}, {"yes", true}}};

}  // namespace

// Names that differ only in letter case are equivalent under this order, so a map using it holds
// one entry for both.
bool NameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::string QueryTypeOf(const SettingsMap& settings) {
  std::string type = Setting(settings, Option::kQueryType);
  // Trimming serves only to recognize a blank setting. Any other value is returned as given, so
  // one with blanks around it finds no query.
  return Trim(type).empty() ? "kvTransactionListGeneral" : type;
}

QueryOptions ReadQueryOptions(const SettingsMap& settings, double low_date, double high_date) {
  QueryOptions o;
  o.query_type = QueryTypeOf(settings);
  // Checked before the other settings; the message lists the types from the catalog, so a new
  // query shows up there by itself.
  if (FindQuery(o.query_type) == nullptr) {
    std::string known;
    for (const QueryDef& q : AllQueries()) known += (known.empty() ? "" : ", ") + std::string(q.type);
    Refuse(Option::kQueryType, o.query_type, "one of " + known);
  }
  o.cash_basis = o.query_type == "kvTransactionListGeneralCashBasis";
  o.low_date = IsoDay(low_date);
  o.high_date = IsoDay(high_date);
  o.summary_rows = Choose(settings, Option::kQuerySubtotalType, kSubtotals, "empty or summaryRows");
  o.fields = FieldCaptions(settings, Option::kFieldList);
  o.sum_fields = FieldCaptions(settings, Option::kSumFieldList);
  o.subset = Choose(settings, Option::kTransactionSubset, kSubsets,
                    "empty, allSalesDetail, allPurchasesDetail, allCashDisbursementsDetail, "
                    "allCashReceiptsDetail or allPayrollDetail");
  o.posting = Choose(settings, Option::kPostingStatus, kPostings,
                     "empty, kvPostingEither, kvPostingPosting or kvPostingNonPosting");
  o.detail = Choose(settings, Option::kTransactionDetailLevel, kDetailLevels, "empty, summaryOnly or detailOnly");
  o.name_filter = Trim(Setting(settings, Option::kNameFilter));
  o.name_kind = Choose(settings, Option::kNameTypeFilter, kNameKinds, "empty, customer, vendor, employee or other");
  o.name_kind_level = Choose(settings, Option::kNameTypeFilterLevel, kNameKindLevels, "empty, transaction or detail");
  o.account_filter = Trim(Setting(settings, Option::kAccountFilter));
  o.source_account_filter = Trim(Setting(settings, Option::kSourceAccountFilter));
  // A day number is one above the result, which counts from 0 for Sunday as :week_start does: "2"
  // gives 1, Monday.
  o.week_start = Choose(settings, Option::kDOWStart, kWeekStarts,
                        "empty for Sunday, a day of the week such as Monday or Mon, or its number, 1 for Sunday to 7 "
                        "for Saturday");
  // The lower bound stays as given, from the start of the day for a date alone; only the upper one
  // is moved on.
  o.modified_from = ModifiedBound(settings, Option::kModDateFrom, false);
  o.modified_before = ModifiedBound(settings, Option::kModDateTo, true);
  o.summary_sort = Choose(settings, Option::kSummarySort, kBooleans, "True or False");
  return o;
}

}  // namespace halyard
