// velmora text and velmora call as a person runs them, through the runtime
// and the real bridge: files read back by an independent CSV reader, the
// naming and delimiter rules, the messages and the failures that leave no
// file behind.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/com/error_info.h"
#include "platform/sys/convert.h"
#include "platform/sys/env.h"
#include "product/acquire/bridge.h"
#include "product/acquire/record_file.h"
#include "tests/sys/test_env.h"
#include "tests/textexport/quoting_cases.h"
#include "tests/textexport/text_export_environment.h"

namespace textexport_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using velmora_test::ReadFile;
using velmora_test::WriteFile;

// The value a reader must get back for a field the bridge wrote: the field
// without the text mark =" ... " around it, the literal's doubled quotation
// marks read as one.
std::string ValueOf(std::string_view field) {
  // The length test keeps =" out, where one quotation mark would serve as both the opening and the
  // closing one. The shortest marked field is =\"\" without its backslashes, three characters
  // long, and it gives an empty value.
  if (field.size() < 3 || !field.starts_with("=\"") || !field.ends_with('"')) return std::string(field);
  const std::string_view literal = field.substr(2, field.size() - 3);
  std::string value;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    // The increment inside the condition steps onto the second mark of a pair, so a pair adds one
    // mark to the value. The end test comes first and stops a read past the literal. A mark
    // without a partner means the literal was not doubled, as in say "hi", and then it is returned
    // as it stands, dropping what was collected so far.
    if (literal[i] == '"' && (i + 1 == literal.size() || literal[++i] != '"')) return std::string(literal);
    value.push_back(literal[i]);
  }
  return value;
}

// The fixture offers two routes to the same export. BridgeRecords runs the bridge in the test's
// own process to get expected values without the text writer, and Call goes through the general
// call command, which also reports changed by-reference arguments on the error stream.
class TextCommand : public TextExportEnvironment {
 protected:
  // The records the bridge gives for the options the store holds now.
  Rows BridgeRecords(double low, double high) {
    auto file = velsys::Env::Default().MakeTempFileName("KXL");
    EXPECT_TRUE(file);
    velcom::ComPtr<halyard::IHalyardLink> link;
    // The query type and the other options are not passed here, so the run repeats whichever query
    // was stored last. Call this after the command whose output it is compared with.
    const velcom::HRESULT hr = velmora::acquire::RunBridgeExport(link, *file, low, high);
    EXPECT_EQ(hr, velcom::S_OK);
    // Takes the error information off, so that none stays behind for a later call in this process.
    velcom::TakeErrorInfo(hr);
    int error = 0;
    auto reader = velmora::acquire::RecordFileReader::Open(velsys::Env::Default(), *file, error);
    Rows records;
    std::string text;
    // A status other than 0 ends the loop, be it the end of the file or an error. A file that
    // could not be opened gives no records, which callers must check for.
    while (reader && reader->ReadRecord(text) == 0) {
      auto& fields = records.emplace_back();
      // Positions in the record count from 1, and a next position of 0 marks the last field. An
      // empty record therefore still passes through the loop once.
      for (std::size_t start = 1;;) {
        const auto f = velmora::acquire::NextField(text, start);
        fields.push_back(ValueOf(f.text));
        if (f.next == 0) break;
        start = f.next;
      }
    }
    // Tests check afterwards that no temporary files remain, so this one must go too.
    fs::remove(*file);
    return records;
  }

  // velmora call Corvelle.TextFile GetTextFile with every argument.
  ProcessResult Call(const std::string& low, const std::string& high, const std::string& out,
                     const std::string& delimiter, const std::string& query,
                     const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> args = {"call", "Corvelle.TextFile", "GetTextFile", low, high, out, delimiter, query};
    // The member takes 20 arguments: two dates, three strings and 15 options. Resizing fills the
    // missing 15 with empty strings.
    args.resize(args.size() + 15);  // the other query options, empty
    return Velmora(args, env);
  }
};

