/*
 * Checks the reader, the writer and the field splitter of the scrambled record file, in which a
 * record is a 4-byte little-endian length followed by that many code page bytes XORed with a short
 * repeating key. Scrambled builds those bytes independently of the writer, so what the writer puts
 * on disk and what the reader gives back are both held against the rule itself. The fixture writes
 * or plants a file at one path, and ReadAll then collects codes and texts up to the first non-zero
 * code. The NextField tests work on plain strings or on records read back, and compare two forms
 * of the search through a shared switch.
 */
#include "product/acquire/record_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/bridge/contract/record_writer.h"
#include "platform/sys/posix_file.h"
#include "platform/sys/runtime_error.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace velmora::acquire {
namespace {

using halyard::contract::kRecordKey;
using halyard::contract::RecordFileWriter;
using velmora_test::ReadFile;
using velmora_test::ScopedEnvVar;
using velmora_test::WriteFile;

// The file form of one record, scrambled by the rule itself: byte i (from 1)
// XOR key character (i mod 6) + 1 (from 1).
std::string Scrambled(const std::string& ansi) {
  // The length counts code page bytes, not UTF-8 ones, and is itself left unscrambled. Shifting it
  // out byte by byte gives little-endian order on any host.
  std::string bytes(4, '\0');
  const auto n = static_cast<std::uint32_t>(ansi.size());
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<char>(n >> (8 * b));
  for (std::size_t i = 1; i <= ansi.size(); ++i) {
    // The index comes down to i % 6 with i from 1: the first byte takes index 1, the fifth index
    // 5, the sixth index 0, and the seventh index 1 again.
    bytes.push_back(static_cast<char>(ansi[i - 1] ^ kRecordKey[(i % 6 + 1) - 1]));
  }
  return bytes;
}

// A record's fields as NextField walks them, the empty one after a last NUL
// included.
std::vector<std::string> SplitFields(std::string_view record) {
  std::vector<std::string> fields;
  // Positions count from 1, and 0 is free to mean that no field follows. The test stands at the
  // end of the loop, so an empty record still gives one empty field.
  std::size_t position = 1;
  do {
    const Field field = NextField(record, position);
    fields.emplace_back(field.text);
    position = field.next;
  } while (position != 0);
  return fields;
}

// Takes a signed number and adds no text, so that the tests can plant lengths that Scrambled never
// produces beside its text: negative ones, or ones far beyond the bytes that follow.
std::string LengthOnly(std::int32_t n) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &n, 4);  // little-endian host
  return bytes;
}

// What one ReadRecord left behind. The text is kept for a non-zero code too, since some tests
// check what the reader leaves in it on failure.
struct ReadOutcome {
  int code;
  std::string text;
};

// The outcome that ends the reading is included, so a good file of four records gives five
// outcomes. The limit keeps a reader that never reports an end from looping for ever; a test
// expecting more than ten outcomes must raise it.
std::vector<ReadOutcome> ReadAll(RecordFileReader& reader, int limit = 10) {
  std::vector<ReadOutcome> outcomes;
  std::string text;
  for (int i = 0; i < limit; ++i) {
    const int code = reader.ReadRecord(text);
    outcomes.push_back({code, text});
    if (code != 0) break;
  }
  return outcomes;
}

class AcquireRecordFile : public testing::Test {
 protected:
  // Replaces whatever the test had at path_, so a test that wants the writer's bytes must read
  // them first. The error starts at -1 to show that Open sets it to 0 on success.
  std::unique_ptr<RecordFileReader> OpenBytes(const std::string& bytes) {
    WriteFile(path_, bytes);
    int error = -1;
    auto reader = RecordFileReader::Open(velsys::Env::Default(), path_, error);
    EXPECT_EQ(error, 0);
    return reader;
  }

  // A default error_code converts to false, so ASSERT_FALSE means success here. A failed ASSERT
  // leaves this helper but not the test that called it. Close is checked as well, because a write
  // error may come out only there.
  void WriteRecords(const std::vector<std::string>& records) {
    std::error_code error;
    auto writer = RecordFileWriter::Create(velsys::Env::Default(), path_, error);
    ASSERT_TRUE(writer) << error.message();
    for (const auto& record : records) ASSERT_FALSE(writer->WriteRecord(record));
    ASSERT_FALSE(writer->Close());
  }

