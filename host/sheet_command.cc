// velmora sheet: fills a worksheet of a workbook from the bridge with
// GetKVData (when the query options are given) or GetPayrollData, and saves
// the workbook. velmora version-string N: getVersionString.
#include <unistd.h>

#include <iostream>
#include <memory>

#include "host/cli_values.h"
#include "host/commands.h"
#include "host/company_sheet.h"
#include "host/interrupts.h"
#include "host/invoke.h"
#include "host/report_range.h"
#include "platform/com/registration.h"
#include "platform/excel/package/workbook_error.h"

namespace host {
namespace {

// The command line of the sheet command as parsed. An empty text means the option was not given,
// and so does a row count of 0, which the option's own range check rules out as input.
struct SheetRequest {
  std::string workbook, sheet, save, from, to, basis, subset, detail;
  std::optional<std::string> excel_version;  // given, even as "", or not
  std::uint32_t rows = 0;
  bool app_version = false;
};

constexpr char kPayrollData[] = "Corvelle.PayrollData";

// Status-bar texts as progress on a terminal; nothing when stderr is not one.
velexcel::StatusBarHook TerminalProgress() {
  if (!::isatty(STDERR_FILENO)) return {};
  return [](const std::optional<std::string>& text) {
    // The carriage return and erase sequence clear the line first, so a short text leaves no tail
    // of a longer one; without a text the line is only cleared.
    if (text)
      std::cerr << "\r\033[K" << *text << std::flush;
    else
      std::cerr << "\r\033[K" << std::flush;
  };
}

// Accepts a number or a name from the given enumeration. The number is tried first, so it passes
// even when no member has that value; a text that is neither comes back empty for the caller to
// report.
std::optional<std::int32_t> QueryOption(const velcom::TypeLibHandle& lib, const char* type, const std::string& text) {
  if (auto n = ParseCommandLineLong(text)) return n;  // numbers pass as they are
  return EnumValue(lib, type, text);
}

// Chooses the sheet when --sheet is absent. A sheet called Data counts only if it is a worksheet;
// otherwise the first worksheet wins, past sheets of other kinds. With no worksheet at all the
// name is empty, and RunSheet reports the failed lookup.
std::string DefaultSheet(const velexcel::Excel& excel) {
  velexcel::Workbook& book = excel.workbook();
  if (auto data = book.FindSheet("Data"); data && book.is_worksheet(*data)) return book.sheet(*data).name();
  for (std::size_t i = 0; i < book.sheet_count(); ++i) {
    if (book.is_worksheet(i)) return book.sheet(i).name();
  }
  return "";
}

// Works in a fixed order: check the arguments, create the object, open the workbook, find the
// sheet, make the call, then save. Every failure before the save returns early, so the target file
// is written only after a call that succeeded.
int RunSheet(const SheetRequest& r) {
  const auto range = CheckReportArguments(r.from, r.to, r.basis, r.subset, r.detail);
  if (!range) return kExitUsage;
  const double low = range->low, high = range->high;
  velcom::ComPtr<velcom::IDispatch> payroll = CreateByProgId(kPayrollData);
  if (!payroll) return kExitCallFailed;
  // The class leads to its type library, where QueryOption looks up names such as optAccrual.
  velcom::CLSID clsid;
  velcom::ClsidFromProgId(kPayrollData, &clsid);
  velcom::TypeLibHandle lib;
  velcom::LoadTypeLibForClass(clsid, &lib);

  std::vector<velcom::Variant> args;
  // Declared outside the try block and filled inside it, so that opening errors are caught here
  // while the workbook lives on for the call and the save.
  std::optional<velexcel::Excel> excel;
  try {
    excel.emplace(r.workbook.empty() ? NewReportWorkbook() : velexcel::Excel::Open(r.workbook));
    // Tests whether the option was given, not whether it has text: --excel-version "" does set an
    // empty version.
    if (r.excel_version) excel->SetVersion(*r.excel_version);
    if (r.rows) excel->SetRowCount(r.rows);
  } catch (const std::exception& e) {
    std::cerr << "velmora: " << (r.workbook.empty() ? "a new workbook" : r.workbook) << ": " << e.what() << "\n";
    return kExitCallFailed;
  }
  excel->OnStatusBar(TerminalProgress());
  const std::string sheet_name = r.sheet.empty() ? DefaultSheet(*excel) : r.sheet;
  velcom::ComPtr<velcom::IDispatch> sheet = excel->Worksheet(sheet_name);
  // A wrong sheet name is the user's to correct, hence the usage status, and it is found before
  // the bridge is asked for anything.
  if (!sheet) {
    std::cerr << "velmora: the workbook has no worksheet \"" << sheet_name << "\"\n";
    return kExitUsage;
  }

  // Arguments go by position: the sheet, the low date, the high date, and for GetKVData the three
  // options after them. GetPayrollData thus gets three arguments and GetKVData six.
  args.push_back(velcom::Variant::Dispatch(sheet.get()));
  args.push_back(velcom::Variant::Date(low));
  args.push_back(velcom::Variant::Date(high));
  std::string member = "GetPayrollData";
  if (range->query_options) {
    member = "GetKVData";
    // Pairs each text with the enumeration that its names come from. The order of the rows is the
    // order of the arguments, so it must not change.
    const std::pair<const std::string*, const char*> options[] = {
        {&r.basis, "optBasis"}, {&r.subset, "transactionSubset"}, {&r.detail, "transactionDetailLevel"}};
    for (const auto& [text, type] : options) {
      auto value = QueryOption(lib, type, *text);
      if (!value) {
        std::cerr << "velmora: \"" << *text << "\" is neither a number nor a member of " << type << "\n";
        return kExitUsage;
      }
      args.push_back(velcom::Variant::Int32(*value));
    }
  }
  // Ctrl-C fails the call; the workbook is then left as it was.
  EnableInterrupts();
  Invocation call = InvokeByName(payroll.get(), member, args);
  // Wipes the last progress text, so that the messages below start on an empty line.
  if (::isatty(STDERR_FILENO)) std::cerr << "\r\033[K";
  if (velcom::Failed(call.status)) {
    PrintFailure(member, call.status, call.description);
    return kExitCallFailed;  // no workbook is written
  }
  // Taken before getAppVerNumber can run, so the status speaks for the fill alone. A message box
  // does not stop the save: the workbook is still written and the command then ends with status 3.
  const int returned = ReturnedStatus();
  // The loader skips a cell the application refuses; the user hears of it here.
  if (const velexcel::RefusedPuts& refused = excel->refused_puts(); refused.cells > 0) {
    std::cerr << "velmora: " << refused.cells << (refused.cells == 1 ? " cell" : " cells") << " refused, the first at "
              << refused.first << "\n";
  }

  if (r.app_version) {
    std::vector<velcom::Variant> none;
    Invocation version = InvokeByName(payroll.get(), "getAppVerNumber", none);
    std::cout << velcom::VariantToDisplay(*version.result.get()) << "\n";
  }
  // --save wins, then the opened workbook, then the fixed name. With only --workbook a.xlsx,
  // a.xlsx itself is replaced; with neither option the result is Report.xlsx.
  const std::string target = !r.save.empty() ? r.save : !r.workbook.empty() ? r.workbook : "Report.xlsx";
  try {
    if (r.workbook.empty()) LayOutReportWorkbook(*excel);  // a template's formatting is its own
    excel->Save(target);
  } catch (const std::exception& e) {
    std::cerr << "velmora: the workbook could not be saved to " << target << ": " << e.what() << "\n";
    return kExitCallFailed;
  }
  // Goes to stderr, which leaves stdout to the version text of --app-version.
  std::cerr << "velmora: saved " << target << "\n";
  return returned;
}

// Takes the number as text and parses it here, so a bad one gets the host's own message and usage
// status before any object is created.
int RunVersionString(const std::string& number) {
  auto n = ParseCommandLineLong(number);
  if (!n) {
    std::cerr << "velmora: version-string takes a whole number\n";
    return kExitUsage;
  }
  velcom::ComPtr<velcom::IDispatch> payroll = CreateByProgId(kPayrollData);
  if (!payroll) return kExitCallFailed;
  std::vector<velcom::Variant> args{velcom::Variant::Int32(*n)};
  Invocation call = InvokeByName(payroll.get(), "getVersionString", args);
  if (velcom::Failed(call.status)) {
    PrintFailure("getVersionString", call.status, call.description);
    return kExitCallFailed;
  }
  std::cout << velcom::VariantToDisplay(*call.result.get()) << "\n";
  return ReturnedStatus();
}

}  // namespace

void RegisterSheetCommand(CLI::App& app, CommandContext& context) {
  // Options write into this request during parse and the callback reads it afterwards; the shared
  // captures keep it alive once this function has returned.
  auto r = std::make_shared<SheetRequest>();
  auto* cmd = app.add_subcommand(
      "sheet",
      "Fill a worksheet from the bridge (GetKVData with --basis, --subset and --detail, else GetPayrollData) and save "
      "the workbook. Without --workbook, a new workbook with a Data sheet and a Company sheet of named cells.");
  cmd->add_option("--workbook", r->workbook, "The workbook to fill (.xlsx or .xlsm)");
  cmd->add_option("--sheet", r->sheet, "The worksheet to fill (default: Data, else the first worksheet)");
  cmd->add_option("--save", r->save,
                  "Where to save (default: the --workbook file, replaced atomically; else Report.xlsx)");
  // The function runs only when the option appears, so the field stays without a value otherwise;
  // that is how RunSheet tells "" from not given.
  cmd->add_option_function<std::string>(
      "--excel-version", [r](const std::string& text) { r->excel_version = text; },
      "What Application.Version answers (default 16.0; \"\" answers an empty text)");
  // The lower bound of 1 keeps 0 free to mean that the option was not given.
  cmd->add_option("--rows", r->rows, "What Rows.Count answers (default 1,048,576)")->check(CLI::Range(1u, 1048576u));
  cmd->add_option("--from", r->from, "Low date, YYYY-MM-DD")->required();
  cmd->add_option("--to", r->to, "High date, YYYY-MM-DD")->required();
  cmd->add_option("--basis", r->basis, "optAccrual, optCash or a number");
  cmd->add_option("--subset", r->subset, "allAccounting, allSalesDetail, ... or a number");
  cmd->add_option("--detail", r->detail, "allDetails, summaryOnly, detailOnly or a number");
  cmd->add_flag("--app-version", r->app_version, "Print getAppVerNumber after the call");
  // The parser has only checked that the dates are present; their form is checked in RunSheet,
  // whose status main returns through the context.
  cmd->callback([&context, r] { context.exit_status = RunSheet(*r); });

  auto number = std::make_shared<std::string>();
  auto* version =
      app.add_subcommand("version-string", "The release name of a spreadsheet version number (getVersionString)");
  version->add_option("N", *number, "The version number")->required();
  version->callback([&context, number] { context.exit_status = RunVersionString(*number); });
}

}  // namespace host
