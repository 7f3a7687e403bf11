// The worksheet path as a person runs it: velmora sheet against the real
// bridge, checked through the saved workbook (read back by an independent
// reader), the message-box log, the application log and the temporary
// directory.
#include <dirent.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/bridge_environment.h"
#include "tests/worksheet/office_process.h"

namespace {

using testing_support::BuildPath;
using testing_support::ProcessResult;
using testing_support::RunProcess;

const std::string kTemplate = VELMORA_SOURCE_DIR "/tests/data/report-template.xlsx";

// Each test runs the built program as a separate process and judges it by its exit status, its
// output and the files it leaves under dir_. A test prepares its data with UseDemoCompany or
// FixtureOf before it runs the sheet command.
class Sheet : public testing_support::BridgeEnvironment {
 protected:
  // The base class comes first because the bridge has to be registered in the environment it
  // prepares. A fatal failure here makes GoogleTest skip the test body, so no test runs against an
  // unregistered bridge.
  void SetUp() override {
    BridgeEnvironment::SetUp();
    auto reg = Velmora({"register"});
    ASSERT_EQ(reg.exit_status, 0) << reg.err;
    Set("VELMORA_MSGBOX_LOG", dir_ / "boxes.jsonl");
    Set("VELMORA_EXCEL_LOG", dir_ / "excel.jsonl");
  }
  // The two variables belong to the test process itself, so they are removed before a later test
  // could inherit log paths in a directory of this one.
  void TearDown() override {
    ::unsetenv("VELMORA_MSGBOX_LOG");
    ::unsetenv("VELMORA_EXCEL_LOG");
    BridgeEnvironment::TearDown();
  }

  // The arguments are taken by value, so putting the program path in front does not change the
  // caller's vector.
  ProcessResult Velmora(std::vector<std::string> args) {
    args.insert(args.begin(), BuildPath("bin/velmora"));
    return RunProcess(args);
  }

  // Parses one JSON value per line. A file that does not exist gives an empty vector, because
  // getline fails at once on a stream that did not open; the tests use this to show that no
  // message box appeared. A line that is not valid JSON throws and fails the test.
  static std::vector<nlohmann::json> Lines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // Reads a saved workbook with openpyxl and runs `script` on it (wb is the
  // workbook, values only); what the script prints comes back.
  std::string ReadBack(const std::string& path, const std::string& script, std::vector<std::string> more = {}) {
    // With data_only=False a formula cell yields its text, such as =2*3, and not a stored result.
    // The workbook is sys.argv[1], so the entries of `more` start at sys.argv[2].
    const std::string program =
        "import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1], data_only=False)\n" + script;
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", program, path};
    argv.insert(argv.end(), more.begin(), more.end());
    auto r = RunProcess(argv);
    // This has to be EXPECT: a fatal ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }

  // The first field is the number of data records, written as text. The values are fixed so that
  // tests can look for them in the workbook, for instance Fixture Co as the company name.
  static nlohmann::json CompanyRecord(int records) {
    return {std::to_string(records),
            "Fixture Co",
            "1 Main St",
            "",
            "Town",
            "ST",
            "02134",
            "2025",
            "12-3456789",
            "Fixture Pro (12.0.4)",
            "2025",
            "US",
            "LLC",
            "Active",
            "<Form 1065>",
            "1700000000",
            "fixture.kvw",
            "1-2-3",
            "{G}",
            "Fixture Pro 2025",
            "Pro",
            "C:\\",
            "None"};
  }

  // A fixture of `records` data records of three fields, or of the given records.
  void FixtureOf(int records, std::vector<nlohmann::json> data = {}) {
    // The order of the rows matters: the company record, then the captions, then the data. The
    // captions land on sheet row 1, so data record i is expected on row i + 1.
    nlohmann::json rows = nlohmann::json::array();
    rows.push_back(CompanyRecord(records));
    rows.push_back({"TRANS_ID", "NAME", "AMOUNT"});
    for (int i = 1; i <= records; ++i) {
      // Given records are read by index without a bounds check, so `data` must be empty or hold at
      // least `records` entries. The generated ones look like 2, Name 2, 1.50.
      rows.push_back(data.empty() ? nlohmann::json{std::to_string(i), "Name " + std::to_string(i), "1.50"}
                                  : data[static_cast<std::size_t>(i - 1)]);
    }
    // The star entry answers whatever query the command sends, so a test need not know which query
    // its options select.
    UseFixture(nlohmann::json{{"*", rows}}.dump());
  }

  // The error_code overload returns false when the directory cannot be read, so a temporary
  // directory that has vanished fails the expectation instead of throwing.
  bool TempDirEmpty() {
    std::error_code ec;
    return std::filesystem::is_empty(dir_ / "tmp", ec);
  }

  // This is initialised while the fixture is constructed, before SetUp runs, so it relies on dir_
  // having its value once the base class is constructed.
  const std::string out_ = dir_ / "out.xlsx";
};

TEST_F(Sheet, TheTypicalRequestEndToEnd) {
  UseDemoCompany();
  // No --workbook is given, so the command makes a new workbook and writes it to the --save path.
  auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--basis", "optCash", "--subset",
                    "allSalesDetail", "--detail", "detailOnly", "--save", out_});
  ASSERT_EQ(r.exit_status, 0) << r.err;

