#include "platform/bridge/server/output/row_records.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <thread>

#include "platform/bridge/contract/record_format.h"
#include "platform/bridge/contract/record_writer.h"
#include "platform/bridge/server/output/value_format.h"
#include "platform/bridge/server/query/row_runs.h"
#include "platform/com/call_failure.h"

namespace halyard {
namespace {

constexpr velcom::HRESULT kDiskFull = velcom::Hr(0x80070070);
constexpr velcom::HRESULT kWriteFault = velcom::Hr(0x8007001D);

// Beyond this many threads the runs gain little: they share the disk cache.
constexpr int kMostThreads = 8;
// Runs per thread, so that one slow run does not leave the others idle.
constexpr int kRunsPerThread = 3;
// Fewer rows than this (by the run samples' estimate) are not worth a connection.
constexpr std::int64_t kLeastRowsPerRun = 4000;

[[noreturn]] void WriteFailed(std::error_code error) {
  throw velcom::CallFailure(error == std::errc::no_space_on_device ? kDiskFull : kWriteFault,
                            "The record file could not be written: " + error.message());
}

// The processors this process may run on.
int UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// How many runs to plan and at least how large. $HALYARD_EXPORT_RUNS sets
// the number of runs whatever the size (1 steps every query as one), so that
// tests can part small companies.
std::pair<int, std::int64_t> RunsWanted(int threads) {
  if (const char* forced = std::getenv("HALYARD_EXPORT_RUNS"); forced != nullptr && *forced != '\0')
    return {std::max(1, std::atoi(forced)), 1};
  return {threads < 2 ? 1 : threads * kRunsPerThread, kLeastRowsPerRun};
}

std::unique_ptr<SpillFile> OpenSpill(const std::string& directory) {
  auto spill = std::make_unique<SpillFile>(directory);
  if (spill->error()) WriteFailed(spill->error());
  return spill;
}

// Records are built where they go, in a block that goes to the spill whole.
constexpr std::size_t kBlockSize = 1 << 20;

// Writes every row of `select` into `spill`; gives up quietly when `stop` is
// set (another run failed). Returns the number of rows.
std::int64_t WriteRows(Statement& select, const BuiltQuery& query, SpillFile& spill, const velsys::CodePage& page,
                       const std::atomic<bool>* stop = nullptr) {
  const int columns = static_cast<int>(query.kinds.size());
  std::string block;
  block.reserve(kBlockSize + (kBlockSize >> 2));
  std::int64_t count = 0;
  while (select.Step()) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
    const std::size_t start = block.size();
    block.append(contract::kRecordLengthBytes, '\0');
    for (int c = 0; c < columns; ++c) {
      if (c) block.push_back(contract::kFieldSeparator);
      AppendValue(select, c, query.kinds[c], block);
    }
    // A record of one empty field cannot be told from the end of the file:
    // the empty string literal keeps it apart and reads as an empty text.
    if (block.size() == start + contract::kRecordLengthBytes) block += "=\"\"";
    if (auto e = contract::SealRecord(block, start, page)) WriteFailed(e);
    ++count;
    if (block.size() >= kBlockSize) {
      if (auto e = spill.Append(block)) WriteFailed(e);
      block.clear();
    }
  }
  if (auto e = spill.Append(block)) WriteFailed(e);
  if (auto e = spill.Close()) WriteFailed(e);
  return count;
}

// Holds a read transaction on the connection that planned the runs, so that
// no writer commits between the runs' reads: the file's rollback journal
// lets none commit while a reader holds it.
class HeldRead {
 public:
  explicit HeldRead(Database& db) : db_(db) { db_.Exec("BEGIN"); }
  ~HeldRead() {
    try {
      db_.Exec("COMMIT");
    } catch (const SqliteError&) {  // a read transaction has nothing to lose
    }
  }
  HeldRead(const HeldRead&) = delete;
  HeldRead& operator=(const HeldRead&) = delete;

 private:
  Database& db_;
};

// A file in write-ahead mode lets writers commit between the runs' reads,
// and a database with no file has no second connection.
bool RunsCanShareOneState(Database& db) {
  const char* file = sqlite3_db_filename(db.get(), "main");
  if (file == nullptr || *file == '\0') return false;
  auto mode = db.Prepare("PRAGMA journal_mode");
  return mode.Step() && mode.Text(0) != "wal";
}

SpilledRows SpillRuns(Database& db, const BuiltQuery& query, const std::vector<RowRun>& runs, int threads,
                      const std::string& directory, const velsys::CodePage& page) {
  const std::string file = sqlite3_db_filename(db.get(), "main");
  SpilledRows out;
  for (std::size_t i = 0; i < runs.size(); ++i) out.spills.push_back(OpenSpill(directory));
  std::vector<std::int64_t> counts(runs.size(), 0);
  std::vector<std::exception_ptr> failures(runs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    std::optional<Database> own;
    for (std::size_t i; (i = next.fetch_add(1)) < runs.size() && !stop.load();) {
      try {
        if (!own) own.emplace(file, Database::Mode::kReadOnly);
        Statement select = PrepareRun(*own, query, runs[i]);
        counts[i] = WriteRows(select, query, *out.spills[i], page, &stop);
      } catch (...) {
        failures[i] = std::current_exception();
        stop = true;
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < std::min<int>(threads, static_cast<int>(runs.size())); ++t) workers.emplace_back(work);
  }
  // The first failure in the order of the rows, as one connection would meet it.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (std::int64_t c : counts) out.count += c;
  return out;
}

}  // namespace

SpilledRows SpillRows(Database& db, const BuiltQuery& query, const QueryOptions& options, const std::string& directory,
                      const velsys::CodePage& page) {
  SpilledRows out;
  out.spills.push_back(OpenSpill(directory));
  auto select = db.Prepare(query.select_sql);
  BindAll(select, query.bindings);
  const int threads = std::min(UsableProcessors(), kMostThreads);
  const auto [wanted, least_rows] = RunsWanted(threads);
  if (!query.run_key.empty() && wanted > 1 && RunsCanShareOneState(db)) {
    HeldRead held(db);
    const std::vector<RowRun> runs = PlanRuns(db, query, options, wanted, least_rows);
    if (runs.size() > 1) return SpillRuns(db, query, runs, threads, directory, page);
  }
  out.count = WriteRows(select, query, *out.spills.front(), page);
  return out;
}

std::error_code CopySpills(SpilledRows& rows, int out) {
  // One after the other: writes into one file wait for each other anyway.
  for (auto& spill : rows.spills) {
    if (auto e = spill->CopyTo(out)) return e;
    spill.reset();
  }
  return {};
}

}  // namespace halyard
