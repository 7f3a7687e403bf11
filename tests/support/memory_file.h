// Files in memory, for the tests and fuzz targets of the writers and readers:
// a writable file that collects its bytes and can fail once it is full, as a
// full disk does; a readable file over bytes that can fail at a chosen offset
// or hide its size, as a pipe does.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/sys/file.h"

namespace testing_support {

class MemoryWritableFile final : public velsys::WritableFile {
 public:
  // Takes `capacity` bytes, then fails with ENOSPC (and keeps failing).
  explicit MemoryWritableFile(std::string& bytes, std::size_t capacity = std::string::npos)
      : bytes_(bytes), capacity_(capacity) {}
  std::error_code Append(std::string_view data) override {
    if (error_) return error_;
    if (data.size() > capacity_ - std::min(capacity_, bytes_.size()))
      return error_ = std::make_error_code(std::errc::no_space_on_device);
    bytes_.append(data);
    return {};
  }
  std::error_code Close() override { return error_; }

 private:
  std::string& bytes_;
  std::size_t capacity_;
  std::error_code error_;
};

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

}  // namespace testing_support