  // Declared ahead of path_, which is built from it: members are initialised in the order of their
  // declaration.
  testing_support::TempDir scratch_;
  std::string path_ = scratch_ / "KXL1.tmp";
  // Fixes the code page for the tests of this fixture, whose expected bytes would otherwise depend
  // on the machine's settings.
  ScopedEnvVar code_page_{"VELMORA_CODEPAGE", "1252"};
};

// A one-byte record comes first and a seven-byte one third, so a key position carried over from
// one record to the next would garble the record after it.
TEST_F(AcquireRecordFile, KeyPositionsFollowTheRecordAndRestartWithIt) {
  // Length 1 uses key character 2; length 6 uses 2, 3, 4, 5, 6, 1; the 7th byte 2 again.
  EXPECT_EQ(Scrambled("A"), std::string("\x01\0\0\0", 4) + static_cast<char>('A' ^ kRecordKey[1]));
  const std::vector<std::string> records = {"A", "abcdef", "abcdefg", "abcdef"};
  WriteRecords(records);
  std::string expected;
  for (const auto& record : records) expected += Scrambled(record);
  EXPECT_EQ(ReadFile(path_), expected);

  auto reader = OpenBytes(expected);
  const auto outcomes = ReadAll(*reader);
  ASSERT_EQ(outcomes.size(), 5u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(outcomes[i].code, 0);
    EXPECT_EQ(outcomes[i].text, records[i]);
  }
  EXPECT_EQ(outcomes[4].code, kNoFurtherRecord);
  EXPECT_FALSE(reader->truncated());
}

TEST_F(AcquireRecordFile, RecordsRoundTripInTheCodePage) {
  const struct {
    const char* code_page;
    std::vector<std::string> records;
    // The expected bytes in the code page, not in UTF-8. Some literals are split because a hex
    // escape takes in all hex digits that follow: "\xB3" directly before "ad" would be read as one
    // longer escape.
    std::string ansi_of_last;
  } cases[] = {
      {"1252",
       {std::string("2\0Caf\u00E9 Ltd\0\0Paris", 17), "NAME\0AMOUNT", std::string("a\0", 2),
        "\u20AC 5 \u201Cquoted\u201D"},
       "\x80 5 \x93quoted\x94"},
      {"1250",
       {"Zak\u0142ad \u0141\u00F3d\u017A"},
       "Zak\xB3"
       "ad \xA3\xF3"
       "d\x9F"},
      {"1251", {"\u0416\u0438\u0432"}, "\xC6\xE8\xE2"},
  };
  for (const auto& c : cases) {
    // Set before the file is written and kept until it has been read, since neither Create nor
    // Open is handed a code page here.
    ScopedEnvVar page("VELMORA_CODEPAGE", c.code_page);
    WriteRecords(c.records);
    const std::string bytes = ReadFile(path_);
    // Reading back alone would not notice a file written in UTF-8. The last text of the first case
    // is 18 bytes in UTF-8 but 12 in code page 1252, where the euro sign and the curly quotes take
    // one byte apiece.
    EXPECT_TRUE(bytes.ends_with(Scrambled(c.ansi_of_last))) << c.code_page;
    auto reader = OpenBytes(bytes);
    const auto outcomes = ReadAll(*reader);
    ASSERT_EQ(outcomes.size(), c.records.size() + 1) << c.code_page;
    for (std::size_t i = 0; i < c.records.size(); ++i) EXPECT_EQ(outcomes[i].text, c.records[i]);
    EXPECT_EQ(outcomes.back().code, kNoFurtherRecord);
  }
}