  // The three settings of the query, as the bridge read them.
  auto settings = RunProcess({BuildPath("bin/velmora"), "settings", "get", "VAROZAVU", "Options", "kvQueryType"});
  // The settings stay in the store after the sheet command ends, which lets a second process read
  // them. The optCash basis shows up here as part of the query type and not as a setting of its
  // own.
  EXPECT_EQ(settings.out, "kvTransactionListGeneralCashBasis\n");
  EXPECT_EQ(RunProcess({BuildPath("bin/velmora"), "settings", "get", "VAROZAVU", "Options", "kvTransactionSubset"}).out,
            "allSalesDetail\n");
  EXPECT_EQ(
      RunProcess({BuildPath("bin/velmora"), "settings", "get", "VAROZAVU", "Options", "kvTransactionDetailLevel"}).out,
      "detailOnly\n");

  const std::string seen = ReadBack(out_, R"(
ws = wb['Data']
print(ws['A1'].value, ws['C1'].value, ws.max_row)
print(type(ws['C2'].value).__name__)
c = wb['Company']
print(c['B2'].value, '|', c['B11'].value, c['B12'].value, c['B13'].value)
)");
  // The script prints A1 and C1 with a space between them, so this one text checks two captions.
  EXPECT_NE(seen.find("TRANS_ID DATE"), std::string::npos) << seen;
  EXPECT_NE(seen.find("datetime"), std::string::npos) << seen;  // dates were typed as dates
  EXPECT_NE(seen.find("Riverbend Landscape Services, Inc. | 21 0 3"), std::string::npos) << seen;

  // The status bar counted the records, then everything was put back.
  const auto excel = Lines(dir_ / "excel.jsonl");
  // Two opening and four closing entries are checked below. Six is the least number that keeps
  // them from overlapping, and it keeps n - 4 from wrapping around, since n is unsigned.
  ASSERT_GE(excel.size(), 6u);
  EXPECT_EQ(excel[0], (nlohmann::json{{"op", "StatusBar"}, {"value", "Retrieving data from Kelvane: "}}));
  EXPECT_EQ(excel[1], (nlohmann::json{{"op", "Cursor"}, {"value", 2}}));
  const std::size_t n = excel.size();
  // The order of the last four entries is fixed: screen updating is off while the status bar and
  // cursor are given back, and turning it on again comes last.
  EXPECT_EQ(excel[n - 4], (nlohmann::json{{"op", "ScreenUpdating"}, {"value", false}}));
  EXPECT_EQ(excel[n - 3], (nlohmann::json{{"op", "StatusBar"}, {"value", false}}));
  EXPECT_EQ(excel[n - 2], (nlohmann::json{{"op", "Cursor"}, {"value", -4143}}));
  EXPECT_EQ(excel[n - 1], (nlohmann::json{{"op", "ScreenUpdating"}, {"value", true}}));
  EXPECT_TRUE(TempDirEmpty());
  EXPECT_TRUE(Lines(dir_ / "boxes.jsonl").empty());
}

