// A module's version resource: a section of the shared object holding
// NUL-separated name and value pairs ("FileVersion", "1.00.0001", ...). It is
// read from the file without loading it, so a tool can check that a library
// declares itself self-registering ("OLESelfRegister") before running any of
// its code.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace velcom {

inline constexpr const char kVersionSection[] = ".velcom_version";
inline constexpr const char kSelfRegisterMarker[] = "OLESelfRegister";

struct VersionResource {
  std::map<std::string, std::string> values;
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Get(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? "" : it->second;
  }
};

// Empty when the file is not a 64-bit ELF object or has no version section.
std::optional<VersionResource> ReadVersionResource(const std::string& path);

}  // namespace velcom