TEST_F(TextCommand, ExportsTheDemoCompanySoThatAReaderGetsEveryFieldBack) {
  UseDemoCompany();
  // Names and addresses with commas, memos, wrapped numbers, dates and amounts.
  for (const std::string query : {"kvTransactionListGeneral", "kvNames", "kvEmployees", "kvPayrollItems", "kvCOA"}) {
    const std::string out = dir_ / (query + ".csv");
    auto r = Text({"--query", query, "--out", out});
    ASSERT_EQ(r.exit_status, 0) << query << ": " << r.err;
    EXPECT_EQ(r.out, out + "\n");
    const Rows expected =
        BridgeRecords(*velsys::ToAutomationDate({2025, 1, 1}), *velsys::ToAutomationDate({2025, 12, 31}));
    // Requires the company record, a header and at least one data record. This also protects the
    // begin() + 1 below, and keeps two empty results from passing as equal.
    ASSERT_GE(expected.size(), 3u) << query;
    const Rows rows = ReadCsv(out, ",");
    // Every record but the company's, field for field.
    EXPECT_EQ(rows, Rows(expected.begin() + 1, expected.end())) << query;
    // The company record's first field is the number of data records, and the header adds one row.
    EXPECT_EQ(rows.size(), std::stoul(expected[0][0]) + 1) << query;
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(TextCommand, EveryKindOfFieldReadsBackWithEachDelimiter) {
  std::vector<std::string> header, fields, values;
  for (const auto& c : kQuotingCases) {
    // Each case becomes one column, so a single export covers the whole table. The written form is
    // not compared here, because it holds for a comma while this test uses four delimiters; what
    // the reader gets back is the same for each.
    header.push_back("F" + std::to_string(header.size() + 1));
    fields.push_back(c.field);
    values.push_back(c.value);
  }
  // Long fields, scanned in chunks: the byte that needs quoting inside, at
  // either end, or in the last chunk's overlap.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCD";
  for (const std::string special : {",", ";", "\t", "|", "\"", "\n", "\r"}) {
    // With 30 letters, the special byte lands at index 18 of 31, 30 of 31, 0 of 31 and 17 of 18.
    // Keep these lengths when changing the letters, since the positions are the point of the test.
    for (const std::string& field : {letters.substr(0, 18) + special + letters.substr(0, 12), letters + special,
                                     special + letters, letters.substr(0, 17) + special}) {
      header.push_back("F" + std::to_string(header.size() + 1));
      fields.push_back(field);
      // The value equals the field: none of these fields starts with the text mark, and those with
      // a quotation mark have it on one side at most, so nothing is unwrapped.
      values.push_back(field);
    }
  }
  header.push_back("F" + std::to_string(header.size() + 1));
  // A long field whose sole reason for quoting is the blank at its end.
  fields.push_back(letters + " ");
  values.push_back(letters + " ");
  // Each field also at the other end of a line.
  const std::vector<std::string> reversed_fields(fields.rbegin(), fields.rend());
  // The values are reversed together with the fields, so that column i of the third line still
  // pairs the right two.
  const std::vector<std::string> reversed_values(values.rbegin(), values.rend());
  UseRecords({CompanyRecord(2), header, fields, reversed_fields});
  for (const std::string delimiter : {",", ";", "\t", "|"}) {
    const std::string out = dir_ / "fields.txt";
    auto r = Text({"--delimiter", delimiter, "--out", out});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(ReadCsv(out, delimiter), (Rows{header, values, reversed_values})) << "[" << delimiter << "]";
    const std::string bytes = ReadFile(out);
    // The header names hold nothing that needs quoting, so the raw bytes show the delimiter itself
    // between them, which the reader's result alone would not.
    EXPECT_TRUE(bytes.starts_with("F1" + delimiter + "F2" + delimiter)) << bytes.substr(0, 20);
    EXPECT_TRUE(bytes.ends_with("\r\n"));
  }
}

struct DelimiterCase {
  std::string given;
  std::string extension;  // decided on the delimiter as given
  std::string used;       // between the fields, and reported back to the caller
};

TEST_F(TextCommand, ExtensionAndDelimiterRules) {
  UseRecords({CompanyRecord(1), {"A", "B"}, {"1", "2"}});
  // A given " , " is trimmed to a comma for writing, yet the file is named .txt, since the text as
  // given is not exactly a comma. Ten characters are kept as a delimiter and eleven fall back to a
  // comma, as do a quotation mark, CR and LF. A tab survives the trimming.
  const DelimiterCase cases[] = {
      {",", "csv", ","},           {";", "txt", ";"},  {"\t", "txt", "\t"},
      {" , ", "txt", ","},         {"\"", "txt", ","}, {"0123456789", "txt", "0123456789"},
      {"01234567890", "txt", ","}, {"\r", "txt", ","}, {"\n", "txt", ","},
      {"\r\n", "txt", ","},
  };
  fs::create_directory(dir_ / "out");
  for (const DelimiterCase& c : cases) {
    // Passing the directory leaves the file name to the export, which makes it from the query type
    // and the extension under test.
    auto r = Call("2025-01-01", "2025-12-31", dir_ / "out", c.given, "kvNames");
    ASSERT_EQ(r.exit_status, 0) << c.given << ": " << r.err;
    const std::string file = dir_ / ("out/kvNames." + c.extension);
    EXPECT_EQ(ReadFile(file), "A" + c.used + "B\r\n1" + c.used + "2\r\n") << "[" << c.given << "]";
    // The by-reference arguments: the completed path, and the delimiter when it changed.
    std::string reported = "arg optputFileName = " + file + "\n";
    // The error stream is compared as a whole, so an argument that comes back unchanged must not
    // be reported at all: for "," there is just the path line, for " , " there are two lines.
    if (c.used != c.given) reported += "arg delimiter = " + c.used + "\n";
    EXPECT_EQ(r.err, reported) << "[" << c.given << "]";
    // Most cases share the name kvNames.txt, and a file left here could stand in for one the next
    // case failed to write.
    fs::remove(file);
  }
}

struct OutputCase {
  std::string out;      // as given, relative to the working directory
  std::string written;  // the file that holds the export
};

TEST_F(TextCommand, OutputNamesAreCompleted) {
  UseRecords({CompanyRecord(1), {"A"}, {"1"}});
  fs::create_directory(dir_ / "work");
  fs::create_directory(dir_ / "work/reports");
  // The old content is longer than the new, so a file overwritten without being cut to length
  // would show its old tail.
  WriteFile(dir_ / "work/existing.csv", "an older export that is much longer than the new one\r\n");
  const OutputCase cases[] = {
      {"", "kvPayrollItems.csv"},                  // the query type in the working directory
      {"reports", "reports\\kvPayrollItems.csv"},  // extended with the separator of the platform
      {"reports/", "reports/kvPayrollItems.csv"},
      {"reports\\", "reports\\kvPayrollItems.csv"},
      {"existing.csv", "existing.csv"},  // replaced
      {"  spaced.csv  ", "spaced.csv"},
  };
  // The shell takes the directory as $0 and the command as "$@", which passes an empty name or one
  // with blanks through as a single argument.
  for (const OutputCase& c : cases) {
    // Run in the working directory, as a person would.
    auto r = testing_support::RunProcess({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir_ / "work",
                                          testing_support::BuildPath("bin/velmora"), "text", "--from", "2025-01-01",
                                          "--to", "2025-12-31", "--query", "kvPayrollItems", "--out", c.out});
    ASSERT_EQ(r.exit_status, 0) << "[" << c.out << "] " << r.err;
    EXPECT_EQ(r.out, c.written + "\n") << "[" << c.out << "]";
    std::string host_path = c.written;
    // The command prints the path with the backslash it used, but on this host the file lies under
    // a path with forward slashes.
    std::replace(host_path.begin(), host_path.end(), '\\', '/');
    EXPECT_EQ(ReadFile(dir_ / ("work/" + host_path)), "A\r\n1\r\n") << "[" << c.out << "]";
    fs::remove(dir_ / ("work/" + host_path));
  }
  // Missing directories are made along a rooted path.
  const std::string tree = dir_ / "new/deeper/tree/x.csv";
  // Neither "new" nor the two directories below it exist yet, so the export has to make each level
  // before it can create the file.
  auto made = Text({"--out", tree});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  EXPECT_EQ(made.out, tree + "\n");
  EXPECT_EQ(ReadFile(tree), "A\r\n1\r\n");
  // A path rooted with "\" is as absolute as one rooted with "/".
  std::string backslashed = dir_ / "other/tree/x.csv";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  auto rooted = Text({"--out", backslashed});
  ASSERT_EQ(rooted.exit_status, 0) << rooted.err;
  // The path is printed back with its backslashes, while the file is found at the same place
  // written with slashes.
  EXPECT_EQ(rooted.out, backslashed + "\n");
  EXPECT_EQ(ReadFile(dir_ / "other/tree/x.csv"), "A\r\n1\r\n");
}

TEST_F(TextCommand, ABlankQueryTypeNamesTheFileAfterTheGeneralList) {
  UseRecords({CompanyRecord(1), {"A"}, {"1"}});
  fs::create_directory(dir_ / "out");
  const struct {
    std::string query, delimiter, written;
  } cases[] = {
      {"", ",", "kvTransactionListGeneral.csv"},
      {"   ", ";", "kvTransactionListGeneral.txt"},
  };
  for (const auto& c : cases) {
    // The directory ends in a separator, so the name must come from the query type. Three blanks
    // count as no query type, just like the empty string.
    auto r = Text({"--query", c.query, "--delimiter", c.delimiter, "--out", dir_ / "out/"});
    ASSERT_EQ(r.exit_status, 0) << "[" << c.query << "] " << r.err;
    EXPECT_EQ(r.out, dir_ / ("out/" + c.written) + "\n") << "[" << c.query << "]";
    EXPECT_EQ(ReadFile(dir_ / ("out/" + c.written)), "A\r\n1\r\n") << "[" << c.query << "]";
  }
  // No hidden file beside them.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "out")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Comparing the whole listing also catches a stray file named from the blank query itself, such
  // as ".csv".
  EXPECT_EQ(names, (std::vector<std::string>{"kvTransactionListGeneral.csv", "kvTransactionListGeneral.txt"}));
}

TEST_F(TextCommand, TheCompanyQueryWritesTheCompanyLinesForTheHighDate) {
  UseDemoCompany();
  Set("HALYARD_LOG", dir_ / "calls.jsonl");
  const std::string out = dir_ / "company.csv";
  auto r = Call("2025-01-01", "2025-03-31", out, ",", "kvCoInfo");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("arg lowDate = 2025-03-31T00:00:00\n"), std::string::npos) << r.err;
  // The bridge ran the general list for the single day.
  const auto call = nlohmann::json::parse(ReadFile(dir_ / "calls.jsonl"));
  EXPECT_EQ(call["low"], "2025-03-31T00:00:00");
  EXPECT_EQ(call["high"], "2025-03-31T00:00:00");
  // The company query is not a type the bridge is given. It runs the general list, whose first
  // record holds the company data.
  EXPECT_EQ(call["settings"]["kvQueryType"], "kvTransactionListGeneral");

  const Rows rows = ReadCsv(out, ",");
  std::vector<std::string> names;
  for (const auto& row : rows) {
    // Row width is asserted first, since the checks below index the second column without looking.
    ASSERT_EQ(row.size(), 2u);
    names.push_back(row[0]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "KVLegalCompanyName",   "KVLegalAddress1", "KVLegalAddress2",     "KVLegalCity",
                       "KVLegalState",         "KVLegalZip",      "KVCurrentFiscalYear", "KVFederalID",
                       "KVRegistrationNumber", "KVMajorVersion",  "KVMinorVersion",      "KVRelease",
                       "KVCurrentTaxYear",     "KVLegalCountry",  "KVCompanyType",       "KVPayrollSubStatus",
                       "KVTaxFormName",        "KVCreateID",      "KVCreateTime",        "KVFileName",
                       "KVSerialNumber",       "KVCoFileGUID",    "KVProductFullName",   "KVProductSKUName",
                       "KVStartupDirectory",   "KVPayrollSub"}));
  EXPECT_EQ(rows[0][1], "Riverbend Landscape Services, Inc.");
  EXPECT_EQ(rows[5][1], "95814");  // the text mark is gone
  // The blank before the parenthesis belongs to the registration, and quoting carries it through
  // the reader.
  EXPECT_EQ(rows[8][1], "KVP-2231-0457 ");
  EXPECT_EQ(rows[9][1] + "." + rows[10][1] + "." + rows[11][1], "21.0.3");
  // Checks the form by its length and not the time itself, so the test does not depend on the demo
  // company's creation time.
  EXPECT_EQ(rows[18][1].size(), 19u);  // YYYY-MM-DDThh:mm:ss
}