TEST_F(Sheet, ProgressIsCountedEveryFiftySixRows) {
  // Counting the company record and the captions, data record 54 is row 56 of the fixture. That
  // makes 54 the smallest number of records that reaches the row in the test's name.
  FixtureOf(54);
  auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::vector<std::string> progress;
  for (const auto& line : Lines(dir_ / "excel.jsonl")) {
    // Status bar entries also carry the boolean false when the bar is given back, and
    // get<std::string> would throw on that, so the type is tested first. The rfind call at
    // position 0 is a prefix test; it leaves out the opening text, Retrieving data from Kelvane.
    if (line["op"] == "StatusBar" && line["value"].is_string() &&
        line["value"].get<std::string>().rfind("Retrieving Transaction", 0) == 0)
      progress.push_back(line["value"]);
  }
  // Records 2 to 53 pass without a message; the first record and the 54th are reported.
  EXPECT_EQ(progress, (std::vector<std::string>{"Retrieving Transaction Detail Record 1 of 54",
                                                "Retrieving Transaction Detail Record 54 of 54"}));
  // The captions take row 1, so the 54th record is on row 55.
  EXPECT_EQ(ReadBack(out_, "print(wb['Data'].max_row, wb['Data']['B55'].value)\n"), "55 Name 54\n");
}

// The first two members are handed to the command line as they stand. When `loads` is true,
// message_part is left empty because no box is expected.
struct RowLimitCase {
  std::string rows;
  std::string version;
  bool loads;
  std::string message_part;  // of the refusal
};

TEST_F(Sheet, RefusesWhenTheWorksheetCannotHoldEveryRecord) {
  // Nine records and the caption row need ten rows. A limit of 10 therefore loads, while a limit
  // of 9 is refused although it equals the number of records.
  FixtureOf(9);
  const RowLimitCase cases[] = {
      {"10", "12.0", true, ""},
      {"9", "12.0", false, "Excel 2007 can hold up to 1 million rows of data"},
      {"9", "11.0", false, "Note that Excel 2007 and higher versions can hold more data (up to 1 million rows.)"},
  };
  for (const RowLimitCase& c : cases) {
    // The message log and the workbook of the previous case are removed, so the box count and the
    // file checked below can come from this run alone.
    std::filesystem::remove(dir_ / "boxes.jsonl");
    std::filesystem::remove(out_);
    auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--rows", c.rows, "--excel-version",
                      c.version, "--save", out_});
    const auto boxes = Lines(dir_ / "boxes.jsonl");
    if (c.loads) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(ReadBack(out_, "print(wb['Data'].max_row)\n"), "10\n");
      continue;
    }
    // A refusal has its own exit status, 3, apart from the 4 of a failing bridge.
    EXPECT_EQ(r.exit_status, 3) << c.rows << " " << c.version << r.err;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["title"], "Microsoft Excel");
    EXPECT_EQ(boxes[0]["icon"], "critical");
    const std::string text = boxes[0]["text"];
    // Comparing rfind at position 0 with 0 anchors the text to the start of the message. The part
    // that differs by version follows it and is looked for separately.
    EXPECT_EQ(text.rfind("The data returned from Kelvane has 9 transaction detail lines.\r\nThis is too much data for "
                         "this Excel workbook, which can hold up to 9 transaction detail lines.\r\n\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(c.message_part), std::string::npos) << text;
    // Nothing below the named cells was written; the workbook is still saved.
    EXPECT_EQ(ReadBack(out_, "print(wb['Data'].max_row, wb['Data']['A1'].value)\n"), "1 None\n");
  }
}

