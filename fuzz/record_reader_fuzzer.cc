// The record reader against a plain decoder written here: every record in
// both text forms, then its fields through NextField and NextFieldUnwrapped
// against a plain split. Files of known and unknown size, a read that fails
// part way, and a reader buffer of 1 to 256 bytes (or the usual 256 KiB), so
// that records of a few bytes already bypass it or straddle refills.
//
// Input (FuzzedDataProvider): the last byte holds the flags (1 size known,
// 2 records made from the input, 4 a failing read, 8 the usual buffer, the
// high nibble the code page); then the buffer size less one unless 8 is set,
// the failing offset when 4 is set, and the file or its records.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/bridge/contract/record_format.h"
#include "platform/sys/codepage.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "product/xmlexport/xml_text.h"
#include "tests/support/memory_file.h"

namespace {

using halyard::contract::kRecordKey;
using velmora::acquire::kBytesAfterZeroLength;
using velmora::acquire::kNoFurtherRecord;
using velmora::acquire::Reading;
using velmora::acquire::RecordFileReader;
using velmora::acquire::RecordText;

// What one ReadRecord call should give.
struct Expected {
  int code = 0;
  std::string text;  // in the code page
  bool truncated = false;
  std::size_t end = 0;  // file offset after the bytes the call consumes
};

// Not instrumented for coverage: it is the fuzzer's own loop over every byte.
__attribute__((no_sanitize("coverage"))) void Scramble(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] ^= kRecordKey[(i + 1) % kRecordKey.size()];
}

void AppendLength(std::string& file, std::int32_t length) {
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((static_cast<std::uint32_t>(length) >> (8 * i)) & 0xFF));
}

// The calls a reader of the whole file makes, up to the end or the first
// error. A length of 0 ends the file only where the file ends; anything after
// it is an error, and the reader looks one byte ahead to tell.
std::vector<Expected> Decode(std::string_view file) {
  std::vector<Expected> calls;
  std::size_t at = 0;
  for (;;) {
    Expected call;
    if (file.size() - at < 4) {
      call.code = kNoFurtherRecord;
      call.truncated = at < file.size();
      call.end = file.size();
      calls.push_back(call);
      return calls;
    }
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + i])) << (8 * i);
    const auto length = static_cast<std::int32_t>(raw);
    at += 4;
    if (length == 0) {
      const bool more = at < file.size();
      call.code = more ? kBytesAfterZeroLength : kNoFurtherRecord;
      call.end = more ? at + 1 : at;
      calls.push_back(call);
      return calls;
    }
    if (length < 0) {
      call.code = velsys::kErrInvalidProcedureCall;
      call.end = at;
      calls.push_back(call);
      return calls;
    }
    const std::size_t taken = std::min<std::size_t>(static_cast<std::size_t>(length), file.size() - at);
    call.text.assign(file.substr(at, taken));
    Scramble(call.text);
    call.truncated = taken < static_cast<std::size_t>(length);
    at += taken;
    call.end = at;
    calls.push_back(call);
  }
}

// The value of a text mark's literal: its quotation marks taken two by two,
// each pair one mark; a lone one leaves the literal as it is.
std::string LiteralValue(std::string_view literal) {
  std::string value;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '"') {
      if (i + 1 == literal.size() || literal[i + 1] != '"') return std::string(literal);
      ++i;
    }
    value.push_back(literal[i]);
  }
  return value;
}

// The fields of a record split at every NUL, with the positions NextField
// reports after each.
void CheckFields(const std::string& record) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const std::size_t nul = record.find('\0', begin);
    fields.push_back(
        std::string_view(record).substr(begin, nul == std::string::npos ? std::string::npos : nul - begin));
    if (nul == std::string::npos) break;
    begin = nul + 1;
  }
  std::size_t start = 1, index = 0;
  for (;; ++index) {
    FUZZ_CHECK(index < fields.size());
    const velmora::acquire::Field field = velmora::acquire::NextField(record, start);
    std::string scratch;
    const velmora::acquire::Field unwrapped = velmora::xmlexport::NextFieldUnwrapped(record, start, scratch);
    // A record that ends with a NUL has an empty last field NextField never
    // reaches: its start lies past the end.
    if (start > record.size()) {
      FUZZ_CHECK(field.text.empty() && field.next == 0);
      FUZZ_CHECK(fields[index].empty() && index + 1 == fields.size());
      break;
    }
    FUZZ_CHECK(field.text == fields[index]);
    FUZZ_CHECK(field.text.data() == record.data() + start - 1);
    std::string plain(fields[index]);
    if (plain.size() >= 3 && plain.starts_with("=\"") && plain.ends_with('"'))
      plain = LiteralValue(std::string_view(plain).substr(2, plain.size() - 3));
    FUZZ_CHECK(unwrapped.text == plain);
    FUZZ_CHECK(unwrapped.next == field.next);
    if (field.next == 0) {
      FUZZ_CHECK(index + 1 == fields.size());
      break;
    }
    FUZZ_CHECK(field.next == start + field.text.size() + 1);
    start = field.next;
  }
}