struct MessageCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string out;
  std::string text;
  std::string icon;
};

TEST_F(TextCommand, TheTwoMessagesEndTheCallWithoutAFile) {
  UseRecords({CompanyRecord(1), {"A"}, {"1"}});
  // A path below a plain file cannot be made into a directory, which makes creating the output
  // fail whatever rights the test runs with.
  WriteFile(dir_ / "blocker", "a file, not a directory");
  const MessageCase cases[] = {
      {"no temporary name",
       {{"TMPDIR", dir_ / "missing"}},
       dir_ / "a.csv",
       "The Kelvane CSV report engine was not able to get a temporary filename.",
       "none"},
      {"no output file",
       {},
       dir_ / "blocker/sub/a.csv",
       "The Kelvane Text File engine was not able create an output file.",
       "critical"},
      // Only directories along a rooted path are ever made.
      {"a relative missing directory",
       {},
       "missing/a.csv",
       "The Kelvane Text File engine was not able create an output file.",
       "critical"},
  };
  for (const MessageCase& c : cases) {
    auto env = c.env;
    const std::string log = dir_ / "boxes.jsonl";
    env["VELMORA_MSGBOX_LOG"] = log;
    env["HALYARD_LOG"] = dir_ / "calls.jsonl";
    auto r = Text({"--out", c.out}, env);
    // Status 3 stands for a call ended by a message box, apart from the 4 that reported failures
    // give.
    EXPECT_EQ(r.exit_status, 3) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    // Parsing accepts exactly one JSON value in the log, so a second box would fail here as well.
    const auto box = nlohmann::json::parse(ReadFile(log));
    EXPECT_EQ(box, (nlohmann::json{{"title", "Kelvane"}, {"text", c.text}, {"buttons", "OK"}, {"icon", c.icon}}))
        << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "a.csv")) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "calls.jsonl")) << c.name << ": the bridge was called";
    EXPECT_TRUE(TemporaryFiles().empty()) << c.name;
    // The log is removed so that the next case reads its own box and not this one's.
    fs::remove(log);
  }
}

