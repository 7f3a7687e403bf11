// The record file as a delimited text file: the delimiter rule, the lines of
// a list query and of the company query, and the record files that cannot be
// read.
#include "product/textexport/text_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/bridge/contract/record_format.h"
#include "platform/bridge/contract/record_writer.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/test_env.h"
#include "tests/textexport/memory_output.h"

namespace velmora::textexport {
namespace {

using velmora_test::ScopedEnvVar;
using velmora_test::WriteFile;
using Fields = std::vector<std::string>;

TEST(TextDelimiter, TrimsAndReplacesUnusableDelimiters) {
  const std::pair<std::string, std::string> cases[] = {
      {",", ","},
      {";", ";"},
      {"\t", "\t"},  // only spaces are trimmed
      {" , ", ","},
      {"  ;", ";"},
      {"||", "||"},
      {"\"", ","},  // a quotation mark would break the quoting
      {" \" ", ","},
      {"\r", ","},  // a line end would split records where fields meet
      {"\n", ","},
      {"\r\n", ","},
      {" ;\n", ","},
      {"0123456789", "0123456789"},  // ten characters
      {"01234567890", ","},          // eleven
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},  // ten, in 20 bytes
      {"", ","},  // fields would run together
      {"   ", ","},
  };
  for (const auto& [given, used] : cases) EXPECT_EQ(TextDelimiter(given), used) << "[" << given << "]";
}

class TextFileWriter : public testing::Test {
 protected:
  void WriteRecords(const std::vector<Fields>& records) {
    std::error_code error;
    auto writer = halyard::contract::RecordFileWriter::Create(velsys::Env::Default(), path_, error);
    ASSERT_TRUE(writer) << error.message();
    for (const Fields& fields : records) ASSERT_FALSE(writer->WriteFields(std::span<const std::string>(fields)));
    ASSERT_FALSE(writer->Close());
  }

  // The text the export writes, or the run-time error number it fails with.
  std::string Export(std::string& delimiter, const std::string& query_type = "kvPayrollItems",
                     std::optional<int>* failure = nullptr, velsys::Env& env = velsys::Env::Default()) {
    std::string bytes;
    auto output = textexport_test::MemoryOutput(bytes);
    try {
      WriteTextFile(env, *output, path_, delimiter, query_type);
    } catch (const velsys::RuntimeError& e) {
      if (failure == nullptr)
        ADD_FAILURE() << e.what();
      else
        *failure = e.number();
    }
    return bytes;
  }

