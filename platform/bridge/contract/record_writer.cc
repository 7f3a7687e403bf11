#include "platform/bridge/contract/record_writer.h"

#include <cstdint>
#include <limits>

#include "platform/bridge/contract/key_stream.h"
#include "platform/bridge/contract/record_format.h"

namespace halyard::contract {
namespace {

template <typename Text>
void JoinFields(std::span<const Text> fields, std::string& joined) {
  joined.clear();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) joined.push_back(kFieldSeparator);
    joined.append(fields[i]);
  }
}

// Writes the length of the text converted into the code page at `start` of
// `record` before it and scrambles the text.
std::error_code LengthAndScramble(std::string& record, std::size_t start) {
  const std::size_t length = record.size() - start - kRecordLengthBytes;
  if (length == 0) return std::make_error_code(std::errc::invalid_argument);
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::make_error_code(std::errc::value_too_large);
  }
  char* const at = record.data() + start;
  for (std::size_t i = 0; i < kRecordLengthBytes; ++i) at[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  ApplyKeyStream(at + kRecordLengthBytes, at + kRecordLengthBytes, length, 0);
  return {};
}

}  // namespace

std::error_code SealRecord(std::string& buffer, std::size_t start, const velsys::CodePage& page) {
  const std::string_view text = std::string_view(buffer).substr(start + kRecordLengthBytes);
  // ASCII is the same in every code page; only other texts are converted.
  if (velsys::AsciiPrefixLength(text) != text.size()) {
    const std::string utf8(text);
    buffer.resize(start + kRecordLengthBytes);
    page.AppendAnsi(utf8, buffer);
    if (auto e = LengthAndScramble(buffer, start)) {
      buffer.resize(start + kRecordLengthBytes);
      buffer += utf8;
      return e;
    }
    return {};
  }
  return LengthAndScramble(buffer, start);
}

RecordFileWriter::RecordFileWriter(std::unique_ptr<velsys::WritableFile> file, const velsys::CodePage& page)
    : file_(std::move(file)), page_(page) {}

std::unique_ptr<RecordFileWriter> RecordFileWriter::Create(velsys::Env& env, std::string_view path,
                                                           std::error_code& error) {
  auto file = env.OpenForWriting(path, error);
  if (!file) return nullptr;
  return std::make_unique<RecordFileWriter>(std::move(file), env.AnsiCodePage());
}

std::error_code RecordFileWriter::WriteRecord(std::string_view text) {
  if (error_) return error_;
  record_.assign(kRecordLengthBytes, '\0');
  page_.AppendAnsi(text, record_);
  if (auto e = LengthAndScramble(record_, 0)) return e;
  error_ = file_->Append(record_);
  return error_;
}

std::error_code RecordFileWriter::WriteFields(std::span<const std::string> fields) {
  JoinFields(fields, joined_);
  return WriteRecord(joined_);
}

std::error_code RecordFileWriter::WriteFields(std::span<const std::string_view> fields) {
  JoinFields(fields, joined_);
  return WriteRecord(joined_);
}

std::error_code RecordFileWriter::Close() {
  const std::error_code closed = file_->Close();
  // An earlier append error wins over one from closing.
  if (!error_) error_ = closed;
  return error_;
}

}  // namespace halyard::contract
