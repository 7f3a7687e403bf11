// velmora xml: the XML export. Creates Corvelle.XMLFile, calls GetXMLFile
// with the dates and the named options, and prints where the document went.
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

// A flag and its help text. The row's place in the table below decides which GetXMLFile argument
// the flag supplies, so rows cannot be sorted or grouped freely.
struct XmlOption {
  const char* flag;
  const char* help;
};

// GetXMLFile's string arguments, in its order, as the command line names them.
constexpr XmlOption kXmlOptions[] = {
    {"--out", "Output file, or a directory for QUERY.xml (default: QUERY.xml in the current directory)"},
    {"--query",
     "Query type (kvQueryType), for example kvEmployees; kvCoInfo for the company information, kvPayrollWorld "
     "for the combined payroll document"},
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
// The row of --out in kXmlOptions; it has to change if that row moves, or another argument would
// be printed as the path.
constexpr std::size_t kOutIndex = 0;

// The dates stay as typed until RunXml parses them. The values have one slot per table row, and a
// slot whose option is not given stays empty.
struct XmlRequest {
  std::string from;
  std::string to;
  std::array<std::string, std::size(kXmlOptions)> values;
};

// Turns the request into one GetXMLFile call. Bad dates end it before the object is created, and a
// failed call ends it before anything is printed to stdout.
int RunXml(const XmlRequest& request) {
  const auto low = ParseCommandLineDate(request.from);
  const auto high = ParseCommandLineDate(request.to);
  if (!low || !high) {
    // When low parsed, the fault must lie in --to; otherwise --from is named, even if both are
    // bad.
    std::cerr << "velmora: " << (low ? "--to " + request.to : "--from " + request.from)
              << " is not a date (YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an automation date number)\n";
    return kExitUsage;
  }
  auto object = CreateByProgId("Corvelle.XMLFile");
  if (!object) return kExitCallFailed;

  std::vector<velcom::Variant> args;
  // The 17 table rows and the two dates make 19 arguments.
  args.reserve(2 + request.values.size());
  args.push_back(velcom::Variant::Date(*low));
  args.push_back(velcom::Variant::Date(*high));
  // Every slot becomes an argument, empty or not. With only --query given, its text still lands at
  // index 3: two dates, the empty --out, then the query.
  for (const std::string& value : request.values) args.push_back(velcom::Variant::String(value));
  // Ctrl-C ends a long export through its own error path, which removes the
  // incomplete document.
  velsys::InstallInterruptHandler();
  Invocation call = InvokeByName(object.get(), "GetXMLFile", args);
  if (velcom::Failed(call.status)) {
    PrintFailure("GetXMLFile", call.status, call.description);
    // Separates a call refused for its usage, which ends like a bad command line, from one that
    // failed in its work.
    return call.usage_failure ? kExitUsage : kExitCallFailed;
  }
  // Asked only after the failure check, since it knows just two outcomes, with and without a
  // message box. The path below comes from the --out argument at index 2, read back once the call
  // is over.
  const int status = ReturnedStatus();
  // After a message box no document was written.
  if (status == kExitOk) std::cout << velcom::VariantToDisplay(*args[2 + kOutIndex].get()) << "\n";
  return status;
}

}  // namespace

void RegisterXmlCommand(CLI::App& app, CommandContext& context) {
  // Unlike the text command, no slot gets a starting value here, so an option left out reaches the
  // member as an empty string.
  auto request = std::make_shared<XmlRequest>();
  auto* cmd = app.add_subcommand(
      "xml", "Export a query as an XML document (Corvelle.XMLFile GetXMLFile); prints the document's path");
  cmd->add_option("--from", request->from, "Low date: YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or an automation date number")
      ->required();
  cmd->add_option("--to", request->to, "High date, as --from")->required();
  // Flag and slot share the index i, which is what keeps the command line in step with the
  // argument order. The slots are bound by reference and filled during parse.
  for (std::size_t i = 0; i < std::size(kXmlOptions); ++i)
    cmd->add_option(kXmlOptions[i].flag, request->values[i], kXmlOptions[i].help);
  // Holds a share of the request, since the parser runs this after the function has returned; the
  // status reaches main through the context, which must still exist then.
  cmd->callback([&context, request] { context.exit_status = RunXml(*request); });
}

}  // namespace host
