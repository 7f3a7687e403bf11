// Writes a zip package into memory from named parts: how a new workbook
// starts, and how tests make packages of their own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velexcel {

using PackagePart = std::pair<std::string, std::string>;  // name, bytes

std::string BuildPackage(const std::vector<PackagePart>& parts);

}  // namespace velexcel
