#include "platform/bridge/server/query/row_runs.h"

namespace halyard {

std::vector<RowRun> PlanRuns(Database& db, const BuiltQuery& query, const QueryOptions& options, int wanted,
                             std::int64_t least_rows) {
  std::vector<RowRun> whole(1);
  if (query.run_key.empty() || wanted < 2) return whole;
  struct Weight {
    std::string key;
    std::int64_t rows;
  };
  std::vector<Weight> weights;
  std::int64_t total = 0;
  auto s = db.Prepare(query.run_weights);
  BindAll(s, query.bindings);
  while (s.Step()) {
    // Only texts bound runs: any other value still falls in exactly one run.
    if (s.Type(0) != SQLITE_TEXT) continue;
    std::string key(s.Text(0));
    // On the accrual basis rows dated before the range are not in it; they
    // weigh nothing (on the cash basis they may have been paid in it).
    if (!options.cash_basis && key < options.low_date) continue;
    total += s.Int(1);
    weights.push_back({std::move(key), s.Int(1)});
  }
  const std::int64_t runs = std::min<std::int64_t>(wanted, total / std::max<std::int64_t>(least_rows, 1));
  if (runs < 2) return whole;
  // A boundary where the rows so far pass the next share; the statement gives
  // each value once, in the file's order, so the boundaries ascend strictly.
  std::vector<std::string> bounds;
  std::int64_t so_far = 0;
  for (Weight& w : weights) {
    const auto next_share = total * static_cast<std::int64_t>(bounds.size() + 1) / runs;
    if (so_far > 0 && so_far >= next_share && static_cast<std::int64_t>(bounds.size()) + 1 < runs)
      bounds.push_back(std::move(w.key));
    so_far += w.rows;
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