TEST_F(AcquireRecordFile, EveryLengthUnscramblesInEitherForm) {
  // Lengths past several key periods and vector widths, bytes of both halves
  // of the code page, and enough records that some straddle the read buffer.
  std::vector<std::string> records;
  std::string file;
  for (int round = 0; round < 40; ++round) {
    for (std::size_t length = 1; length <= 130; ++length) {
      std::string ansi(length, '\0');
      // The remainder is 0 to 254, so the bytes run from 1 to 255 and are never NUL. In round 0
      // they go 1, 8, 15 and so on up to 253, then wrap to 5; the round shifts the starting value.
      for (std::size_t i = 0; i < length; ++i) ansi[i] = static_cast<char>(1 + (round * 131 + i * 7) % 255);
      records.push_back(ansi);
      file += Scrambled(ansi);
    }
  }
  // The code page form must give back the bytes as they were before scrambling, the UTF-8 form the
  // same bytes converted. A fresh reader is opened for each form, as the first has been read to
  // its end.
  for (const RecordText form : {RecordText::kCodePage, RecordText::kUtf8}) {
    auto reader = OpenBytes(file);
    std::string text;
    for (std::size_t r = 0; r < records.size(); ++r) {
      ASSERT_EQ(reader->ReadRecord(text, form), 0) << r;
      const std::string expected =
          form == RecordText::kCodePage ? records[r] : velsys::AnsiToUtf8(records[r], velsys::CodePage::Default());
      ASSERT_EQ(text, expected) << "record " << r << " of length " << records[r].size();
    }
    EXPECT_EQ(reader->ReadRecord(text, form), kNoFurtherRecord);
  }
}

TEST_F(AcquireRecordFile, BadFilesNeverOverreachTheFile) {
  const struct {
    const char* what;
    std::string bytes;
    // A record cut short still comes with code 0 and the bytes there are: "truncated" keeps 4
    // length bytes and 4 of text, giving "trun", and the cut shows only in truncated(). A zero
    // length is a clean end if nothing follows it, and an error if even one byte does. A negative
    // length fails at once with an empty text.
    std::vector<ReadOutcome> outcomes;
    bool truncated;
  } cases[] = {
      {"empty file", "", {{kNoFurtherRecord, ""}}, false},
      {"zero length ending the file", Scrambled("ok") + LengthOnly(0), {{0, "ok"}, {kNoFurtherRecord, ""}}, false},
      {"zero length, then a record",
       Scrambled("ok") + LengthOnly(0) + Scrambled("lost"),
       {{0, "ok"}, {kBytesAfterZeroLength, ""}},
       false},
      {"zero length, then one byte", LengthOnly(0) + "\x01", {{kBytesAfterZeroLength, ""}}, false},
      {"zero length, then another", LengthOnly(0) + LengthOnly(0), {{kBytesAfterZeroLength, ""}}, false},
      {"cut inside the length", Scrambled("ok") + "\x05\x00", {{0, "ok"}, {kNoFurtherRecord, ""}}, true},
      {"cut inside the text",
       Scrambled("whole") + Scrambled("truncated").substr(0, 8),
       {{0, "whole"}, {0, "trun"}, {kNoFurtherRecord, ""}},
       true},
      {"negative length", LengthOnly(-1) + "abc", {{5, ""}}, false},
      {"most negative length", LengthOnly(INT32_MIN), {{5, ""}}, false},
      {"huge length", LengthOnly(INT32_MAX) + Scrambled("xyz").substr(4), {{0, "xyz"}, {kNoFurtherRecord, ""}}, true},
  };
  for (const auto& c : cases) {
    auto reader = OpenBytes(c.bytes);
    const auto outcomes = ReadAll(*reader);
    ASSERT_EQ(outcomes.size(), c.outcomes.size()) << c.what;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_EQ(outcomes[i].code, c.outcomes[i].code) << c.what << " #" << i;
      EXPECT_EQ(outcomes[i].text, c.outcomes[i].text) << c.what << " #" << i;
    }
    EXPECT_EQ(reader->truncated(), c.truncated) << c.what;
  }
}

