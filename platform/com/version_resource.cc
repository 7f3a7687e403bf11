/*
 * Loads a whole file into memory, accepts it only as a 64-bit ELF object, then walks the section
 * headers until one carries the wanted name and splits its bytes into a map. ELF structures are
 * copied out through one bounds-checked reader, so a truncated header table ends in an empty
 * result.
 */
#include "platform/com/version_resource.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace velcom {
namespace {

template <class T>
bool ReadAt(const std::string& file, std::uint64_t offset, T* out) {
  // Subtracting from the file size avoids the overflow that offset + sizeof(T) could have. For a
  // 100-byte file and a 64-byte T, offset 36 passes and 37 fails.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

}  // namespace

std::optional<VersionResource> ReadVersionResource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string file = buffer.str();

  Elf64_Ehdr header;
  if (!ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;
  Elf64_Shdr names;
  if (header.e_shstrndx >= header.e_shnum ||
      !ReadAt(file, header.e_shoff + std::uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), &names))
    return std::nullopt;
  for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!ReadAt(file, header.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr), &section)) return std::nullopt;
    const std::uint64_t name_at = names.sh_offset + section.sh_name;
    if (name_at >= file.size()) continue;
    // The name may run to the end of the file without a NUL, so the scan is limited to the bytes
    // that remain.
    const std::string_view name(file.data() + name_at, ::strnlen(file.data() + name_at, file.size() - name_at));
    if (name != kVersionSection) continue;
    if (section.sh_offset > file.size() || file.size() - section.sh_offset < section.sh_size) return std::nullopt;
    std::string_view data(file.data() + section.sh_offset, section.sh_size);
    VersionResource out;
    // Pairs of NUL-terminated texts; an empty name ends the list.
    while (!data.empty()) {
      const std::size_t a = data.find('\0');
      if (a == std::string_view::npos || a == 0) break;
      const std::string key(data.substr(0, a));
      data.remove_prefix(a + 1);
      const std::size_t b = data.find('\0');
      // With no closing NUL, b is npos and substr takes the rest as the value. A repeated name
      // keeps its last value.
      out.values[key] = std::string(data.substr(0, b));
      if (b == std::string_view::npos) break;
      data.remove_prefix(b + 1);
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace velcom
