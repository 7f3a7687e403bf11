/*
 * Gives an app and, by recursion, every subcommand already added under it the same version flag.
 */
#include "host/commands.h"

namespace host {

void SetVersionFlagEverywhere(CLI::App& app, const std::string& version) {
  app.set_version_flag("--version", version);
  // The filter accepts all, because get_subcommands() without one lists only those already parsed.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) SetVersionFlagEverywhere(*sub, version);
}

}  // namespace host
