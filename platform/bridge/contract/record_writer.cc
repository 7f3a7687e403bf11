/*
 * Turns UTF-8 text into length-prefixed, scrambled records and appends them to a file. WriteFields
 * joins its fields into one buffer and hands it to WriteRecord, which builds the whole record in
 * another; both are members, so later records can reuse their capacity. A failed append is kept,
 * and later records return it untried, while a refused text leaves the writer usable.
 */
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

}  // namespace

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
  // Four bytes are held for the length, which is known only once the text is in the code page and
  // may differ from the UTF-8 size.
  record_.assign(kRecordLengthBytes, '\0');
  page_.AppendAnsi(text, record_);
  const std::size_t length = record_.size() - kRecordLengthBytes;
  if (length == 0) return std::make_error_code(std::errc::invalid_argument);
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::make_error_code(std::errc::value_too_large);
  }
  // Low byte first: a length of 300 (0x12C) is stored as 2C 01 00 00.
  for (std::size_t i = 0; i < kRecordLengthBytes; ++i) record_[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  char* const text_bytes = record_.data() + kRecordLengthBytes;
  // Scrambled in place; the length before it stays plain.
  ApplyKeyStream(text_bytes, text_bytes, length, 0);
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