TEST_F(AcquireRecordFile, BytesAfterAZeroLengthStayUnreadable) {
  // Also where the zero length ends the read buffer, and from a file that
  // does not know its size.
  const std::string filler(256 * 1024 - 8, 'f');
  const std::string bytes =
      LengthOnly(static_cast<std::int32_t>(filler.size())) + filler + LengthOnly(0) + Scrambled("after");
  for (const auto& [size_known, reading] : {std::pair{true, Reading::kAsItGoes},
                                            {false, Reading::kAsItGoes},
                                            {true, Reading::kAhead},
                                            {false, Reading::kAhead}}) {
    RecordFileReader reader(std::make_unique<testing_support::MemoryReadableFile>(bytes, size_known),
                            velsys::CodePage::Default(), RecordFileReader::kDefaultBufferSize, reading);
    std::string text;
    ASSERT_EQ(reader.ReadRecord(text), 0);
    EXPECT_EQ(text.size(), filler.size());
    EXPECT_EQ(reader.ReadRecord(text), kBytesAfterZeroLength) << size_known;
    // Asked a second time because the answer has to stick: reading on past the zero length would
    // hand out the record "after".
    EXPECT_EQ(reader.ReadRecord(text), kBytesAfterZeroLength) << size_known;
    EXPECT_EQ(text, "");
  }
}

TEST_F(AcquireRecordFile, HugeLengthAllocatesNoMoreThanTheFileHolds) {
  // The q's are not scrambled, as only the size of the text is looked at.
  auto reader = OpenBytes(LengthOnly(INT32_MAX) + std::string(100, 'q'));
  std::string text;
  EXPECT_EQ(reader->ReadRecord(text), 0);
  EXPECT_EQ(text.size(), 100u);
  // The capacity shows that memory was not reserved on the word of the length field, which claims
  // nearly 2 GiB.
  EXPECT_LT(text.capacity(), 4096u);
}

