#include "platform/bridge/server/output/dump.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/bridge/contract/key_stream.h"
#include "platform/bridge/contract/record_format.h"
#include "platform/sys/codepage.h"
#include "platform/sys/env.h"
#include "platform/sys/runtime_error.h"

namespace halyard {
namespace {

// Reads a record file by its layout for printing, with the run-time error
// numbers an export reports for the same damage.
class RecordScanner {
 public:
  static constexpr int kEnd = contract::kNoFurtherRecord;

  RecordScanner(std::unique_ptr<velsys::ReadableFile> file, const velsys::CodePage& page)
      : file_(std::move(file)), page_(page), buffer_(kBufferSize, '\0') {}

  // 0 with the next record's text in UTF-8; kEnd after the last record (or
  // at a length of 0 that ends the file); else the error number of the
  // damage. A record the file cuts short comes back as far as it goes.
  int Next(std::string& text) {
    text.clear();
    if (error_ && begin_ == end_) return ErrorNumber();
    unsigned char prefix[contract::kRecordLengthBytes];
    const std::size_t prefix_bytes = Take(reinterpret_cast<char*>(prefix), sizeof prefix);
    if (prefix_bytes < sizeof prefix) {
      if (error_) return ErrorNumber();
      if (prefix_bytes > 0) truncated_ = true;
      return kEnd;
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < sizeof prefix; ++i) bits |= static_cast<std::uint32_t>(prefix[i]) << (8 * i);
    const auto length = static_cast<std::int32_t>(bits);
    if (length < 0) return velsys::kErrInvalidProcedureCall;
    if (length == 0) {
      // Anything after a length of 0 cannot be told from damage.
      char next;
      if (Take(&next, 1) == 1) return velsys::kErrBadRecordLength;
      return error_ ? ErrorNumber() : kEnd;
    }
    // Grown as the file delivers, so that no length asks for more memory
    // than the file holds.
    const auto wanted = static_cast<std::size_t>(length);
    while (ansi_.size() < wanted) {
      const std::size_t had = ansi_.size();
      const std::size_t step = std::min(wanted - had, std::max(kGrowStep, had));
      ansi_.resize(had + step);
      const std::size_t got = Take(ansi_.data() + had, step);
      ansi_.resize(had + got);
      if (got < step) break;
    }
    if (ansi_.size() < wanted) {
      if (error_) return ErrorNumber();
      truncated_ = true;
    }
    if (contract::AnyHighBit(contract::ApplyKeyStream(ansi_.data(), ansi_.data(), ansi_.size(), 0))) {
      page_.AppendUtf8(ansi_, text);
    } else {
      text.swap(ansi_);
    }
    ansi_.clear();
    return 0;
  }

  // The end of the file cut a record or its length short.
  bool truncated() const { return truncated_; }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr std::size_t kGrowStep = 1024 * 1024;

  int ErrorNumber() const { return velsys::RuntimeErrorFromSystemError(error_); }

  // Up to size bytes; fewer at the end of the file or on a failed read.
  std::size_t Take(char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      if (begin_ == end_) {
        if (error_) break;
        const velsys::ReadResult result = file_->Read(buffer_.data(), buffer_.size());
        error_ = result.error;
        begin_ = 0;
        end_ = result.bytes;
        if (end_ == 0) break;
      }
      const std::size_t step = std::min(size - got, end_ - begin_);
      std::copy_n(buffer_.data() + begin_, step, out + got);
      begin_ += step;
      got += step;
    }
    return got;
  }

  std::unique_ptr<velsys::ReadableFile> file_;
  const velsys::CodePage& page_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string ansi_;
  std::error_code error_;
  bool truncated_ = false;
};

}  // namespace

int DumpRecordFile(const std::string& path, std::ostream& out, std::ostream& err) {
  velsys::Env& env = velsys::Env::Default();
  std::error_code opened;
  auto file = env.OpenForReading(path, opened);
  if (!file) {
    err << "halyard: cannot read " << path << " (run-time error " << velsys::RuntimeErrorFromSystemError(opened)
        << ")\n";
    return 4;
  }
  RecordScanner records(std::move(file), env.AnsiCodePage());
  // Streamed record by record: a large file never sits in memory whole.
  out << "[";
  std::string text;
  bool first = true;
  int code = 0;
  while ((code = records.Next(text)) == 0) {
    nlohmann::json fields = nlohmann::json::array();
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find(contract::kFieldSeparator, start);
      fields.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    out << (first ? "\n  " : ",\n  ") << fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    first = false;
  }
  out << (first ? "]\n" : "\n]\n");
  if (code != RecordScanner::kEnd) {
    err << "halyard: " << path << " is damaged (run-time error " << code << ")\n";
    return 4;
  }
  if (records.truncated()) {
    err << "halyard: " << path << " ends in the middle of a record\n";
    return 4;
  }
  return 0;
}

}  // namespace halyard
