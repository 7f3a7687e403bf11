// velmora text and velmora xml: the file exports. Each creates its class,
// calls its member with the dates and the named options (all by reference;
// an option not given passes ""), and prints where the file went.
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli_values.h"
#include "host/commands.h"
#include "host/interrupts.h"
#include "host/invoke.h"
#include "platform/bridge/contract/option_keys.h"

namespace host {
namespace {

using halyard::contract::Option;

struct ExportOption {
  std::string_view flag;
  std::string_view help;
  std::string_view default_value = "";
  bool passed = true;  // to the member; false for one accepted only so both exports take the same options
};

// The flag of each query option, in the order both members take the options
// after their own leading ones. The option's key, kind and default (the
// bridge contract's table) give the rest.
struct QueryFlag {
  Option option;
  std::string_view flag;
};

constexpr QueryFlag kQueryFlags[] = {
    {Option::kQuerySubtotalType, "--subtotal"},
    {Option::kFieldList, "--fields"},
    {Option::kSumFieldList, "--sum-fields"},
    {Option::kTransactionSubset, "--subset"},
    {Option::kPostingStatus, "--posting"},
    {Option::kTransactionDetailLevel, "--detail"},
    {Option::kNameFilter, "--name-filter"},
    {Option::kNameTypeFilter, "--name-type-filter"},
    {Option::kNameTypeFilterLevel, "--name-type-filter-level"},
    {Option::kSummarySort, "--summary-sort"},
    {Option::kDOWStart, "--dow-start"},
    {Option::kAccountFilter, "--account-filter"},
    {Option::kSourceAccountFilter, "--source-account-filter"},
    {Option::kModDateFrom, "--mod-from"},
    {Option::kModDateTo, "--mod-to"},
};
static_assert(halyard::contract::NamesEachOptionButTheQueryTypeOnce(kQueryFlags,
                                                                    [](const QueryFlag& f) { return f.option; }));

// The help names the key the value is stored under.
std::string QueryFlagHelp(Option option) {
  const halyard::contract::OptionKey& entry = halyard::contract::OptionOf(option);
  std::string help(entry.key);
  if (entry.kind == halyard::contract::OptionKind::kFieldList) help += ": the columns, comma-separated";
  return help;
}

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
  std::vector<bool> passed;         // for each flag, the leading ones and then the query options
  std::vector<std::string> values;  // one for each flag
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
  for (std::size_t i = 0; i < request.values.size(); ++i) {
    if (request.passed[i]) args.push_back(velcom::Variant::String(request.values[i]));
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
  // Reserved whole first: CLI11 keeps a pointer to each value.
  const std::size_t count = kind.leading.size() + std::size(kQueryFlags);
  request->passed.reserve(count);
  request->values.reserve(count);
  const auto add = [&](std::string_view flag, const std::string& help, std::string_view default_value, bool passed) {
    request->passed.push_back(passed);
    request->values.emplace_back(default_value);
    cmd->add_option(std::string(flag), request->values.back(), help);
  };
  for (const ExportOption& option : kind.leading)
    add(option.flag, std::string(option.help), option.default_value, option.passed);
  for (const QueryFlag& query : kQueryFlags)
    add(query.flag, QueryFlagHelp(query.option), halyard::contract::OptionOf(query.option).default_value, true);
  cmd->callback([&context, request, kind] { context.exit_status = RunExport(kind, *request); });
}

}  // namespace

void RegisterTextCommand(CLI::App& app, CommandContext& context) {
  RegisterFileExport(
      app, context,
      {"text", "Export a query as a delimited text file (Corvelle.TextFile GetTextFile); prints the file's path",
       "Corvelle.TextFile", "GetTextFile", kTextLeading});
}

void RegisterXmlCommand(CLI::App& app, CommandContext& context) {
  RegisterFileExport(
      app, context,
      {"xml", "Export a query as an XML document (Corvelle.XMLFile GetXMLFile); prints the document's path",
       "Corvelle.XMLFile", "GetXMLFile", kXmlLeading});
}

}  // namespace host
