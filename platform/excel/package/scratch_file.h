// An unnamed scratch file, gone when closed: compressed parts wait in one
// until the package is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velexcel {

class ScratchFile {
 public:
  // In `directory` (the save's own, so the space is where the result goes).
  explicit ScratchFile(const std::filesystem::path& directory);
  // In memory, for a save that goes to memory.
  struct InMemory {};
  explicit ScratchFile(InMemory);
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // Appends; throws WorkbookError when the file system refuses.
  void Append(const void* data, std::size_t size);
  // Reads up to `size` bytes at `offset`; the count read, or -1.
  long ReadAt(void* data, std::size_t size, std::uint64_t offset) const;
  std::uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace velexcel
