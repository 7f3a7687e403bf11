// velmora xml-string, tax-laws and xl-table: the string members through the
// runtime, the yearly payroll document read back by the independent readers.
#include <fstream>

#include "tests/xmlexport/xml_export_environment.h"

namespace xmlexport_test {
namespace {

using nlohmann::json;

// Each query name maps to a company record, a row of column names and the data rows; "*" answers
// for queries not named. The number given to CompanyRecord matches the data rows here, 2 and 1.
// The values carry a bare line feed in MEMO and a CR LF inside markup in LINKS, to tell line ends
// from content.
const json kPayroll = {
    {"kvTransactionListGeneral",
     {CompanyRecord(2),
      {"TRANS_ID", "DETAIL_ID", "DATE", "NAME", "MEMO", "AMOUNT", "LINKS"},
      {"1", "1", "01/03/2025", "Ann", "two\nlines", "10.00", "<Link>a\r\nb</Link>"},
      {"1", "2", "01/03/2025", "Ann", "", "-10.00", ""}}},
    {"*", {CompanyRecord(1), {"NAME"}, {"x"}}},
};

class StringCommands : public XmlExportEnvironment {};

TEST_F(StringCommands, TheYearsPayrollDocumentAsOneString) {
  UseQueries(kPayroll);
  LogBridgeCalls();
  auto r = Velmora({"xml-string", "--year", "2025"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ASSERT_TRUE(r.out.ends_with("\n"));
  // The command prints the string and then one line feed. Just that one is cut off, so the checks
  // below see the string itself.
  const std::string text = r.out.substr(0, r.out.size() - 1);
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"WINDOWS-1258\" ?><kvPayrollWorld>")) << text;
  // No raw carriage return may remain, yet the reader finds "a\r\nb" in Link further down. An XML
  // parser turns a raw CR LF into a single line feed, so that one must have been written as a
  // character reference.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Line feeds inside lines stay: the record elements' own, and a value's.
  EXPECT_NE(text.find("<GL_Target>\n<Record_Set_Index>1</Record_Set_Index>\n"), std::string::npos);
  EXPECT_NE(text.find("<MEMO>two\nlines</MEMO>"), std::string::npos);
  EXPECT_TRUE(TemporaryFiles().empty());

  std::ofstream(dir_ / "string.xml", std::ios::binary) << text;
  const XmlDocument doc = ReadValid(dir_ / "string.xml");
  EXPECT_EQ(doc.root.tag, "kvPayrollWorld");
  EXPECT_EQ(doc.root["kvTransactionListGeneral"]["QuerySettings"]["High_Date"].text, "2025-12-31");
  // A carriage return in kept markup survives the line ends' removal.
  EXPECT_EQ(doc.root["kvTransactionListGeneral"]["Records"]["Transaction"]["GL_Target"]["LINKS"]["Link"].text,
            "a\r\nb");

  // The options of the payroll document, as the bridge saw them.
  const auto calls = BridgeCalls();
  // Asserted because the checks below index the seventh and last call, the one that carries the
  // date range and the payroll settings.
  ASSERT_EQ(calls.size(), 7u);
  // The year 2025 becomes its first and last day, both at midnight.
  EXPECT_EQ(calls[6]["low"], "2025-01-01T00:00:00");
  EXPECT_EQ(calls[6]["high"], "2025-12-31T00:00:00");
  const json& settings = calls[6]["settings"];
  EXPECT_EQ(settings["kvQuerySubtotalType"], "summaryRows");
  EXPECT_EQ(settings["kvTransactionSubset"], "allPayrollDetail");
  EXPECT_EQ(settings["kvPostingStatus"], "kvPostingEither");
  EXPECT_EQ(settings["kvSummarySort"], "True");
  EXPECT_EQ(settings["sumFieldList"], "Quantity, Hours, ISTT, Wagebase, Amount, Debit, Credit");
  EXPECT_TRUE(settings["fieldList"].get<std::string>().starts_with("Trans ID, Detail ID, Is Source, Date,"));
  EXPECT_TRUE(settings["fieldList"].get<std::string>().ends_with("Sales Item, Description, Rate"));
}

TEST_F(StringCommands, TheStringIsTheFileWithoutItsLineEnds) {
  UseQueries(kPayroll);
  auto string = Velmora({"xml-string", "--year", "2025"});
  ASSERT_EQ(string.exit_status, 0) << string.err;
  const std::string out = dir_ / "world.xml";
  // The same document asked for with the payroll document's options.
  const std::string fields =
      "Trans ID, Detail ID, Is Source, Date, Through Date, Last Modified, Pay Period Start, Pay Period End, Type, "
      "Document Number, Cleared, Name, Name Type, Salutation1, Street 1, Street 2, City, State, ZIP, Federal Filing "
      "Status, Federal Allowances, Federal Extra, State Filing Status, State Allowances, State Extra, Accrued Sick, "
      "Accrued Vacation, Payroll Item, Account, Payroll MajorMinor, Detail Name, Sales Item, Description, Rate";
  auto r = Velmora({"xml",
                    "--from",
                    "2025-01-01",
                    "--to",
                    "2025-12-31",
                    "--out",
                    out,
                    "--query",
                    "kvPayrollWorld",
                    "--subtotal",
                    "summaryRows",
                    "--fields",
                    fields,
                    "--sum-fields",
                    "Quantity, Hours, ISTT, Wagebase, Amount, Debit, Credit",
                    "--subset",
                    "allPayrollDetail",
                    "--posting",
                    "kvPostingEither",
                    "--summary-sort",
                    "True"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::string file = FileText(out);
  // Removes CR LF pairs only, so lone line feeds stay: "a\r\nb\nc" becomes "ab\nc".
  for (std::size_t at; (at = file.find("\r\n")) != std::string::npos;) file.erase(at, 2);
  const std::string text = string.out.substr(0, string.out.size() - 1);
  EXPECT_EQ(text, file);
}

TEST_F(StringCommands, QueriesWithoutDataLeaveTheirSectionsOut) {
  // Every query's file empty but the employees', which has only its company record.
  UseQueries({{"kvEmployees", {CompanyRecord(0)}}, {"*", json::array()}});
  auto r = Velmora({"xml-string", "--year", "2025"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::ofstream(dir_ / "string.xml", std::ios::binary) << r.out.substr(0, r.out.size() - 1);
  const XmlDocument doc = ReadValid(dir_ / "string.xml");
  EXPECT_EQ(doc.root.tag, "kvPayrollWorld");
  // The tags are compared as a whole list, so a section left in for any query fails here. A
  // company record without rows counts as no data, just like an empty file, and the run still
  // succeeds.
  EXPECT_EQ(doc.root.ChildTags(), std::vector<std::string>{"kvPayrollExportVersion"});
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(StringCommands, AYearThatMakesNoDateIsATypeMismatch) {
  UseQueries(kPayroll);
  // "2025/6" and "20x9" show that leading digits are not enough; the whole text has to make a
  // year.
  for (const std::string year : {"abc", "", "20x9", "2025/6"}) {
    auto r = Velmora({"xml-string", "--year", year});
    EXPECT_EQ(r.exit_status, 4) << year;
    EXPECT_NE(r.err.find("0x800A000D"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Type mismatch"), std::string::npos) << r.err;
    EXPECT_TRUE(TemporaryFiles().empty()) << year;
  }
}

// One failing query is enough, though the others answer. Its code reaches the error output
// unchanged, and nothing is printed, not even the closing line feed.
TEST_F(StringCommands, TheExportsFailureIsTheStringsFailure) {
  UseQueries({{"kvEmployees", {{"fail", "0x80004005"}}}, {"*", {CompanyRecord(1), {"NAME"}}}});
  auto r = Velmora({"xml-string", "--year", "2025"});
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_NE(r.err.find("0x80004005"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(StringCommands, NoTemporaryNameGivesTheMessageAndAnEmptyString) {
  UseQueries(kPayroll);
  // TMPDIR points at a directory this test does not create. Unlike a failed export, which exits
  // with 4 and prints nothing, this exits with 3 and prints the empty string with its line feed.
  auto r = Velmora({"xml-string", "--year", "2025"}, {{"TMPDIR", dir_ / "missing"}});
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_EQ(r.out, "\n");
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"], "The Kelvane XML engine was not able to get a temporary filename.");
}

TEST_F(StringCommands, TaxLawsAndTablesAnswerOnTheirOwn) {
  const struct {
    std::vector<std::string> args;
    // The helper's result plus the command's own line feed. For empty laws the helper gives two
    // line feeds, so three are expected; a table without a line feed gives an empty result, so one
    // is. The two UTF-8 bytes C3 A9 come out as the single reference &#233;, so escaping works on
    // characters, not bytes.
    std::string out;
  } cases[] = {
      {{"tax-laws", "T=12,PI=34"}, "\n<Law_ID>12</Law_ID><Payroll_Item_ID>34</Payroll_Item_ID>\n\n"},
      {{"tax-laws", ""}, "\n\n\n"},
      {{"tax-laws", "T=<Caf\xC3\xA9>"}, "\n<Law_ID>&lt;Caf&#233;&gt;</Law_ID>\n\n"},
      {{"xl-table", "EARNINGS_ITEM", "Item:Amount\nFICA:12.5"},
       "\n<EARNINGS_ITEM>\n<Name>FICA</Name>\n<Amount>12.5</Amount>\n</EARNINGS_ITEM>\n\n"},
      {{"xl-table", "Row", "no line feed"}, "\n"},
  };
  for (const auto& c : cases) {
    auto r = Velmora(c.args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

}  // namespace
}  // namespace xmlexport_test
