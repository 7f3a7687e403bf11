// halyard dump reads record files by the bridge's own reading of the layout;
// the component's reader is the judge: for whole and damaged files alike,
// dump prints the records the component reads and fails where it fails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/bridge/contract/record_writer.h"
#include "platform/sys/env.h"
#include "product/acquire/record_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"

namespace {

using namespace std::string_literals;
using Records = std::vector<std::vector<std::string>>;

// One reading of a file: the records that came before the reader stopped, and how it stopped. Both
// are kept because a damaged file can still give whole records first.
struct Read {
  Records records;
  int end = 0;  // the reader's code after the last record
  bool truncated = false;
};

Read ReadAsTheComponentDoes(const std::string& path) {
  int error = 0;
  auto reader = velmora::acquire::RecordFileReader::Open(velsys::Env::Default(), path, error);
  EXPECT_TRUE(reader) << error;
  Read read;
  std::string text;
  // Any code but 0 ends the loop and stays in end, so the ordinary end and an error leave the same
  // way and the caller tells them apart.
  while ((read.end = reader->ReadRecord(text)) == 0) {
    auto& fields = read.records.emplace_back();
    // Positions count from 1, and a next of 0 marks the last field. The field is stored before
    // that check, so "NAME\0\0BALANCE" gives NAME, an empty text and BALANCE.
    for (std::size_t start = 1;;) {
      const auto f = velmora::acquire::NextField(text, start);
      fields.emplace_back(f.text);
      if (f.next == 0) break;
      start = f.next;
    }
  }
  read.truncated = reader->truncated();
  return read;
}

// The bytes the bridge writes for these records.
std::string Written(const testing_support::TempDir& dir, const std::vector<std::string>& records) {
  std::error_code error;
  auto writer = halyard::contract::RecordFileWriter::Create(velsys::Env::Default(), dir / "written.rec", error);
  for (const auto& record : records) EXPECT_FALSE(writer->WriteRecord(record));
  // Closed before the file is read back, so the bytes returned are those of a finished file.
  EXPECT_FALSE(writer->Close());
  return velmora_test::ReadFile(dir / "written.rec");
}

TEST(HalyardDump, PrintsWhatTheComponentReadsAndFailsWhereItFails) {
  testing_support::TempDir dir;
  // The s suffix keeps the zero bytes that part the fields; a plain literal would end at the first
  // one.
  const std::string two = Written(dir, {"1\0Caf\xC3\xA9 Co"s, "NAME\0\0BALANCE"s, "\0"s});
  const std::string long_record = Written(dir, {std::string(300000, 'x') + "\0\xC3\xBC"s});
  // Only inputs are listed; what to expect comes from the component's reader at run time. The
  // literal before "abc" is split because a hex escape would take in a, b and c as further digits.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"whole, with empty fields and text above ASCII", two},
      {"a record longer than a read", long_record},
      {"a length of 0 at the end", two + std::string(4, '\0')},
      {"bytes after a length of 0", two + std::string(4, '\0') + "\x01\0\0\0x"s},
      {"a length cut short", two + "\x05\0"s},
      {"text cut short", two.substr(0, two.size() - 1)},
      {"a negative length", two + "\xFF\xFF\xFF\xFF" + "abc"},
      {"a length far past the end",
       "\xFF\xFF\xFF\x7F"
       "abc"s},
      {"a long record cut short", long_record.substr(0, 200000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "case.rec";
    velmora_test::WriteFile(path, c.bytes);
    const Read expected = ReadAsTheComponentDoes(path);
    const auto r = testing_support::RunProcess({testing_support::BuildPath("bin/halyard"), "dump", path});
    // Parsing without exceptions turns bad output into a failed comparison instead of ending the
    // test. With no records, dump must still print an empty array.
    EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false), nlohmann::json(expected.records)) << r.out;
    const bool whole = expected.end == velmora::acquire::kNoFurtherRecord && !expected.truncated;
    EXPECT_EQ(r.exit_status, whole ? 0 : 4) << r.err;
    if (expected.end != velmora::acquire::kNoFurtherRecord) {
      // The closing parenthesis keeps a code from matching the start of a longer one, as 6 would
      // in 62.
      EXPECT_NE(r.err.find("run-time error " + std::to_string(expected.end) + ")"), std::string::npos) << r.err;
    } else if (expected.truncated) {
      EXPECT_NE(r.err.find("ends in the middle of a record"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
