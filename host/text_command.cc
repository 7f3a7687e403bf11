// velmora text: the delimited text export. Creates Corvelle.TextFile, calls
// GetTextFile with the dates and the named options, and prints where the
// file went.
#include <array>
#include <iostream>
#include <memory>
#include <vector>

#include "host/cli_values.h"
#include "host/commands.h"
#include "host/invoke.h"
#include "platform/sys/ui.h"

namespace host {
namespace {

// A row of the option table. Its position matters as much as its text, since the row number is
// also the index of the value and fixes the argument's place in the call.
struct TextOption {
  const char* flag;
  const char* help;
};

// GetTextFile's string arguments, in its order, as the command line names them.
constexpr TextOption kTextOptions[] = {
    {"--out", "Output file, or a directory for QUERY.csv / QUERY.txt (default: that in the current directory)"},
    {"--delimiter", "Field delimiter (default \",\"; a file ends in .csv only for exactly \",\")"},
    {"--query", "Query type (kvQueryType), for example kvPayrollItems; kvCoInfo for the company information"},
    {"--subtotal", "kvQuerySubtotalType"},
    {"--fields", "fieldList: the columns, comma-separated"},
    {"--sum-fields", "sumFieldList"},
    {"--subset", "kvTransactionSubset"},
    {"--posting", "kvPostingStatus"},
    {"--detail", "kvTransactionDetailLevel"},
    {"--name-filter", "kvNameFilter"},
    {"--name-type-filter", "kvNameTypeFilter"},
    {"--name-type-filter-level", "kvNameTypeFilterLevel"},
    {"--summary-sort", "kvSummarySort"},
    {"--dow-start", "kvDOWStart"},
    {"--account-filter", "kvAccountFilter"},
    {"--source-account-filter", "kvSourceAccountFilter"},
    {"--mod-from", "kvModDateFrom"},
    {"--mod-to", "kvModDateTo"},
};
// These indexes point into kTextOptions and must follow their rows if the table is reordered.
constexpr std::size_t kOutIndex = 0;
constexpr std::size_t kDelimiterIndex = 1;

// The array takes its size from the table, so a new row gets its value slot and its argument
// without any other change.
struct TextRequest {
  std::string from;
  std::string to;
  std::array<std::string, std::size(kTextOptions)> values;
};

// Checks the dates before creating the object, then passes the whole request to one GetTextFile
// call.
int RunText(const TextRequest& request) {
  const auto low = ParseCommandLineDate(request.from);
  const auto high = ParseCommandLineDate(request.to);
  if (!low || !high) {
    // Names one option only: if both dates are bad, the message is about --from, and --to comes up
    // on the next try.
    std::cerr << "velmora: " << (low ? "--to " + request.to : "--from " + request.from)
              << " is not a date (YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an automation date number)\n";
    return kExitUsage;
  }
  auto object = CreateByProgId("Corvelle.TextFile");
  if (!object) return kExitCallFailed;

  std::vector<velcom::Variant> args;
  // Two dates and then one string per table row: 18 rows make 20 arguments.
  args.reserve(2 + request.values.size());
  args.push_back(velcom::Variant::Date(*low));
  args.push_back(velcom::Variant::Date(*high));
  // Options left out are passed too, as empty strings, because the member knows its arguments by
  // position and a skipped one would shift the rest.
  for (const std::string& value : request.values) args.push_back(velcom::Variant::String(value));
  // Ctrl-C ends a long export through its own error path, which removes the
  // incomplete file.
  velsys::InstallInterruptHandler();
  Invocation call = InvokeByName(object.get(), "GetTextFile", args);
  if (velcom::Failed(call.status)) {
    PrintFailure("GetTextFile", call.status, call.description);
    // A failure marked as one of usage ends with the same status as a bad command line; other
    // failures count as a failed call.
    return call.usage_failure ? kExitUsage : kExitCallFailed;
  }
  // The path printed below is read from the argument array after the call, not from the call's
  // result: index 2 + 0 is the --out argument, behind the two dates.
  const int status = ReturnedStatus();
  // After a message box no file was written.
  if (status == kExitOk) std::cout << velcom::VariantToDisplay(*args[2 + kOutIndex].get()) << "\n";
  return status;
}

}  // namespace

void RegisterTextCommand(CLI::App& app, CommandContext& context) {
  auto request = std::make_shared<TextRequest>();
  // Set before parsing, so --delimiter replaces it when given. It is the only option here with a
  // default of its own; the others start empty.
  request->values[kDelimiterIndex] = ",";
  auto* cmd = app.add_subcommand(
      "text", "Export a query as a delimited text file (Corvelle.TextFile GetTextFile); prints the file's path");
  cmd->add_option("--from", request->from, "Low date: YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an automation date number")
      ->required();
  cmd->add_option("--to", request->to, "High date, as --from")->required();
  // Binds each flag to the slot with its row number. The array lives inside the shared request and
  // never moves, so the parser's references stay valid until the callback runs.
  for (std::size_t i = 0; i < std::size(kTextOptions); ++i)
    cmd->add_option(kTextOptions[i].flag, request->values[i], kTextOptions[i].help);
  cmd->callback([&context, request] { context.exit_status = RunText(*request); });
}

}  // namespace host
