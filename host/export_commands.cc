// velmora text and velmora xml: the file exports. Each creates its class,
// calls its member with the dates and the named options (all by reference;
// an option not given passes ""), and prints where the file went.
#include <iostream>
#include <memory>
#include <span>
#include <vector>

#include "host/cli_values.h"
#include "host/commands.h"
#include "host/interrupts.h"
#include "host/invoke.h"

namespace host {
namespace {

struct ExportOption {
  const char* flag;
  const char* help;
  const char* default_value = "";
  bool passed = true;  // to the member; false for one accepted only so both exports take the same options
};

// The query options both members take after their own leading ones, in
// their order.
constexpr ExportOption kQueryOptions[] = {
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

constexpr ExportOption kTextLeading[] = {
    {"--out", "Output file, or a directory for QUERY.csv / QUERY.txt (default: that in the current directory)"},
    {"--delimiter", "Field delimiter (default \",\"; a file ends in .csv only for exactly \",\")", ","},
    {"--query", "Query type (kvQueryType), for example kvPayrollItems; kvCoInfo for the company information"},
};
constexpr ExportOption kXmlLeading[] = {
    {"--out", "Output file, or a directory for QUERY.xml (default: QUERY.xml in the current directory)"},
    {"--delimiter", "Accepted as for the text export and ignored: GetXMLFile takes no delimiter", ",", false},
    {"--query",
     "Query type (kvQueryType), for example kvEmployees; kvCoInfo for the company information, kvPayrollWorld "
     "for the combined payroll document"},
};

struct FileExport {
  const char* command;
  const char* description;
  const char* progid;
  const char* member;
  std::span<const ExportOption> leading;  // the first is --out
};

struct ExportRequest {
  std::string from;
  std::string to;
  std::vector<ExportOption> options;  // the leading options, then the query options
  std::vector<std::string> values;    // one for each option
};

int RunExport(const FileExport& kind, const ExportRequest& request) {
  const auto low = ParseCommandLineDate(request.from);
  const auto high = ParseCommandLineDate(request.to);
  if (!low || !high) {
    std::cerr << "velmora: " << (low ? "--to " + request.to : "--from " + request.from)
              << " is not a date (YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an automation date number)\n";
    return kExitUsage;
  }
  auto object = CreateByProgId(kind.progid);
  if (!object) return kExitCallFailed;

  std::vector<velcom::Variant> args;
  args.reserve(2 + request.values.size());
  args.push_back(velcom::Variant::Date(*low));
  args.push_back(velcom::Variant::Date(*high));
  for (std::size_t i = 0; i < request.options.size(); ++i) {
    if (request.options[i].passed) args.push_back(velcom::Variant::String(request.values[i]));
  }
  // Ctrl-C ends a long export through its own error path, which removes the
  // incomplete file.
  EnableInterrupts();
  Invocation call = InvokeByName(object.get(), kind.member, args);
  if (velcom::Failed(call.status)) {
    PrintFailure(kind.member, call.status, call.description);
    return kExitCallFailed;
  }
  const int status = ReturnedStatus();
  // After a message box no file was written; the completed name came back in --out.
  constexpr std::size_t kOut = 2;
  if (status == kExitOk) std::cout << velcom::VariantToDisplay(*args[kOut].get()) << "\n";
  return status;
}

void RegisterFileExport(CLI::App& app, CommandContext& context, const FileExport& kind) {
  auto request = std::make_shared<ExportRequest>();
  auto* cmd = app.add_subcommand(kind.command, kind.description);
  cmd->add_option("--from", request->from, "Low date: YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an automation date number")
      ->required();
  cmd->add_option("--to", request->to, "High date, as --from")->required();
  std::vector<ExportOption>& options = request->options;
  options.assign(kind.leading.begin(), kind.leading.end());
  options.insert(options.end(), std::begin(kQueryOptions), std::end(kQueryOptions));
  request->values.resize(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    request->values[i] = options[i].default_value;
    cmd->add_option(options[i].flag, request->values[i], options[i].help);
  }
  cmd->callback([&context, request, kind] { context.exit_status = RunExport(kind, *request); });
}

}  // namespace

void RegisterTextCommand(CLI::App& app, CommandContext& context) {
  RegisterFileExport(app, context,
                     {"text", "Export a query as a delimited text file (Corvelle.TextFile GetTextFile); prints the file's path",
                      "Corvelle.TextFile", "GetTextFile", kTextLeading});
}

void RegisterXmlCommand(CLI::App& app, CommandContext& context) {
  RegisterFileExport(app, context,
                     {"xml", "Export a query as an XML document (Corvelle.XMLFile GetXMLFile); prints the document's path",
                      "Corvelle.XMLFile", "GetXMLFile", kXmlLeading});
}

}  // namespace host
