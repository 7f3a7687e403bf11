// halyard: the bridge server. Started by the component runtime to serve
// HalyardLink objects; run by hand to register itself, make a demo company
// or read a record file.
#include <limits.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "platform/bridge/server/halyard_object.h"
#include "platform/bridge/server/output/dump.h"
#include "platform/bridge/server/sources/demo_company.h"
#include "platform/bridge/server/sources/demo_company_source.h"
#include "platform/bridge/server/sources/gnucash/inspect.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"
#include "platform/com/remote/server.h"

namespace {

constexpr char kVersion[] = "halyard 1.0";

// Resolves the running binary itself, whatever link or relative name it was started by. Empty when
// that fails.
std::string SelfPath() {
  char self[PATH_MAX];
  return ::realpath("/proc/self/exe", self) ? self : "";
}

// Only registration needs the path of the binary. Returns the process exit status, 0 or 4.
int Register(bool install) {
  const velcom::HRESULT hr = install ? velcom::RegisterLocalServer(halyard::kHalyardTypeLib, SelfPath())
                                     : velcom::UnregisterServer(halyard::kHalyardTypeLib);
  if (velcom::Failed(hr)) {
    // The description left by the failed call is preferred; the general text for the status stands
    // in when there is none.
    const auto info = velcom::TakeErrorInfo(hr);
    std::cerr << "halyard: " << (install ? "registration" : "unregistration") << " failed: " << velcom::HrToString(hr)
              << " " << (info ? info->description : velcom::HrDescription(hr)) << "\n";
    return 4;
  }
  std::cout << (install ? "registered " : "unregistered ") << "Halyard.HalyardLink"
            << (install ? " (" + SelfPath() + ")" : "") << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // This has to come before the command line is parsed: a launch by the component runtime is not
  // meant for the options below, and arguments they do not know would end in a usage error instead
  // of a served object.
  if (velcom::remote::IsEmbeddingLaunch(argc, argv)) {
    const velcom::remote::ServedClass classes[] = {{halyard::CLSID_HalyardLink, &halyard::CreateHalyardLink}};
    return velcom::remote::ServeLocalServer(argc, argv, classes);
  }

  CLI::App app{
      "halyard: the bridge server. The component runtime starts it to answer RunExport from the company\n"
      "source: $HALYARD_COMPANY (a company file, a GnuCash book, postgresql://... for a GnuCash book on a\n"
      "PostgreSQL server, or fixture:PATH), else the demo company at\n" +
          halyard::DefaultDemoCompanyPath() + ".",
      "halyard"};
  bool regserver = false, unregserver = false;
  app.add_flag("--regserver", regserver, "Register HalyardLink as a local server for this user");
  app.add_flag("--unregserver", unregserver, "Remove that registration");

  // The options write straight into these variables, so whatever demo holds now is the default for
  // each option not given.
  halyard::DemoCompanyOptions demo;
  std::string demo_out;
  auto* demo_cmd = app.add_subcommand("demo-company", "Write a deterministic demo company file");
  demo_cmd->add_option("--out", demo_out, "The company file to write")->required();
  // Ranges include both ends and are checked while parsing. With 0 employees the command goes
  // ahead; with 100001 it ends with status 2 before any file is written.
  demo_cmd->add_option("--employees", demo.employees, "Employees on the payroll")->check(CLI::Range(0, 100000));
  demo_cmd
      ->add_option("--transactions", demo.transactions,
                   "Sales and purchase documents; with their payments about five lines each")
      ->check(CLI::Range(0, 10000000));
  demo_cmd->add_option("--seed", demo.seed, "Seed of the generator (the same seed, the same company)");
  demo_cmd->add_option("--year", demo.year, "The year the transactions fall in")->check(CLI::Range(1901, 9998));

  std::string dump_file;
  auto* dump_cmd = app.add_subcommand("dump", "Print a record file as JSON (an array of records of fields)");
  dump_cmd->add_option("FILE", dump_file, "The record file")->required();

  std::string inspect_file;
  auto* inspect_cmd = app.add_subcommand(
      "inspect", "Print what the bridge sees in a company file or GnuCash book: its kind, company, counts and dates");
  // Without FILE, $HALYARD_COMPANY: a server's URI with its password then stays off the command line.
  inspect_cmd->add_option("FILE", inspect_file,
                          "The company file, GnuCash book or postgresql:// URI (default: $HALYARD_COMPANY)");

  // --help is inherited by the subcommands; --version is given to each.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    command->set_version_flag("--version", kVersion);
  app.set_version_flag("--version", kVersion);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version, with an exit code of 0. Its various codes for
    // real mistakes, such as a missing --out, all become 2, which keeps usage errors apart from
    // the 4 of failed work.
    return app.exit(e) == 0 ? 0 : 2;
  }
  try {
    // The flags come before the subcommands: with --regserver and dump on one command line, only
    // the registration happens. Given both flags, --regserver wins.
    if (regserver) return Register(true);
    if (unregserver) return Register(false);
    if (*demo_cmd) {
      halyard::WriteDemoCompany(demo_out, demo);
      return 0;
    }
    // Damage in the file is reported by the dump itself, so its status of 0 or 4 is passed on as
    // it is.
    if (*dump_cmd) return halyard::DumpRecordFile(dump_file, std::cout, std::cerr);
    if (*inspect_cmd) {
      // A FILE on the command line wins over the variable. A variable that is set but empty counts
      // as none and leads to the usage message below.
      if (const char* configured = std::getenv("HALYARD_COMPANY"); inspect_file.empty() && configured)
        inspect_file = configured;
      if (inspect_file.empty()) {
        std::cerr << "halyard: inspect needs a FILE or $HALYARD_COMPANY\n";
        return 2;
      }
      halyard::gnucash::InspectCompanyFile(inspect_file, std::cout);
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "halyard: " << e.what() << "\n";
    return 4;
  }
  // Reached when neither a flag nor a subcommand was given. The help goes to the error stream with
  // status 2, while a requested --help ends above with 0.
  std::cerr << app.help();
  return 2;
}
