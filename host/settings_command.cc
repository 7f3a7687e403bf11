// velmora settings get|set|list: read and write the per-user settings store
// that carries query options to the bridge.
#include <iostream>
#include <memory>
#include <string>

#include "host/commands.h"
#include "platform/sys/env.h"
#include "platform/sys/settings_format.h"
#include "platform/sys/settings_store.h"

namespace host {
namespace {

// The three parts that name one stored value. The parser fills them in through references, so an
// instance must live until its command's callback has run.
struct SettingName {
  std::string application;
  std::string section;
  std::string key;
};

// The options have no dashes and are therefore positional: the order of these calls is the order
// in which the user types them.
void AddNameOptions(CLI::App& command, SettingName& name) {
  command.add_option("APP", name.application, "Application name")->required();
  command.add_option("SECTION", name.section, "Section name")->required();
  command.add_option("KEY", name.key, "Key name")->required();
}

// Keeps three outcomes apart: a store that cannot be read prints a message, an absent key gives
// only its exit status, and a value goes to stdout.
int Get(const SettingName& name) {
  std::error_code error;
  const auto value = velsys::Env::Current().GetSetting(name.application, name.section, name.key, error);
  if (error) {
    std::cerr << "velmora: cannot read the settings store " << velsys::DefaultSettingsPath() << ": " << error.message()
              << "\n";
    return kExitCallFailed;
  }
  // Silent, so that a script can test for the key by status alone. A key stored with an empty
  // value is not absent: it prints an empty line and returns kExitOk.
  if (!value) return kExitFailed;
  std::cout << *value << "\n";
  return kExitOk;
}

int Set(const SettingName& name, const std::string& value) {
  // An error_code tests true only when it holds an error, so a successful write skips the block.
  if (const auto error = velsys::Env::Current().SaveSetting(name.application, name.section, name.key, value)) {
    std::cerr << "velmora: cannot write the settings store " << velsys::DefaultSettingsPath() << ": " << error.message()
              << "\n";
    return kExitCallFailed;
  }
  return kExitOk;
}

// One line per key, "APP/SECTION/KEY=VALUE", each part escaped as the store
// writes it, so that every line splits back unambiguously.
int List() {
  std::error_code error;
  // The error is tested before the list is used, so a failed read is reported and not shown as an
  // empty store.
  const auto settings = velsys::Env::Current().ListSettings(error);
  if (error) {
    std::cerr << "velmora: cannot read the settings store " << velsys::DefaultSettingsPath() << ": " << error.message()
              << "\n";
    return kExitCallFailed;
  }
  // An empty store prints nothing and still returns kExitOk.
  for (const velsys::Setting& setting : settings) {
    std::cout << velsys::EscapeSettingName(setting.application) << '/' << velsys::EscapeSettingName(setting.section)
              << '/' << velsys::EscapeSettingName(setting.key) << '=' << velsys::EscapeSettingValue(setting.value)
              << '\n';
  }
  return kExitOk;
}

}  // namespace

void RegisterSettingsCommand(CLI::App& app, CommandContext& context) {
  auto* settings = app.add_subcommand("settings",
                                      "Read and write the per-user settings store ($VELMORA_SETTINGS, else "
                                      "$XDG_CONFIG_HOME/velmora/settings.ini)");
  // The bare word "settings" is a usage error; exactly one of get, set and list must follow.
  settings->require_subcommand(1);

  // The callback holds a share of the name, because the parser writes to it and the callback reads
  // it after this function has returned.
  auto get_name = std::make_shared<SettingName>();
  auto* get = settings->add_subcommand("get", "Print a key's value (exit 1 when it is absent)");
  AddNameOptions(*get, *get_name);
  get->callback([&context, get_name] { context.exit_status = Get(*get_name); });

  // The set command has storage of its own, so its options and those of get never write to the
  // same strings.
  auto set_name = std::make_shared<SettingName>();
  auto set_value = std::make_shared<std::string>();
  auto* set = settings->add_subcommand("set", "Write a key's value");
  AddNameOptions(*set, *set_name);
  // required() asks that the argument be present, not that it hold text; this is how a key can be
  // given an empty value.
  set->add_option("VALUE", *set_value, "The value (may be empty)")->required();
  set->callback([&context, set_name, set_value] { context.exit_status = Set(*set_name, *set_value); });

  auto* list = settings->add_subcommand("list", "Print every key as APP/SECTION/KEY=VALUE, escaped as in the store");
  list->callback([&context] { context.exit_status = List(); });
}

}  // namespace host
