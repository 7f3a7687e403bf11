// velmora calc: fills a sheet of a document open in a running LibreOffice
// through its UNO API. The host checks the command line (dates, query
// options by name or number) and then runs the Python side (velcom.calc,
// over LibreOffice's Python bridge) in its place: PYTHONPATH reaches the
// build tree's package when the program runs from there, an installed one
// is on the interpreter's own path.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "host/cli_values.h"
#include "host/commands.h"
#include "host/invoke.h"
#include "host/report_range.h"
#include "platform/com/registration.h"

namespace host {
namespace {

// Holds the options as typed. An empty string means the option was not given, which RunCalc relies
// on to find missing options and to leave optional ones out of the Python command line.
struct CalcRequest {
  std::string connect, document, sheet, from, to, basis, subset, detail, profile;
  bool save = false;
  bool install_macro = false;
};

constexpr char kPayrollData[] = "Corvelle.PayrollData";

// Seventeen significant digits are enough for a double to read back as exactly the same value, so
// a date with a time of day loses nothing on its way to Python. For example 45292.5 becomes
// "45292.5". The longest such text is well under 40 characters.
std::string NumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

#ifdef VELMORA_PYTHON_EXECUTABLE
// The directory that holds the build tree's velcom package (bin/../python),
// if the program runs from a build tree.
std::optional<std::filesystem::path> BuildTreePackages() {
  // The error_code forms are used so that an unreadable link or directory means "no build tree"
  // rather than an exception.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  // The first parent_path drops the program's name and the second its directory: /b/bin/velmora
  // leads to /b/python.
  const std::filesystem::path packages = self.parent_path().parent_path() / "python";
  if (!std::filesystem::exists(packages / "velcom" / "calc_command.py", error)) return std::nullopt;
  return packages;
}
#endif

// Replaces this process with the Python side; returns only when it cannot.
int RunPython(const std::vector<std::string>& arguments) {
#ifdef VELMORA_PYTHON_EXECUTABLE
  if (auto packages = BuildTreePackages()) {
    // An existing PYTHONPATH is kept, behind the build tree's package so that this one is found
    // first. When it is unset or empty no colon is added, since a trailing colon would make an
    // empty search entry.
    const char* old = std::getenv("PYTHONPATH");
    const std::string path = packages->string() + (old && *old ? ":" + std::string(old) : "");
    ::setenv("PYTHONPATH", path.c_str(), 1);
  }
  // This vector owns the text that argv points into, so it must be complete before the pointers
  // are taken and must not change until execv.
  std::vector<std::string> all{VELMORA_PYTHON_EXECUTABLE, "-m", "velcom.calc_command"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  // A successful execv discards this process's memory, including output still buffered in the
  // stream.
  std::cout.flush();
  ::execv(argv[0], argv.data());
  std::cerr << "velmora: " << VELMORA_PYTHON_EXECUTABLE << " could not be run: " << std::strerror(errno) << "\n";
#else
  (void)arguments;
  std::cerr << "velmora: this build has no Python client, which velmora calc runs on\n";
#endif
  return kExitCallFailed;
}

// A number is not checked against the enumeration; only other text is looked up in the type
// library. The result is empty when the text is neither.
std::optional<std::int32_t> QueryOption(const velcom::TypeLibHandle& lib, const char* type, const std::string& text) {
  if (auto n = ParseCommandLineLong(text)) return n;  // numbers pass as they are
  return EnumValue(lib, type, text);
}

int RunCalc(const CalcRequest& r) {
  // Installing the macro needs no document or dates, so this comes before the check for them, and
  // any other fill options given are ignored.
  if (r.install_macro) {
    std::vector<std::string> args{"--install-macro"};
    if (!r.profile.empty()) args.insert(args.end(), {"--profile", r.profile});
    return RunPython(args);
  }
  if (r.connect.empty() || r.document.empty() || r.from.empty() || r.to.empty()) {
    std::cerr << "velmora: calc needs --connect, --document, --from and --to (or --install-macro)\n";
    return kExitUsage;
  }
  const auto range = CheckReportArguments(r.from, r.to, r.basis, r.subset, r.detail);
  if (!range) return kExitUsage;
  const double low = range->low, high = range->high;
  // The dates go on as the numbers CheckReportArguments returned, not as the text typed, so Python
  // receives one form whichever the user chose.
  std::vector<std::string> args{"--connect", r.connect,       "--document", r.document,
                                "--from",    NumberText(low), "--to",       NumberText(high)};
  if (!r.sheet.empty()) args.insert(args.end(), {"--sheet", r.sheet});
  // The type library is loaded only when query options are in use; a plain payroll fill gets past
  // this point without it.
  if (range->query_options) {
    velcom::CLSID clsid;
    velcom::TypeLibHandle lib;
    if (velcom::Failed(velcom::ClsidFromProgId(kPayrollData, &clsid)) ||
        velcom::Failed(velcom::LoadTypeLibForClass(clsid, &lib))) {
      CreateByProgId(kPayrollData);  // says what is wrong with the registration
      return kExitCallFailed;
    }
    // Each row ties an option's text to the enumeration that defines its names and to the flag
    // Python receives.
    const std::tuple<const std::string*, const char*, const char*> options[] = {
        {&r.basis, "optBasis", "--basis"},
        {&r.subset, "transactionSubset", "--subset"},
        {&r.detail, "transactionDetailLevel", "--detail"}};
    for (const auto& [text, type, flag] : options) {
      // The three options are resolved in turn, and the first that fits neither form ends the
      // command before Python starts, so no partial set is passed on.
      auto value = QueryOption(lib, type, *text);
      if (!value) {
        std::cerr << "velmora: \"" << *text << "\" is neither a number nor a member of " << type << "\n";
        return kExitUsage;
      }
      args.insert(args.end(), {flag, std::to_string(*value)});
    }
  }
  if (r.save) args.push_back("--save");
  return RunPython(args);
}

}  // namespace

// The request is shared because CLI11 writes into its fields while parsing, after this function
// has returned; the callback's copy keeps it alive until then.
void RegisterCalcCommand(CLI::App& app, CommandContext& context) {
  auto r = std::make_shared<CalcRequest>();
  auto* cmd = app.add_subcommand(
      "calc",
      "Fill a sheet of a document open in a running LibreOffice (soffice --accept=CONNECT) through its UNO API "
      "(GetKVData with --basis, --subset and --detail, else GetPayrollData); the document is opened there when "
      "it is not open yet, and LibreOffice keeps running. --install-macro puts the fill macro into a LibreOffice "
      "profile instead.");
  cmd->add_option("--connect", r->connect, "How LibreOffice accepts connections, e.g. \"pipe,name=velmora;urp;\"");
  cmd->add_option("--document", r->document, "The spreadsheet document to fill (a path)");
  cmd->add_option("--sheet", r->sheet, "The sheet to fill (default: Data, else the first sheet)");
  cmd->add_option("--from", r->from, "Low date, YYYY-MM-DD");
  cmd->add_option("--to", r->to, "High date, YYYY-MM-DD");
  cmd->add_option("--basis", r->basis, "optAccrual, optCash or a number");
  cmd->add_option("--subset", r->subset, "allAccounting, allSalesDetail, ... or a number");
  cmd->add_option("--detail", r->detail, "allDetails, summaryOnly, detailOnly or a number");
  cmd->add_flag("--save", r->save, "Store the document in its own format after the fill");
  cmd->add_flag("--install-macro", r->install_macro,
                "Install the fill macro (Tools > Macros: My Macros > velmora > FillActiveSheet) into the profile");
  cmd->add_option("--profile", r->profile,
                  "The LibreOffice user installation for --install-macro (default ~/.config/libreoffice/4)");
  // The status is assigned only if RunCalc returns. Once Python has taken over the process, the
  // exit status is Python's own.
  cmd->callback([&context, r] { context.exit_status = RunCalc(*r); });
}

}  // namespace host