struct FailureCase {
  const char* name;
  std::string fixture;  // the bridge's answer to every query
  std::map<std::string, std::string> env;
  std::string status;
  std::string description;  // a part of it
};

// Every query answered with a company record, a header and two rows, the
// file ending as `tail` says ("cut" or "zero").
std::string TailFixture(const std::string& tail) {
  // The count of 2 agrees with the two rows after the header, so the damage at the end of the file
  // is the one thing wrong with it.
  const Rows records = {CompanyRecord(2), {"NAME"}, {"Smith"}, {"Jones, Lee"}};
  // The "*" key makes the answer apply to any query, and the tail is given beside the records.
  return nlohmann::json{{"*", {{"records", records}, {"tail", tail}}}}.dump();
}

struct NoDataCase {
  const char* name;
  Rows records;
  std::string query;
  bool company_lines;  // else the file is empty
};

TEST_F(TextCommand, ARecordFileWithoutDataGivesAFileWithoutData) {
  const NoDataCase cases[] = {
      {"no record at all", {}, "kvNames", false},
      {"no record at all, company query", {}, "kvCoInfo", false},
      {"the company record alone", {CompanyRecord(0)}, "kvNames", false},
      {"the company record alone, company query", {CompanyRecord(0)}, "kvCoInfo", true},
  };
  for (const NoDataCase& c : cases) {
    // With no company record there is nothing to expand, so even the company query gives an empty
    // file. With that record alone, an ordinary query also writes nothing, as there is no header.
    UseRecords(c.records);
    const std::string out = dir_ / "out.csv";
    auto r = Text({"--query", c.query, "--out", out});
    ASSERT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, out + "\n") << c.name;
    EXPECT_TRUE(TemporaryFiles().empty()) << c.name;
    if (!c.company_lines) {
      EXPECT_EQ(ReadFile(out), "") << c.name;
      continue;
    }
    // Name and value lines from the legal name to the payroll subscription.
    const Rows rows = ReadCsv(out, ",");
    // The 22 named fields become 26 lines, because the registration gives four and the creation
    // time two.
    ASSERT_EQ(rows.size(), 26u) << c.name;
    EXPECT_EQ(rows.front(), (std::vector<std::string>{"KVLegalCompanyName", "Fixture Farms, LLC"}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"KVPayrollSub", "Enhanced Payroll"}));
  }
}

