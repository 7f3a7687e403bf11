// The per-user settings store: one file shared by every process of the user.
// A write takes the store's lock, reads the file, changes one key, writes the
// result beside it and renames it over the old one, so writers in several
// processes lose no key and a reader always sees one whole version.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/sys/settings_format.h"

namespace velsys {

// $VELMORA_SETTINGS, else $XDG_CONFIG_HOME/velmora/settings.ini, else
// ~/.config/velmora/settings.ini.
std::string DefaultSettingsPath();

class SettingsStore {
 public:
  explicit SettingsStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Empty names are refused (invalid_argument). Creates the store's directory
  // (mode 0700) and file (mode 0600) when they are missing.
  std::error_code Save(std::string_view application, std::string_view section, std::string_view key,
                       std::string_view value) const;

  // Removes the key under the same lock as Save; removing an absent key
  // changes nothing and succeeds.
  std::error_code Delete(std::string_view application, std::string_view section, std::string_view key) const;

  // A missing store holds no key; error is set only when the file exists and
  // cannot be read.
  std::optional<std::string> Get(std::string_view application, std::string_view section, std::string_view key,
                                 std::error_code& error) const;
  std::vector<Setting> List(std::error_code& error) const;

 private:
  SettingsDocument Load(std::error_code& error) const;
  // Applies change to the stored document under the writers' lock and puts
  // the result in place when change says it changed something.
  template <class Change>
  std::error_code Update(Change change) const;

  std::string path_;
};

}  // namespace velsys
