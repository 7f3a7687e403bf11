// Files in memory for the fuzz targets: a readable file over bytes that can
// fail at a chosen offset or hide its size (as a pipe does), and a writable
// file that collects what is written.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/sys/file.h"

namespace velmora_fuzz {

class MemoryReadableFile final : public velsys::ReadableFile {
 public:
  // A read that reaches fail_at gets the bytes before it and EIO.
  MemoryReadableFile(std::string_view bytes, bool size_known, std::size_t fail_at = std::string_view::npos)
      : bytes_(bytes), size_known_(size_known), fail_at_(fail_at) {}

  velsys::ReadResult Read(char* buffer, std::size_t size) override {
    velsys::ReadResult result;
    std::size_t end = std::min(bytes_.size(), position_ + size);
    if (fail_at_ < end) {
      end = std::max(fail_at_, position_);
      result.error = std::make_error_code(std::errc::io_error);
    }
    result.bytes = end - position_;
    if (result.bytes > 0) std::memcpy(buffer, bytes_.data() + position_, result.bytes);
    position_ = end;
    return result;
  }

  std::optional<std::uint64_t> Remaining() const override {
    if (!size_known_) return std::nullopt;
    return bytes_.size() - position_;
  }

 private:
  std::string_view bytes_;
  bool size_known_;
  std::size_t fail_at_;
  std::size_t position_ = 0;
};

class MemoryWritableFile final : public velsys::WritableFile {
 public:
  explicit MemoryWritableFile(std::string& bytes) : bytes_(bytes) {}
  std::error_code Append(std::string_view data) override {
    bytes_.append(data);
    return {};
  }
  std::error_code Close() override { return {}; }

 private:
  std::string& bytes_;
};

}  // namespace velmora_fuzz