TEST_F(TextCommand, FailuresExitFourAndLeaveNoFileBehind) {
  WriteFile(dir_ / "blocker", "a file, not a directory");
  const std::string records = nlohmann::json{{"*", Rows{CompanyRecord(1), {"A"}, {"1"}}}}.dump();
  // Statuses starting 0x800A carry a run-time error number in their low half: 0x3E is 62, 0x3B is
  // 59 and 0x4C is 76. The bridge's own failures keep the code it gave. An empty description
  // matches any text, so for the crash the status alone is checked.
  const FailureCase cases[] = {
      {"the bridge fails", R"({"*": {"fail": "0x80004005"}})", {}, "0x80004005", "fail with 0x80004005"},
      {"the bridge fails its own way", R"({"*": {"fail": "0x8007000E"}})", {}, "0x8007000E", "fail with"},
      {"the bridge dies", R"({"*": {"crash": true}})", {}, "0x80010108", ""},
      {"a record cut short", TailFixture("cut"), {}, "0x800A003E", "ends in the middle of a record"},
      {"records after a length of 0", TailFixture("zero"), {}, "0x800A003B", "Bad record length"},
      {"the settings store refuses",
       records,
       {{"VELMORA_SETTINGS", dir_ / "blocker/settings.ini"}},
       "0x800A004C",
       "kvQueryType"},
  };
  for (const FailureCase& c : cases) {
    UseFixture(c.fixture);
    const std::string out = dir_ / "out.csv";
    auto r = Text({"--out", out}, c.env);
    EXPECT_EQ(r.exit_status, 4) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.status), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.description), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    // The record cases fail after reading has begun, so an output file may already exist by then
    // and has to be removed.
    EXPECT_FALSE(fs::exists(out)) << c.name;
    EXPECT_TRUE(TemporaryFiles().empty()) << c.name;
  }
}