// A source that does not know its size and may fail after some bytes.
class StreamingFile : public velsys::ReadableFile {
 public:
  StreamingFile(std::string bytes, bool fail_at_end) : bytes_(std::move(bytes)), fail_(fail_at_end) {}
  velsys::ReadResult Read(char* buffer, std::size_t size) override {
    // At the end of the bytes n is 0, which tells the caller that nothing is left. The subtraction
    // cannot wrap, because position_ never passes the size.
    const std::size_t n = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    velsys::ReadResult result{n, {}};
    // The error comes together with the last bytes when the request is larger than what is left.
    // If a request ends exactly at the last byte, the next one reports it, with no bytes.
    if (n < size && fail_) result.error = std::make_error_code(std::errc::io_error);
    return result;
  }
  std::optional<std::uint64_t> Remaining() const override { return std::nullopt; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  bool fail_;
};

TEST_F(AcquireRecordFile, StreamOfUnknownSizeGrowsOnlyAsFarAsItReads) {
  RecordFileReader reader(std::make_unique<StreamingFile>(LengthOnly(INT32_MAX) + std::string(3000, 'q'), false),
                          velsys::CodePage::Default());
  std::string text;
  EXPECT_EQ(reader.ReadRecord(text), 0);
  EXPECT_EQ(text.size(), 3000u);
  // With no file size to hold the length against, some growth ahead of the data is allowed, but
  // far less than the length asks for.
  EXPECT_LE(text.capacity(), 2u * 1024 * 1024);
  EXPECT_TRUE(reader.truncated());
}

TEST_F(AcquireRecordFile, FailedReadGivesItsErrorNumber) {
  // Read as it goes, or ahead in chunks the failure falls in or after.
  const std::string bytes = Scrambled("first") + Scrambled("second record").substr(0, 10);
  for (const auto& [buffer, reading] : {std::pair{RecordFileReader::kDefaultBufferSize, Reading::kAsItGoes},
                                        {RecordFileReader::kDefaultBufferSize, Reading::kAhead},
                                        {std::size_t{3}, Reading::kAhead}}) {
    RecordFileReader reader(std::make_unique<StreamingFile>(bytes, true), velsys::CodePage::Default(), buffer, reading);
    const auto outcomes = ReadAll(reader);
    ASSERT_EQ(outcomes.size(), 2u) << buffer;
    EXPECT_EQ(outcomes[0].text, "first") << buffer;
    EXPECT_EQ(outcomes[1].code, velsys::kErrDeviceIo) << buffer;
    EXPECT_EQ(outcomes[1].text, "second") << buffer;  // what was read before the failure
    std::string text;
    EXPECT_EQ(reader.ReadRecord(text), velsys::kErrDeviceIo) << buffer;  // and it stays failed
  }
}

TEST_F(AcquireRecordFile, ClosedOrMissingFilesFail) {
  // The second record is still unread when the reader is closed, so the error that follows comes
  // from the closing and not from the end of the file.
  auto reader = OpenBytes(Scrambled("a") + Scrambled("b"));
  std::string text;
  EXPECT_EQ(reader->ReadRecord(text), 0);
  reader->Close();
  EXPECT_EQ(reader->ReadRecord(text), velsys::kErrBadFileNameOrNumber);

  int error = 0;
  EXPECT_EQ(RecordFileReader::Open(velsys::Env::Default(), scratch_ / "missing.tmp", error), nullptr);
  EXPECT_EQ(error, velsys::kErrFileNotFound);
}

TEST_F(AcquireRecordFile, RecordsLargerThanTheBufferAndManyRecordsStream) {
  std::string big_ascii(9'000'000, 'x');
  std::string big_mixed;
  // Every seventh piece, from the first on, is an accented letter of two bytes in UTF-8 and one in
  // the code page. The text is therefore 600,000 bytes in memory but 557,142 in the file, and the
  // reader has to grow it while converting.
  for (int i = 0; i < 300'000; ++i) big_mixed += i % 7 ? "ab" : "\u00E9";
  std::vector<std::string> records = {big_ascii, big_mixed};
  for (int i = 0; i < 20'000; ++i) records.push_back("row " + std::to_string(i) + std::string("\0x", 2));
  WriteRecords(records);
  int error = 0;
  auto reader = RecordFileReader::Open(velsys::Env::Default(), path_, error);
  ASSERT_TRUE(reader);
  std::string text;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(reader->ReadRecord(text), 0) << i;
    ASSERT_EQ(text, records[i]) << i;
  }
  EXPECT_EQ(reader->ReadRecord(text), kNoFurtherRecord);

  // A file this large is read ahead on a thread of its own: a reader closed
  // or dropped while that thread waits to read on stops it.
  auto closed = RecordFileReader::Open(velsys::Env::Default(), path_, error);
  ASSERT_EQ(closed->ReadRecord(text), 0);
  closed->Close();
  EXPECT_EQ(closed->ReadRecord(text), velsys::kErrBadFileNameOrNumber);
  auto dropped = RecordFileReader::Open(velsys::Env::Default(), path_, error);
  ASSERT_EQ(dropped->ReadRecord(text), 0);
  // Nothing is left to assert: a reading thread that was not stopped would keep the destructor
  // from returning or outlive its reader.
  dropped.reset();
}

// The buffer only decides how the file is read: whatever its size, whether
// or not the file's size is known, and whether it is read ahead, the records
// come back the same, including those longer than the buffer and those the
// file cuts short.
TEST_F(AcquireRecordFile, EveryBufferSizeReadsTheSameRecords) {
  std::string bytes;
  for (const std::size_t length : {1, 2, 5, 6, 7, 63, 64, 65, 300}) {
    std::string text;
    // High bytes are mixed in at every fifth place, so a conversion split at a buffer's edge has
    // to give the same text as one done whole.
    for (std::size_t i = 0; i < length; ++i) text.push_back(i % 5 ? static_cast<char>('a' + i % 26) : '\xE9');
    bytes += Scrambled(text);
  }
  bytes += Scrambled(std::string(40, 'z')).substr(0, 30);
  for (const bool size_known : {true, false}) {
    RecordFileReader usual(std::make_unique<testing_support::MemoryReadableFile>(bytes, size_known),
                           velsys::CodePage::Default());
    const auto expected = ReadAll(usual, 20);
    // Nine whole records, the one cut to 30 - 4 = 26 bytes, and the end make eleven, which is why
    // ReadAll gets a limit of 20.
    ASSERT_EQ(expected.size(), 11u);
    EXPECT_EQ(expected[9].text, std::string(26, 'z'));
    for (const Reading reading : {Reading::kAsItGoes, Reading::kAhead}) {
      // Sizes 1 to 3 are smaller than the length field itself, which then has to be put together
      // from several fills.
      for (const std::size_t buffer : {1, 2, 3, 4, 5, 7, 64, 100}) {
        RecordFileReader reader(std::make_unique<testing_support::MemoryReadableFile>(bytes, size_known),
                                velsys::CodePage::Default(), buffer, reading);
        const auto outcomes = ReadAll(reader, 20);
        ASSERT_EQ(outcomes.size(), expected.size()) << buffer;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
          EXPECT_EQ(outcomes[i].code, expected[i].code) << buffer << " " << i;
          EXPECT_EQ(outcomes[i].text, expected[i].text) << buffer << " " << i;
        }
        EXPECT_TRUE(reader.truncated()) << buffer;
      }
    }
  }
}

TEST_F(AcquireRecordFile, WriterRefusesWhatTheFileCannotHold) {
  std::error_code error;
  auto writer = RecordFileWriter::Create(velsys::Env::Default(), path_, error);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->WriteRecord(""), std::errc::invalid_argument);  // would read as the end
  EXPECT_FALSE(writer->WriteRecord("\u0416"));                      // becomes "?"
  const std::vector<std::string> fields = {"a", "", "c"};
  EXPECT_FALSE(writer->WriteFields(fields));
  EXPECT_FALSE(writer->Close());
  // The refused empty record must leave no trace in the file. WriteFields puts a NUL between
  // fields, so the empty middle one shows as two NULs in a row.
  EXPECT_EQ(ReadFile(path_), Scrambled("?") + Scrambled(std::string("a\0\0c", 4)));

