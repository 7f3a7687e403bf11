// Records as lines: the line is the record's fields, each quoted on its own,
// joined by the delimiter, whatever mix of fields a record holds and wherever
// they fall against the scanner's chunks of bytes.
#include "product/textexport/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/textexport/memory_output.h"
#include "tests/textexport/quoting_cases.h"

namespace velmora::textexport {
namespace {

// Fields of every kind: the quoting cases and plain fields of many lengths,
// some with blanks inside, at an edge or both.
std::vector<std::string> FieldPool() {
  std::vector<std::string> pool;
  for (const auto& c : textexport_test::kQuotingCases) pool.push_back(c.field);
  for (const char* extra : {"a;b", "a\tb", "a|b", "a||b", "x\xC2\xA7y", "\xC3\xA9t\xC3\xA9", "=\"1\""})
    pool.push_back(extra);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t length = 1; length <= 40; ++length) {
    const std::string plain =
        letters.substr(0, std::min(length, letters.size())) + std::string(length > 36 ? length - 36 : 0, 'z');
    pool.push_back(plain);
    if (length > 2) pool.push_back(plain.substr(0, length / 2) + " " + plain.substr(length / 2 + 1));
    pool.push_back(" " + plain);
    pool.push_back(plain + " ");
  }
  return pool;
}

std::string JoinedRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record.push_back('\0');
    record.append(fields[i]);
  }
  return record;
}

TEST(TextLines, ALineIsTheQuotedFieldsJoinedByTheDelimiter) {
  const std::vector<std::string> pool = FieldPool();
  std::mt19937 random(20250101);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1), count(1, 30);
  for (const std::string delimiter : {",", ";", "\t", "|", "||", "\xC2\xA7"}) {
    std::string written, expected;
    auto output = textexport_test::MemoryOutput(written);
    TextLineWriter lines(*output, delimiter);
    TextFieldQuoter quoter(delimiter);
    for (int r = 0; r < 3000; ++r) {
      std::vector<std::string> fields(count(random));
      for (std::string& field : fields) field = pool[pick(random)];
      // Records come in the code page, as the record file holds them.
      lines.WriteTextLine(velsys::Utf8ToAnsi(JoinedRecord(fields), velsys::CodePage::Default()));
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) expected += delimiter;
        expected += quoter.Quote(fields[i]);
      }
      expected += "\r\n";
    }
    lines.Finish();
    // Compared in the code page the file is written in, from the first line that differs.
    const std::string ansi = velsys::Utf8ToAnsi(expected, velsys::CodePage::Default());
    const auto [at, _] = std::mismatch(written.begin(), written.end(), ansi.begin(), ansi.end());
    const std::size_t line = written.rfind('\n', at - written.begin()) + 1;  // npos + 1 is the start
    EXPECT_EQ(written.substr(line, 200), ansi.substr(line, 200)) << "[" << delimiter << "]";
  }
}

}  // namespace
}  // namespace velmora::textexport