TEST_F(TextCommand, AnOutputThatCannotBeWrittenCompletelyFails) {
  // Lines far longer than their records: the output outgrows a file-size
  // limit that the bridge's record file stays under.
  Rows records = {CompanyRecord(200), std::vector<std::string>(200, "")};
  for (int i = 0; i < 200; ++i) records.push_back(std::vector<std::string>(200, ""));
  UseRecords(records);
  const std::string out = dir_ / "big.txt";
  auto limited = testing_support::RunProcess({"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$@\"", "bash",
                                              testing_support::BuildPath("bin/velmora"), "text", "--from", "2025-01-01",
                                              "--to", "2025-12-31", "--delimiter", "0123456789", "--out", out});
  // The shell ignores XFSZ before the exec, and an ignored signal stays ignored in the new
  // program. A write past the limit then returns an error that the command can report, where the
  // signal would have killed it.
  EXPECT_EQ(limited.exit_status, 4) << limited.err;
  EXPECT_NE(limited.err.find("could not be written completely"), std::string::npos) << limited.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(TemporaryFiles().empty());

  // A device that is always full: the failure is reported, the device kept.
  auto full = Text({"--out", "/dev/full"});
  EXPECT_EQ(full.exit_status, 4) << full.err;
  // 0x3D is 61, the run-time error number for a full disk.
  EXPECT_NE(full.err.find("0x800A003D"), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("Disk full"), std::string::npos) << full.err;
  struct stat device {};
  EXPECT_EQ(::stat("/dev/full", &device), 0);
  // Removing an incomplete output must not reach a device: run with enough rights, deleting it
  // would succeed and harm the host.
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST_F(TextCommand, UsageErrorsExitTwo) {
  // Both dates are required, so leaving out either one is a usage error, with a status apart from
  // the 3 and 4 of calls that ran.
  EXPECT_EQ(Velmora({"text", "--to", "2025-12-31"}).exit_status, 2);
  EXPECT_EQ(Velmora({"text", "--from", "2025-01-01"}).exit_status, 2);
  auto bad = Velmora({"text", "--from", "someday", "--to", "2025-12-31"});
  EXPECT_EQ(bad.exit_status, 2);
  // The message has to quote the text that could not be read as a date.
  EXPECT_NE(bad.err.find("someday"), std::string::npos) << bad.err;
  auto help = Velmora({"text", "--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* option :
       {"--out", "--delimiter", "--query", "--subtotal", "--fields", "--sum-fields", "--subset", "--posting",
        "--detail", "--name-filter", "--name-type-filter", "--name-type-filter-level", "--summary-sort", "--dow-start",
        "--account-filter", "--source-account-filter", "--mod-from", "--mod-to"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace textexport_test