  // Linux's /dev/full fails writes for lack of space. The result of WriteRecord is not looked at,
  // because Close must report the error whether or not the write already did.
  auto full = RecordFileWriter(velsys::OpenHostFileForWriting("/dev/full", error), velsys::CodePage::Default());
  full.WriteRecord("lost");
  EXPECT_EQ(full.Close(), std::errc::no_space_on_device);
}

TEST(AcquireNextField, SplitsAtNul) {
  using namespace std::string_literals;
  const struct {
    // Made with the s suffix, which keeps the NULs; a plain literal would end at the first one.
    std::string record;
    std::size_t start;
    std::string field;
    // The place after the NUL, counted from 1, or 0 if no NUL was found. For "a\0" it is 3, one
    // past the end, and asking there gives the empty last field and 0. A start of 0 reads like 1,
    // and one far past the end gives an empty field.
    std::size_t next;
  } cases[] = {
      {"a\0b"s, 1, "a", 3},  {"a\0b"s, 3, "b", 0}, {"a\0"s, 1, "a", 3}, {"a\0"s, 3, "", 0},
      {"", 1, "", 0},        {"\0"s, 1, "", 2},    {"\0"s, 2, "", 0},   {"abc", 2, "bc", 0},
      {"a\0\0b"s, 3, "", 4}, {"abc", 0, "abc", 0}, {"abc", 9, "", 0},
  };
  for (const auto& c : cases) {
    const Field field = NextField(c.record, c.start);
    EXPECT_EQ(field.text, c.field) << c.start;
    EXPECT_EQ(field.next, c.next) << c.start;
  }
}

// Runs NextField in its portable form, or in the processor's where it has
// one, for as long as it lives.
class FieldSearchForm {
 public:
  explicit FieldSearchForm(bool processor_form) : before_(field_search::use_and_not) {
    // Asking for the processor's form cannot switch on what was off before: where the flag was
    // false, both settings run the portable form.
    field_search::use_and_not = processor_form && before_;
  }
  // The flag is shared by all callers of NextField, so objects of this class must end in the
  // reverse order of their making. Copying is ruled out because a copy would put the flag back a
  // second time.
  ~FieldSearchForm() { field_search::use_and_not = before_; }
  FieldSearchForm(const FieldSearchForm&) = delete;
  FieldSearchForm& operator=(const FieldSearchForm&) = delete;

 private:
  const bool before_;
};