void ReadAll(std::string_view file, const std::vector<Expected>& calls, const velsys::CodePage& page, RecordText form,
             bool size_known, std::size_t fail_at, std::size_t buffer_size, Reading reading) {
  RecordFileReader reader(std::make_unique<testing_support::MemoryReadableFile>(file, size_known, fail_at), page,
                          buffer_size, reading);
  std::string text;
  bool truncated = false;  // sticks once a call was cut short
  for (const Expected& call : calls) {
    const int code = reader.ReadRecord(text, form);
    if (call.end > fail_at) {
      // The read fails before the call's bytes are all there: an error,
      // never a record or the end of the file.
      FUZZ_CHECK(code != 0 && code != kNoFurtherRecord);
      return;
    }
    FUZZ_CHECK(code == call.code);
    if (code == 0) {
      FUZZ_CHECK(text == (form == RecordText::kCodePage ? call.text : velsys::AnsiToUtf8(call.text, page)));
      if (form == RecordText::kUtf8) CheckFields(text);
    }
    truncated |= call.truncated;
    FUZZ_CHECK(reader.truncated() == truncated);
  }
  // Past the end the file stays at its end, and one that goes on after a
  // length of 0 stays unreadable; a closed reader fails.
  if (calls.back().code == kNoFurtherRecord && calls.back().end <= fail_at && file.size() <= fail_at) {
    FUZZ_CHECK(reader.ReadRecord(text, form) == kNoFurtherRecord);
  }
  if (calls.back().code == kBytesAfterZeroLength) FUZZ_CHECK(reader.ReadRecord(text, form) == kBytesAfterZeroLength);
  reader.Close();
  FUZZ_CHECK(reader.ReadRecord(text, form) == velsys::kErrBadFileNameOrNumber);
}

const velsys::CodePage& PickPage(std::uint8_t choice) {
  static constexpr int kPages[] = {1252, 874, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258};
  const velsys::CodePage* page = velsys::CodePage::Find(kPages[choice % std::size(kPages)]);
  return page ? *page : velsys::CodePage::Default();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  const bool size_known = flags & 1, structured = flags & 2, failing = flags & 4, usual_buffer = flags & 8;
  const velsys::CodePage& page = PickPage(flags >> 4);
  const std::size_t buffer_size =
      usual_buffer ? RecordFileReader::kDefaultBufferSize : std::size_t{input.ConsumeIntegral<std::uint8_t>()} + 1;
  const std::size_t fail_at = failing ? input.ConsumeIntegralInRange<std::size_t>(0, 1 << 20) : std::string::npos;

  std::string file;
  if (structured) {
    // Records from the input, scrambled here, some with a wrong length.
    while (input.remaining_bytes() > 0) {
      const auto kind = input.ConsumeIntegral<std::uint8_t>();
      std::string text = input.ConsumeRandomLengthString(512);
      std::int32_t length = static_cast<std::int32_t>(text.size());
      if ((kind & 0x38) == 0x38) length += input.ConsumeIntegralInRange<std::int32_t>(-3, 3);
      AppendLength(file, length);
      Scramble(text);
      file += text;
    }
  } else {
    file = input.ConsumeRemainingBytesAsString();
  }

  const std::vector<Expected> calls = Decode(file);
  // The text read as it goes, and the code page's form also read ahead.
  for (const RecordText form : {RecordText::kCodePage, RecordText::kUtf8}) {
    ReadAll(file, calls, page, form, size_known, fail_at, buffer_size, Reading::kAsItGoes);
  }
  ReadAll(file, calls, page, RecordText::kCodePage, size_known, fail_at, buffer_size, Reading::kAhead);
  return 0;
}
