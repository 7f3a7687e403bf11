// velmora: the command-line host of the component. Every member of the
// library's classes can be run from here; see `velmora --help`.
#include <exception>
#include <iostream>

#include "host/commands.h"
#include "platform/sys/ui.h"

int main(int argc, char** argv) {
  CLI::App app{
      "velmora: runs the members of the Corvelle automation classes (Corvelle.PayrollData,\n"
      "Corvelle.TextFile, Corvelle.XMLFile) and manages their registration and settings.\n"
      "Exit status: 0 the call returned, 3 it returned after a message box, 4 it failed,\n"
      "2 bad usage.",
      "velmora"};
  app.require_subcommand(1);
  host::CommandContext context;
  host::RegisterRegistrationCommands(app, context);
  host::RegisterCallCommand(app, context);
  host::RegisterSettingsCommand(app, context);
  host::RegisterSheetCommand(app, context);
  host::RegisterCalcCommand(app, context);
  host::RegisterTextCommand(app, context);
  host::RegisterXmlCommand(app, context);
  host::RegisterStringCommands(app, context);
  // --help is inherited by every subcommand; --version is given to each.
  host::SetVersionFlagEverywhere(app, "velmora 1.00.0001");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? host::kExitOk : host::kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    return host::kExitCallFailed;
  }
  return context.exit_status;
}
