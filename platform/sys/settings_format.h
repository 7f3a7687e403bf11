// The text of the settings store: groups by application and section, each key
// and value on one line.
//
//   [APPLICATION/SECTION]
//   KEY=VALUE
//
// Names and values are UTF-8. A backslash starts an escape: "\\" for a
// backslash, "\n", "\r" and "\t" for line feed, carriage return and tab, and
// "\xHH" for any other control character, for a blank at the start or end of a
// name or value, and, in names, for "=", "/", "[", "]", ";" and "#". So every
// line stays one line and every name splits where it should. Blank lines and
// lines starting with ";" or "#" are comments; blanks around names and values
// that are not escaped are ignored, so a file edited by hand still reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velsys {

struct Setting {
  std::string application;
  std::string section;
  std::string key;
  std::string value;
};

// The store's settings in file order. Names match without regard to the case
// of ASCII letters and keep the case they were first written with.
class SettingsDocument {
 public:
  static SettingsDocument Parse(std::string_view text);
  std::string Serialize() const;

  std::optional<std::string> Get(std::string_view application, std::string_view section, std::string_view key) const;
  void Set(std::string_view application, std::string_view section, std::string_view key, std::string_view value);
  // Removes the key, and its group when nothing is left in it; whether it was there.
  bool Remove(std::string_view application, std::string_view section, std::string_view key);
  std::vector<Setting> All() const;

 private:
  struct Group {
    std::string application;
    std::string section;
    std::vector<std::pair<std::string, std::string>> entries;
  };

  Group* FindGroup(std::string_view application, std::string_view section);
  const Group* FindGroup(std::string_view application, std::string_view section) const;

  std::vector<Group> groups_;
};

std::string EscapeSettingName(std::string_view name);
std::string EscapeSettingValue(std::string_view value);
std::string UnescapeSetting(std::string_view text);

}  // namespace velsys