  testing_support::TempDir dir_;
  std::string path_ = dir_ / "KXL1.tmp";
  ScopedEnvVar code_page_{"VELMORA_CODEPAGE", "1252"};
};

const Fields kCompany = {"2", "Riverbend", "1200 Main St"};

TEST_F(TextFileWriter, WritesTheHeaderThenEachRecordAsALine) {
  WriteRecords({kCompany, {"NAME", "CITY", "ZIP"}, {"Smith, Anna", "Caf\xC3\xA9 Town", "=\"02110\""}, {"Lee", "", ""}});
  std::string delimiter = " , ";
  EXPECT_EQ(Export(delimiter),
            "NAME,CITY,ZIP\r\n"
            "\"Smith, Anna\",Caf\xE9 Town,02110\r\n"  // in the code page
            "Lee,,\r\n");                             // empty last fields end the line with delimiters
  EXPECT_EQ(delimiter, ",");                          // the caller sees the delimiter the lines use
}

TEST_F(TextFileWriter, TheCompanyQueryWritesTheCompanyLinesOnly) {
  WriteRecords({kCompany, {"TRANS_ID"}, {"7"}});
  std::string delimiter = "\t";
  EXPECT_EQ(Export(delimiter, " KVCoInfo"), "KVLegalCompanyName\tRiverbend\r\nKVLegalAddress1\t1200 Main St\r\n");
}

// Record file bytes: each record a little-endian length and the text
// scrambled with the key.
std::string RecordBytes(const std::string& ansi) {
  std::string bytes(4, '\0');
  const auto n = static_cast<std::uint32_t>(ansi.size());
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<char>(n >> (8 * b));
  for (std::size_t i = 1; i <= ansi.size(); ++i)
    bytes.push_back(static_cast<char>(ansi[i - 1] ^ halyard::contract::kRecordKey[i % 6]));
  return bytes;
}

struct EndCase {
  const char* name;
  std::optional<std::string> bytes;  // none: no file at all
  const char* query_type;
  int error;          // 0: the file is fine for this query
  const char* lines;  // what it writes when it is
};

TEST_F(TextFileWriter, AFileWithoutDataWritesNoLinesAndOneThatCannotBeReadFails) {
  using namespace std::string_literals;
  const std::string company = RecordBytes("1\0Riverbend"s);
  const std::string header = RecordBytes("NAME"s);
  const std::string row = RecordBytes("Smith"s);
  const std::string zero = "\0\0\0\0"s;
  constexpr const char* kCompanyLine = "KVLegalCompanyName,Riverbend\r\n";
  const EndCase cases[] = {
      {"no file", std::nullopt, "kvNames", velsys::kErrFileNotFound, ""},
      // No data: nothing to write, and no failure.
      {"empty file", "", "kvNames", 0, ""},
      {"empty file, company query", "", "kvCoInfo", 0, ""},
      {"no header", company, "kvNames", 0, ""},
      {"company record alone, company query", company, "kvCoInfo", 0, kCompanyLine},
      {"no data records", company + header, "kvNames", 0, "NAME\r\n"},
      {"a length of 0 ending the file", company + header + row + zero, "kvNames", 0, "NAME\r\nSmith\r\n"},
      {"a length of 0 alone", zero, "kvNames", 0, ""},
      // Files the bridge did not write whole.
      {"record cut short", company + header + row.substr(0, row.size() - 2), "kvNames", velsys::kErrInputPastEndOfFile,
       ""},
      {"length cut short", company + header + row + "\x05\x00"s, "kvNames", velsys::kErrInputPastEndOfFile, ""},
      {"company record cut short", company.substr(0, 6), "kvCoInfo", velsys::kErrInputPastEndOfFile, ""},
      {"length of the company record cut short", "\x05"s, "kvNames", velsys::kErrInputPastEndOfFile, ""},
      {"negative length", company + header + "\xFF\xFF\xFF\xFF"s, "kvNames", velsys::kErrInvalidProcedureCall, ""},
      {"records after a length of 0", company + header + zero + row, "kvNames", acquire::kBytesAfterZeroLength, ""},
      {"a header after a length of 0", company + zero + header, "kvNames", acquire::kBytesAfterZeroLength, ""},
      // The company query reads past the company record all the same.
      {"company query, a later record cut short", company + header + row.substr(0, 6), "kvCoInfo",
       velsys::kErrInputPastEndOfFile, ""},
      {"company query, records after a length of 0", company + zero + header, "kvCoInfo",
       acquire::kBytesAfterZeroLength, ""},
  };
  for (const EndCase& c : cases) {
    std::filesystem::remove(path_);
    if (c.bytes) WriteFile(path_, *c.bytes);
    std::optional<int> failure;
    std::string delimiter = ",";
    const std::string lines = Export(delimiter, c.query_type, &failure);
    EXPECT_EQ(failure.value_or(0), c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(lines, c.lines) << c.name;
    }
  }
}

// Counts the host's pumps; interrupts at the given one.
class PumpingEnv final : public velsys::EnvWrapper {
 public:
  explicit PumpingEnv(int interrupt_at) : EnvWrapper(velsys::Env::Default()), interrupt_at_(interrupt_at) {}
  void PumpMessages() override {
    if (++pumps == interrupt_at_) throw velsys::RuntimeError(velsys::kErrUserInterrupt);
  }
  int pumps = 0;

 private:
  int interrupt_at_;
};

TEST_F(TextFileWriter, LetsTheHostPumpAfterEachRecordAndStopsWhenInterrupted) {
  WriteRecords({kCompany, {"N"}, {"1"}, {"2"}, {"3"}});
  PumpingEnv counting(0);
  std::string delimiter = ",";
  EXPECT_EQ(Export(delimiter, "kvNames", nullptr, counting), "N\r\n1\r\n2\r\n3\r\n");
  EXPECT_EQ(counting.pumps, 3);

  PumpingEnv interrupting(2);
  std::optional<int> failure;
  Export(delimiter, "kvNames", &failure, interrupting);
  EXPECT_EQ(failure, velsys::kErrUserInterrupt);
}

TEST_F(TextFileWriter, AnOutputThatCannotBeWrittenCompletelyFails) {
  std::vector<Fields> records = {kCompany, {"N"}};
  for (int i = 0; i < 100000; ++i) records.push_back({std::to_string(i)});
  WriteRecords(records);
  for (const std::size_t room : {std::size_t{0}, std::size_t{300000}}) {
    std::string written;
    util::TextOutputFile output(std::make_unique<testing_support::MemoryWritableFile>(written, room),
                                velsys::CodePage::Default());
    std::string delimiter = ",";
    try {
      WriteTextFile(velsys::Env::Default(), output, path_, delimiter, "kvNames");
      ADD_FAILURE() << "a full disk went unnoticed with room for " << room;
    } catch (const velsys::RuntimeError& e) {
      EXPECT_EQ(e.number(), velsys::kErrDiskFull);
      EXPECT_NE(e.description().find("Disk full"), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace velmora::textexport