TEST(AcquireNextField, FindsTheNextNulFromAnyStartInALongRecord) {
  // Long records are searched in chunks of several sizes, and near their end
  // in the last chunk: every start and every place of up to two NULs must
  // agree with a plain search, in both forms of the search. The bytes around
  // the NULs are of every kind a zero-byte test may take for one: a byte of 1
  // after a NUL, bytes with the high bit set.
  for (const bool processor_form : {false, true}) {
    const FieldSearchForm form(processor_form);
    for (const char filler : {'f', '\x01', '\x80', '\xFF'}) {
      for (std::size_t size : {15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 63u, 64u, 65u, 100u}) {
        for (std::size_t gap : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u}) {
          // A place equal to size leaves the record without a NUL, and a gap of 0 leaves it with
          // one at most.
          for (std::size_t place = 0; place <= size; ++place) {
            std::string record(size, filler);
            if (place < size) record[place] = '\0';
            if (gap != 0 && place + gap < size) record[place + gap] = '\0';
            // The last start is one past the end, where find gives npos and substr, at exactly the
            // size, an empty view.
            for (std::size_t start = 1; start <= size + 1; ++start) {
              const std::size_t nul = record.find('\0', start - 1);
              const std::size_t end = nul == std::string::npos ? size : nul;
              const Field field = NextField(record, start);
              ASSERT_EQ(field.text, std::string_view(record).substr(start - 1, end - (start - 1)))
                  << processor_form << " " << int{filler} << " " << size << " " << gap << " " << place << " " << start;
              // The NUL's index counts from 0 and the next position from 1, hence + 2: in "a\0b"
              // the NUL is at index 1 and the next field starts at 3.
              ASSERT_EQ(field.next, nul == std::string::npos ? 0 : nul + 2)
                  << processor_form << " " << int{filler} << " " << size << " " << gap << " " << place << " " << start;
            }
          }
        }
      }
    }
  }
}

TEST(AcquireNextField, BothFormsSplitAWrittenFileAlike) {
  // Records of fields of every length up to seventy bytes, written to a file
  // and read back: the processor's form gives what the portable one does.
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "fields.dat").string();
  std::vector<std::string> written;
  {
    std::error_code error;
    auto writer = RecordFileWriter::Create(velsys::Env::Default(), path, error);
    ASSERT_TRUE(writer);
    // The writer refuses an empty record, and none arises up to 300. That takes a single field, so
    // n a multiple of 13, of length 0, so n a multiple of 71, which first meet at 923.
    for (std::size_t n = 1; n <= 300; ++n) {
      std::string record;
      for (std::size_t field = 0; field < 1 + n % 13; ++field) {
        if (field != 0) record.push_back('\0');
        // Lengths run from 0 to 70, so empty fields occur among others. The bytes are plain
        // letters, which matters as this test sets no code page.
        record.append((n * 7 + field * 11) % 71, static_cast<char>('A' + (n + field) % 26));
      }
      writer->WriteRecord(record);
      written.push_back(record);
    }
    ASSERT_FALSE(writer->Close());
  }
  // The form is held for the whole reading, and the flag goes back when the lambda returns. A file
  // that does not open gives an empty list, which the size check below catches.
  const auto split = [&](bool processor_form) {
    const FieldSearchForm form(processor_form);
    int error = 0;
    auto reader = RecordFileReader::Open(velsys::Env::Default(), path, error);
    std::vector<std::vector<std::string>> records;
    std::string record;
    while (reader && reader->ReadRecord(record) == 0) {
      records.push_back(SplitFields(record));
    }
    return records;
  };
  const auto portable = split(false);
  ASSERT_EQ(portable.size(), written.size());
  for (std::size_t n = 0; n < written.size(); ++n) {
    std::string joined;
    for (std::size_t field = 0; field < portable[n].size(); ++field) {
      if (field != 0) joined.push_back('\0');
      joined += portable[n][field];
    }
    EXPECT_EQ(joined, written[n]) << n;
  }
  // The portable result has just been proved against what was written, so agreeing with it is
  // enough for the other form.
  EXPECT_EQ(split(true), portable);
}

TEST(AcquireNextField, LoopGivesEveryFieldIncludingTheEmptyLastOne) {
  // The fields start at 1, 3 and 5; the last is one past the four bytes and gives the empty field
  // that ends the loop.
  const std::string record("x\0y\0", 4);
  EXPECT_EQ(SplitFields(record), (std::vector<std::string>{"x", "y", ""}));
}

}  // namespace
}  // namespace velmora::acquire
