// One query through the bridge, the one way every export runs one: the
// query's options go into the settings store under the user's lock on them,
// the bridge writes the record file from them, the lock goes, and a failed
// bridge call becomes the call's failure.
//
//   acquire::QueryOptionsChange options(env);
//   acquire::RunQuery({env, options, bridge}, acquire::ExportQuery{type, &export_options}, low, high, path);
//   ... the output is written from the record file ...
//   options.Keep();
//
// A failure (a settings write, the bridge) throws and leaves the options to
// `options`, which puts them back as it found them unless the export keeps them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bridge/halyard_link.h"
#include "platform/com/com_ptr.h"
#include "platform/sys/env.h"
#include "product/acquire/query_options_change.h"
#include "product/acquire/query_settings.h"

namespace velmora::acquire {

// The query the bridge runs for a blank query type and for the company query.
inline constexpr std::string_view kGeneralTransactionList = "kvTransactionListGeneral";

// Whether the query type asks for the company information ("kvCoInfo" in any
// letter case, spaces around it allowed): the bridge then runs the general
// transaction list for the single day of the high date.
bool IsCompanyQuery(std::string_view query_type);

// A text or XML export's query: its type as the caller passed it, and its
// options (none: the query type alone is stored, the other keys stay as they are).
struct ExportQuery {
  std::string_view query_type;
  const ExportQueryOptions* options = nullptr;
};

// The worksheet's general transaction query (WriteKVQuerySettings).
struct WorksheetQuery {
  std::int32_t accounting_basis = 0;
  std::int32_t transaction_subset = 0;
  std::int32_t detail_level = 0;
};

// What a query stores before the bridge runs; nothing (std::monostate) runs
// whatever query the store already describes.
using StoredQuery = std::variant<std::monostate, ExportQuery, WorksheetQuery>;

// The export's ends of a query: its environment, its change to the query
// options (which holds the lock) and the instance's bridge object.
struct QueryChannel {
  velsys::Env& env;
  QueryOptionsChange& options;
  velcom::ComPtr<halyard::IHalyardLink>& bridge;
};

// Names the record file once the options are stored, with the lock still
// held: its path, or null to end the query without calling the bridge.
using RecordFileNamer = std::function<const std::string*()>;

// Takes the lock (QueryOptionsChange::Lock), stores the query (an export
// query's type as "kvQueryType", the general transaction list for a blank
// type and for the company query, whose low_date becomes high_date; then its
// options in store order), names the record file, has the bridge write it for
// low_date to high_date (RunBridgeExport), and releases the lock. A failing
// settings write throws velsys::RuntimeError; a failed bridge call throws
// velcom::CallFailure with the bridge's status and description. Returns false
// when the namer named no file: the bridge was not called.
bool RunQuery(const QueryChannel& channel, const StoredQuery& query, double& low_date, double high_date,
              const RecordFileNamer& record_file);

// As above, into a record file named beforehand.
void RunQuery(const QueryChannel& channel, const StoredQuery& query, double& low_date, double high_date,
              const std::string& record_file);

}  // namespace velmora::acquire