TEST_F(Sheet, AFailingBridgeRestoresTheApplicationAndWritesNoWorkbook) {
  // The bridge fails whatever query is asked, and the code given here has to reach the user
  // through stderr unchanged.
  UseFixture(R"({"*": {"fail": "0x80004005"}})");
  auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_NE(r.err.find("0x80004005"), std::string::npos) << r.err;
  // Unlike the refusal for too many rows, which still saves the workbook, a bridge failure leaves
  // no file at the --save path.
  EXPECT_FALSE(std::filesystem::exists(out_));
  EXPECT_TRUE(Lines(dir_ / "boxes.jsonl").empty());
  const auto excel = Lines(dir_ / "excel.jsonl");
  ASSERT_GE(excel.size(), 3u);
  // The last entry shows that the application state was restored on the failure path too, and not
  // just after a successful load.
  EXPECT_EQ(excel.back(), (nlohmann::json{{"op", "ScreenUpdating"}, {"value", true}}));
  EXPECT_TRUE(TempDirEmpty());

  // A bridge that crashes, instead of returning an error, must give the same exit status and leave
  // neither a workbook nor temporary files.
  UseFixture(R"({"*": {"crash": true}})");
  r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_FALSE(std::filesystem::exists(out_));
  EXPECT_TRUE(TempDirEmpty());
}

TEST_F(Sheet, ARecordFileWithoutDataLoadsNoRows) {
  // The record count is 0, and neither captions nor data follow in the case that uses this record.
  const nlohmann::json company = {"0",          "Empty Co",    "1 Main St", "",           "Town",
                                  "ST",         "02134",       "2025",      "12-3456789", "Fixture Pro (12.0.4)",
                                  "2025",       "US",          "LLC",       "Active",     "<Form 1065>",
                                  "1700000000", "fixture.kvw", "1-2-3",     "{G}",        "Fixture Pro 2025",
                                  "Pro",        "C:\\",        "None"};
  const struct {
    const char* name;
    nlohmann::json records;
    // openpyxl reports a max_row of 1 for an empty sheet, so 1 None means that not even a caption
    // was written.
    const char* seen;  // the Data sheet's rows and first cell, the company name's cell
  } cases[] = {
      {"no record at all", nlohmann::json::array(), "1 None | None\n"},
      {"the company record alone", nlohmann::json::array({company}), "1 None | Empty Co\n"},
  };
  for (const auto& c : cases) {
    UseFixture(nlohmann::json{{"*", c.records}}.dump());
    std::filesystem::remove(out_);
    auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
    EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
    // Some openpyxl releases keep defined names in a definedName list and others in a mapping, so
    // the script handles both. A name's target, such as Company!$B$2, is split at the exclamation
    // mark; quotes and dollar signs are stripped before the cell is looked up.
    const std::string seen = ReadBack(out_, R"(
d = wb['Data']
names = wb.defined_names.definedName if hasattr(wb.defined_names, 'definedName') else wb.defined_names.values()
name = [n for n in names if n.name == 'KVLegalCompanyName'][0].attr_text.split('!')
print(d.max_row, d['A1'].value, '|', wb[name[0].strip("'")][name[1].replace('$', '')].value)
)");
    EXPECT_EQ(seen, c.seen) << c.name;
    EXPECT_TRUE(TempDirEmpty()) << c.name;
  }
  EXPECT_TRUE(Lines(dir_ / "boxes.jsonl").empty());
}

