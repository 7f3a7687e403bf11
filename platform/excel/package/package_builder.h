// Writes a zip package into memory from named parts: how a new workbook
// starts, and how tests make packages of their own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velexcel {

using PackagePart = std::pair<std::string, std::string>;  // name, bytes

// How the parts are held: deflated, as a workbook's are, or stored as they
// are, which is faster to make (the fuzz target packs parts for every input).
enum class PartCompression { kDeflate, kStore };

std::string BuildPackage(const std::vector<PackagePart>& parts,
                         PartCompression compression = PartCompression::kDeflate);

}  // namespace velexcel
