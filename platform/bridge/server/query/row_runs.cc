#include "platform/bridge/server/query/row_runs.h"

#include <algorithm>

namespace halyard {

std::vector<RowRun> PlanRuns(Database& db, const BuiltQuery& query, const QueryOptions& options, int wanted,
                             std::int64_t least_rows) {
  std::vector<RowRun> whole(1);
  if (query.run_key.empty() || wanted < 2) return whole;
  // The samples in the range, in the file's own order of the key.
  std::vector<std::string> keys;
  std::int64_t samples = 0, all_rows = 0;
  auto s = db.Prepare(query.run_samples);
  while (s.Step()) {
    ++samples;
    all_rows = s.Int(1);
    // Only texts bound runs: any other value still falls in exactly one run.
    if (s.Type(0) != SQLITE_TEXT) continue;
    std::string key(s.Text(0));
    // Rows dated after the range are not in it, nor on the accrual basis
    // those dated before it (on the cash basis they may have been paid in
    // it). A comparison here only chooses samples: their order is the file's.
    if (key > options.high_date || (!options.cash_basis && key < options.low_date)) continue;
    keys.push_back(std::move(key));
  }
  if (keys.empty()) return whole;
  const std::int64_t rows = all_rows * static_cast<std::int64_t>(keys.size()) / samples;
  const std::int64_t runs = std::min<std::int64_t>(
      {wanted, rows / std::max<std::int64_t>(least_rows, 1), static_cast<std::int64_t>(keys.size())});
  if (runs < 2) return whole;
  // A boundary at each share of the samples, skipping repeats: bounds in the
  // file's order never make runs overlap; equal ones would make one empty.
  std::vector<std::string> bounds;
  for (std::int64_t k = 1; k < runs; ++k) {
    const std::string& key = keys[static_cast<std::size_t>(k * static_cast<std::int64_t>(keys.size()) / runs)];
    if ((bounds.empty() && key != keys.front()) || (!bounds.empty() && key != bounds.back())) bounds.push_back(key);
  }
  if (bounds.empty()) return whole;
  std::vector<RowRun> out;
  out.push_back({std::nullopt, bounds.front()});
  for (std::size_t i = 1; i < bounds.size(); ++i) out.push_back({bounds[i - 1], bounds[i]});
  out.push_back({bounds.back(), std::nullopt});
  return out;
}

Statement PrepareRun(Database& db, const BuiltQuery& query, const RowRun& run) {
  auto s = db.Prepare(SelectRun(query, run.from.has_value(), run.before.has_value()));
  BindAll(s, query.bindings);
  if (run.from) s.BindNamed(":run_from", *run.from);
  if (run.before) s.BindNamed(":run_before", *run.before);
  return s;
}

}  // namespace halyard
