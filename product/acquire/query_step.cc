/*
 * Runs one query from stored settings to written record file. RunQuery picks the Store overload by
 * the variant's alternative, and that overload may change low_date before the bridge call reads
 * it. Storing, naming the file and calling the bridge therefore keep this order, under one lock.
 */
#include "product/acquire/query_step.h"

#include "platform/com/call_failure.h"
#include "product/acquire/bridge.h"
#include "product/util/strings.h"

namespace velmora::acquire {
namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A blank type keeps low_date; the company query narrows the range, so 3 to 9 becomes 9 to 9. The
// caller sees that through the reference even when the query then fails.
void Store(velsys::Env& env, const ExportQuery& query, double& low_date, double high_date) {
  std::string_view type = query.query_type;
  if (util::TrimSpaces(type).empty()) {
    type = kGeneralTransactionList;
  } else if (IsCompanyQuery(type)) {
    type = kGeneralTransactionList;
    low_date = high_date;
  }
  SaveQuerySetting(env, halyard::contract::KeyOf(Option::kQueryType), type);
  if (query.options) SaveExportQueryOptions(env, *query.options);
}

void Store(velsys::Env& env, const WorksheetQuery& query, double&, double) {
  WriteKVQuerySettings(env, query.accounting_basis, query.transaction_subset, query.detail_level);
}

void Store(velsys::Env&, std::monostate, double&, double) {}

}  // namespace

bool IsCompanyQuery(std::string_view query_type) {
  constexpr std::string_view kCompanyQuery = "KVCOINFO";
  const std::string_view trimmed = util::TrimSpaces(query_type);
  // Only the input is folded, so the constant must stay in upper case: " kvCoInfo " trims to 8
  // characters and matches.
  if (trimmed.size() != kCompanyQuery.size()) return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (UpperAscii(trimmed[i]) != kCompanyQuery[i]) return false;
  }
  return true;
}

bool RunQuery(const QueryChannel& channel, const StoredQuery& query, double& low_date, double high_date,
              const RecordFileNamer& record_file) {
  channel.options.Lock();
  std::visit([&](const auto& stored) { Store(channel.env, stored, low_date, high_date); }, query);
  const std::string* path = record_file();
  if (path == nullptr) {
    channel.options.Unlock();
    return false;
  }
  const velcom::HRESULT hr = RunBridgeExport(channel.bridge, *path, low_date, high_date);
  channel.options.Unlock();  // the bridge has read them
  // Thrown after Unlock, so a failed bridge call leaves the lock already released.
  if (velcom::Failed(hr)) throw velcom::CallFailure(hr, TakeBridgeFailureDescription(hr));
  return true;
}

void RunQuery(const QueryChannel& channel, const StoredQuery& query, double& low_date, double high_date,
              const std::string& record_file) {
  RunQuery(channel, query, low_date, high_date, [&record_file] { return &record_file; });
}

}  // namespace velmora::acquire
