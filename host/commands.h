// Each host command lives in a file of its own and registers itself on the
// program's command line; the exit status it sets is the program's.
#pragma once

#include <CLI/CLI.hpp>

namespace host {

// Exit statuses of the host.
enum ExitStatus : int {
  kExitOk = 0,          // the call returned and showed no message box
  kExitFailed = 1,      // a lookup found nothing (settings get of an absent key)
  kExitUsage = 2,       // bad usage
  kExitMessageBox = 3,  // the call returned after showing a message box
  kExitCallFailed = 4,  // the call failed
};

struct CommandContext {
  int exit_status = kExitOk;
};

void RegisterRegistrationCommands(CLI::App& app, CommandContext& context);
void RegisterCallCommand(CLI::App& app, CommandContext& context);
void RegisterSettingsCommand(CLI::App& app, CommandContext& context);
void RegisterSheetCommand(CLI::App& app, CommandContext& context);
void RegisterCalcCommand(CLI::App& app, CommandContext& context);
void RegisterTextCommand(CLI::App& app, CommandContext& context);
void RegisterXmlCommand(CLI::App& app, CommandContext& context);
void RegisterStringCommands(CLI::App& app, CommandContext& context);

// Makes --version answer `version` on the program and on every subcommand, however deep.
void SetVersionFlagEverywhere(CLI::App& app, const std::string& version);

}  // namespace host
