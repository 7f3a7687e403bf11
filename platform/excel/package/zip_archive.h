// A package read through libzip: entries by name (case-insensitive, as part
// names are) and their bytes, never more than a caller's cap, so a small
// hostile file cannot make us inflate gigabytes.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velexcel {

class ZipArchive {
 public:
  static std::unique_ptr<ZipArchive> OpenFile(const std::filesystem::path& path);
  // Keeps `bytes` for as long as the archive lives.
  static std::unique_ptr<ZipArchive> OpenBytes(std::string bytes);

  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  std::uint64_t entry_count() const;
  std::string name(std::uint64_t index) const;
  std::optional<std::uint64_t> Locate(std::string_view name) const;

  // The whole entry; throws WorkbookError past `cap` bytes or on a damaged entry.
  std::string Read(std::uint64_t index, std::uint64_t cap) const;
  // The entry in pieces, for parts too large to hold twice; the bytes read.
  std::uint64_t Stream(std::uint64_t index, std::uint64_t cap,
                       const std::function<void(const char* data, std::size_t size)>& sink) const;

  zip_t* get() const { return zip_; }

 private:
  ZipArchive(zip_t* zip, std::string bytes);

  zip_t* zip_;
  std::string bytes_;  // the archive itself when opened from memory
};

}  // namespace velexcel
