// The per-user registration store: a tree of keys, each with named string
// values ("" is the key's default value), kept in one file. Readers take a
// snapshot; writers change it under an exclusive lock and replace the file
// atomically, so concurrent registrations lose nothing and nobody reads half a
// file. The file and its lock are private to the user (mode 0600).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace velcom {

struct CaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};

using RegistryValues = std::map<std::string, std::string, CaseInsensitiveLess>;
// Key paths use "\" between levels: "CLSID\{...}\InprocServer32".
using RegistryTree = std::map<std::string, RegistryValues, CaseInsensitiveLess>;

class Registry {
 public:
  // $VELCOM_REGISTRY, else $XDG_DATA_HOME/velcom/registry, else
  // ~/.local/share/velcom/registry.
  static std::filesystem::path Location();

  // The current contents; an absent file is an empty tree.
  static HRESULT Read(RegistryTree* tree);
  // Reads, applies `change` and writes back, all under the store's lock.
  static HRESULT Update(const std::function<void(RegistryTree&)>& change);

  // One value of a key, from a fresh read.
  static std::optional<std::string> Value(std::string_view key, std::string_view name = "");
};

// Removes `key` and every key below it.
void DeleteKeyTree(RegistryTree& tree, std::string_view key);

}  // namespace velcom