TEST_F(Sheet, FillsTheSampleTemplateAndKeepsWhatItDidNotTouch) {
  UseDemoCompany();
  const std::string copy = dir_ / "template.xlsx";
  // The command writes into the file named by --workbook, so it gets a copy and the template in
  // the source tree stays unchanged for the other tests.
  std::filesystem::copy_file(kTemplate, copy);
  auto r = Velmora({"sheet", "--workbook", copy, "--from", "2025-01-01", "--to", "2025-12-31", "--basis", "1",
                    "--subset", "allPurchasesDetail", "--detail", "allDetails"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The city is looked up through its defined name and not at a fixed address, which shows that
  // the name still points at the cell that was filled.
  const std::string seen = ReadBack(copy, R"(
print(wb.sheetnames)
d = wb['Data']
print(d['A1'].value, d['A3'].value is not None, d['A2'].value != 'stale')
c = wb['Company']
print('labels', c['A1'].value, c['A1'].font.b)
names = [n for n in wb.defined_names.definedName] if hasattr(wb.defined_names, 'definedName') else list(wb.defined_names.values())
print(len(names))
rep = wb['Report']
print(any(isinstance(cell.value, str) and cell.value.startswith('=') for row in rep.iter_rows() for cell in row))
dest = [n for n in names if n.name == 'KVLegalCity'][0].attr_text
sheet, ref = dest.split('!')
print(wb[sheet.strip("'")][ref.replace('$', '')].value)
)");
  EXPECT_NE(seen.find("['Report', 'Data', 'Company']"), std::string::npos) << seen;
  EXPECT_NE(seen.find("TRANS_ID True True"), std::string::npos) << seen;            // the stale rows are gone
  EXPECT_NE(seen.find("labels LegalCompanyName True"), std::string::npos) << seen;  // an untouched sheet's style
  // The line breaks on both sides make this match a whole printed line, so a count such as 125
  // would not pass.
  EXPECT_NE(seen.find("\n25\n"), std::string::npos) << seen;
  // The formula check and the city are printed on consecutive lines, so one search ties both
  // results together.
  EXPECT_NE(seen.find("True\nSacramento"), std::string::npos) << seen;  // formulas kept; names filled
}

// LibreOffice opens Excel files without recalculating them (its default):
// the report's formulas must show the filled values all the same.
TEST_F(Sheet, LibreOfficeShowsTheFilledValuesOfTheSampleTemplate) {
  const std::string office = testing_support::OfficeProcess::Find();
  // LibreOffice is optional on a test machine; without it the test is reported as skipped and not
  // as failed.
  if (office.empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  FixtureOf(3);
  const std::string copy = dir_ / "template.xlsx";
  std::filesystem::copy_file(kTemplate, copy);
  auto r = Velmora({"sheet", "--workbook", copy, "--from", "2025-01-01", "--to", "2025-12-31"});
  ASSERT_EQ(r.exit_status, 0) << r.err;

  // Declared outside the block so that the result outlives the process object, which is gone
  // before the log is read.
  std::optional<int> status;
  {
    testing_support::OfficeProcess convert(
        office, dir_ / "profile", {"--convert-to", "csv", "--outdir", dir_ / "csv", copy}, dir_ / "office.log");
    // Wait returns nothing when the office did not start or had to be killed after 120 seconds. An
    // empty optional does not equal 0, so the assertion below fails in those cases as well and
    // prints the office's own output.
    status = convert.Wait(std::chrono::seconds(120));
  }
  std::ifstream log(dir_ / "office.log");
  const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << output;
  // The first sheet, Report, as LibreOffice shows it, read back by Python's csv module.
  auto rows = RunProcess({"/usr/bin/python3", "-c",
                          "import csv, sys\nfor row in csv.reader(open(sys.argv[1], newline='')): print('|'.join(row))",
                          dir_ / "csv/template.csv"});
  // The converted file takes its name from the copy, template.xlsx. The first row ends in a bar
  // because the sheet is two columns wide and its second cell there is empty.
  EXPECT_EQ(rows.out, "Payroll report|\nCompany|Fixture Co\nProduct version|12.0\nRows loaded|3\n") << rows.err;
}

// A field that starts with "=" but is no formula is refused by the cell;
// the loader goes on with the next field.
TEST_F(Sheet, AFieldThatIsNoFormulaIsSkipped) {
  // The refused texts are mixed with valid ones on purpose. In the second record =2*3 and ="007"
  // are kept as formulas, while =Data!A1: between them is refused.
  FixtureOf(2, {{"=1+", "=#", "=@@", "=SUM(A2:A3", "='Open!A1", "after"}, {"=2*3", "=Data!A1:", "=\"007\"", "last"}});
  auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // A refused field leaves its cell empty and does not shift the later ones: after is the sixth
  // field and stays in column F. The second record has four fields, so openpyxl fills its row up
  // to six with None.
  EXPECT_EQ(ReadBack(out_, R"(
d = wb['Data']
for row in d.iter_rows(min_row=2, max_row=3):
    print([c.value for c in row])
)"),
            "[None, None, None, None, None, 'after']\n['=2*3', None, '=\"007\"', 'last', None, None]\n");
}

// The new workbook's Data sheet reads like a table; a template keeps its own look.
TEST_F(Sheet, TheNewWorkbookIsLaidOutAsATableATemplateIsNot) {
  // At 42 characters this is far longer than the caption TRANS_ID, so a width that fits column B
  // cannot pass for one that fits column A.
  const std::string long_name = "A rather long employee name for its column";
  FixtureOf(3, {{"1", long_name, "1.50"}, {"2", "Bo", "12345.75"}, {"3", "Cy", "-2"}});
  auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Freezing at A2 keeps row 1 in view, and the filter A1:C4 spans the captions and all three
  // records. The chained comparison asks for B to be at least as wide as the name and for A to be
  // narrower than it. The Company sheet must get none of this layout.
  EXPECT_EQ(ReadBack(out_, R"(
d = wb['Data']
print(d.freeze_panes, d.auto_filter.ref)
print([c.font.b for c in d[1]], [c.font.b for c in d[2]])
w = {k: v.width for k, v in d.column_dimensions.items()}
print(sorted(w), w['B'] >= len(d['B2'].value) > w['A'] >= len(d['A1'].value), w['C'] >= len(d['C1'].value))
c = wb['Company']
print(c.freeze_panes, c.auto_filter.ref, dict(c.column_dimensions))
)"),
            "A2 A1:C4\n[True, True, True] [False, False, False]\n['A', 'B', 'C'] True True\nNone None {}\n");

  const std::string copy = dir_ / "template.xlsx";
  std::filesystem::copy_file(kTemplate, copy);
  r = Velmora({"sheet", "--workbook", copy, "--from", "2025-01-01", "--to", "2025-12-31"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The script gets the filled copy as sys.argv[1] and the untouched template as sys.argv[2]. It
  // compares the raw styles part up to the end of the fonts, so a font added for bold captions
  // would show even if no cell used it.
  EXPECT_EQ(ReadBack(copy, R"(
import zipfile
d = wb['Data']
print(d.freeze_panes, d.auto_filter.ref, [k for k, v in d.column_dimensions.items() if v.customWidth])
fonts = lambda path: zipfile.ZipFile(path).read('xl/styles.xml').decode().split('</fonts>')[0]
print(fonts(sys.argv[1]) == fonts(sys.argv[2]), [c.font.b for c in d[1]][:3])
)",
                     {kTemplate}),
            "None None []\nTrue [False, False, False]\n");
}

TEST_F(Sheet, AWorkbookWithoutTheNamedCellsStillLoads) {
  FixtureOf(3);
  // A workbook saved without any company names: only its Data sheet fills.
  auto first = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  // This workbook is made by openpyxl and not by the program under test: it has a single sheet,
  // Data, and no defined names.
  RunProcess({"/usr/bin/python3", "-c",
              "import sys, openpyxl\nwb = openpyxl.Workbook()\nwb.active.title = 'Data'\nwb.save(sys.argv[1])\n",
              dir_ / "bare.xlsx"});
  auto r = Velmora({"sheet", "--workbook", dir_ / "bare.xlsx", "--from", "2025-01-01", "--to", "2025-12-31"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Row 4 holds the third record, so the data was loaded in full although there was no cell for
  // the company fields.
  EXPECT_EQ(ReadBack(dir_ / "bare.xlsx", "print(wb['Data'].max_row, wb['Data']['B4'].value)\n"), "4 Name 3\n");
}

TEST_F(Sheet, ReportsTheApplicationVersion) {
  FixtureOf(1);
  const struct {
    // The options are appended to the command as they are. An empty vector leaves the option out
    // and expects the default, 16, which differs from passing an empty text.
    std::vector<std::string> option;
    std::string number;
  } cases[] = {
      {{"--excel-version", "12.0a"}, "12\n"},
      {{"--excel-version", ""}, "0\n"},  // an empty version text is given, not left out
      {{"--excel-version", "14.0.4760"}, "0\n"},
      {{}, "16\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"sheet",      "--from",        "2025-01-01", "--to",
                                  "2025-12-31", "--app-version", "--save",     out_};
    args.insert(args.end(), c.option.begin(), c.option.end());
    auto r = Velmora(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The whole of stdout is compared, so --app-version must print nothing but the number. The
    // label tests for an empty vector first, because option[1] does not exist in the default case.
    EXPECT_EQ(r.out, c.number) << (c.option.empty() ? "default" : "[" + c.option[1] + "]");
  }
  // The name is asked for by a command of its own, which needs no workbook: 12 has a year name and
  // 14 keeps its digits.
  EXPECT_EQ(Velmora({"version-string", "12"}).out, "2007\n");
  EXPECT_EQ(Velmora({"version-string", "14"}).out, "14\n");
}

TEST_F(Sheet, SaysHowManyCellsWereRefusedAndWhereTheFirstIs) {
  const std::string too_long(40000, 'x');  // a cell holds at most 32,767 characters
  // Record i is on row i + 1, so the long third field of record 1 is at C2. In the last case cells
  // B3, A4 and C4 are refused; B3 is named because rows are filled from top to bottom. The noun
  // follows the count: 1 cell, 3 cells.
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> rows;  // the data records
    std::string said;                            // on stderr; empty: nothing
  } cases[] = {
      {"none", {{"1", "a", "b"}, {"2", "c", "d"}}, ""},
      {"one", {{"1", "a", too_long}, {"2", "c", "d"}}, "velmora: 1 cell refused, the first at Data!C2\n"},
      {"three",
       {{"1", "a", "b"}, {"2", too_long, "d"}, {too_long, "e", too_long}},
       "velmora: 3 cells refused, the first at Data!B3\n"},
  };
  for (const auto& c : cases) {
    // The rows are built here and not by FixtureOf, because the third caption has to be MEMO and
    // the records are given as plain strings.
    nlohmann::json rows = {CompanyRecord(static_cast<int>(c.rows.size())), {"TRANS_ID", "NAME", "MEMO"}};
    for (const auto& row : c.rows) rows.push_back(row);
    UseFixture(nlohmann::json{{"*", rows}}.dump());
    auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", out_});
    // Refused cells do not make the command fail; they are reported on stderr and the exit status
    // stays 0.
    ASSERT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
    std::string said;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
      if (line.find("refused") != std::string::npos) said += line + "\n";
    // The loop above keeps just the stderr lines that speak of a refusal, so other output does not
    // matter, and an empty expectation means that no such line was printed.
    EXPECT_EQ(said, c.said) << c.name << ": " << r.err;
  }
  // The refused cells are empty; the rest of their rows is there.
  EXPECT_EQ(ReadBack(out_, "ws = wb['Data']\nprint([ws[a].value for a in ('A4', 'B4', 'C4', 'B3', 'C3')])\n"),
            "[None, 'e', None, None, 'd']\n");
}

}  // namespace
