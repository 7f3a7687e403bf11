// Exports run on whatever options earlier exports left in the settings store:
// a new user's store that holds none, and the combined payroll document after
// each kind of export, whose options stay behind for the next one.
#include <filesystem>

#include "tests/bridge/host_environment.h"

namespace bridge_test {
namespace {

class LeftSettings : public HostEnvironment {
 protected:
  void SetUp() override {
    HostEnvironment::SetUp();
    UseDemoCompany(3, 20);
  }

  // Puts the store back to that of a new user; a file that is already gone is no error.
  void ForgetSettings() { std::filesystem::remove(dir_ / "settings.ini"); }

  // The combined payroll document both ways: as a string, and as a file.
  std::pair<std::string, std::string> CombinedDocuments(const std::string& context) {
    // The order matters: the string export runs first, straight on the settings the caller left,
    // and the file export then runs on whatever the string export leaves. Both cover the same
    // year, one by its number and one by its first and last day.
    auto as_string = Velmora({"xml-string", "--year", "2025"});
    EXPECT_EQ(as_string.exit_status, 0) << context << ": " << as_string.err;
    // Each call writes over the same world.xml, so the contents are returned and a caller can keep
    // them past the next call.
    const std::string file = dir_ / "world.xml";
    auto as_file =
        Velmora({"xml", "--from", "2025-01-01", "--to", "2025-12-31", "--query", "kvPayrollWorld", "--out", file});
    EXPECT_EQ(as_file.exit_status, 0) << context << ": " << as_file.err;
    return {as_string.out, ReadAll(file)};
  }

  // The tags of the root's children, as Python's XML parser reads them.
  static std::string Sections(const std::string& path) {
    // A document that is not well formed makes Python exit with an error, which fails the check on
    // the status. Otherwise the root's tag and its children's tags come back on one line, in
    // document order, with a newline at the end.
    auto r = testing_support::RunProcess({"/usr/bin/python3", "-c",
                                          "import sys, xml.etree.ElementTree as ET\n"
                                          "root = ET.parse(sys.argv[1]).getroot()\n"
                                          "print(root.tag, *[child.tag for child in root])",
                                          path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }
};

TEST_F(LeftSettings, ANewUsersFirstSheetIsTheGeneralTransactionList) {
  const std::string book = dir_ / "first.xlsx";
  // No query or field list is named here, so the choice of list rests on the defaults alone.
  auto r = Velmora({"sheet", "--from", "2025-01-01", "--to", "2025-12-31", "--save", book});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  auto read = testing_support::RunProcess({"/usr/bin/python3", "-c",
                                           "import sys, openpyxl\n"
                                           "sheet = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                                           "print(sheet['A1'].value, sheet.max_row > 1)",
                                           book});
  ASSERT_EQ(read.exit_status, 0) << read.err;
  // A1 holds the heading of the first column, and True says that at least one row lies below it.
  EXPECT_EQ(read.out, "TRANS_ID True\n");
}

// One export to run before the combined document, with the exit status it must end with; a refused
// export counts as a case too.
struct EarlierExport {
  const char* name;
  std::vector<std::string> args;  // after the command and the year's dates; the output follows
  int exit_status;
};

TEST_F(LeftSettings, TheCombinedDocumentIsTheSameWhateverExportRanBefore) {
  // This must come before any other export in the test, as its two documents are the measure for
  // every later case.
  const auto [fresh_string, fresh_file] = CombinedDocuments("a new store");
  // Sections reads from a path, so the string is saved first. The inner block closes the stream,
  // which puts all the bytes in the file before Python opens it.
  const std::string string_path = dir_ / "world-string.xml";
  { std::ofstream(string_path, std::ios::binary) << fresh_string; }
  const std::string kSections =
      "kvPayrollWorld kvPayrollExportVersion kvAppInfo kvCoInfo kvCOA kvVendorNames kvPayrollItems kvPaySchedules "
      "kvEmployees kvTransactionListGeneral\n";
  EXPECT_EQ(Sections(string_path), kSections);
  // world.xml still holds the first export here; the loop below writes over it.
  EXPECT_EQ(Sections(dir_ / "world.xml"), kSections);

  const EarlierExport earlier[] = {
      {"an employee list with a field list", {"xml", "--query", "kvEmployees", "--fields", "NAME, EARNINGS_ITEMS"}, 0},
      {"a chart of accounts with a field list", {"text", "--query", "kvCOA", "--fields", "Name, Balance"}, 0},
      {"a transaction report with subtotals, sum fields and filters",
       {"text", "--fields", "Account, Week Start", "--sum-fields", "Debit, Credit", "--subtotal", "summaryRows",
        "--summary-sort", "True", "--dow-start", "Monday", "--source-account-filter", "Checking", "--name-type-filter",
        "vendor", "--name-type-filter-level", "detail", "--mod-from", "2025-03-01"},
       0},
      {"a payroll list in XML with its own field list",
       {"xml", "--query", "kvPayrollList", "--fields", "Name, Payroll Item", "--sum-fields", "Hours", "--subtotal",
        "summaryRows"},
       0},
      {"a sheet on the cash basis", {"sheet", "--basis", "2", "--subset", "2", "--detail", "3"}, 0},
      {"an export the bridge refused", {"text", "--posting", "sometimes", "--dow-start", "someday"}, 4},
  };
  for (const EarlierExport& e : earlier) {
    // Each case starts from an empty store, so a difference points to the one export named and not
    // to options piled up from earlier cases.
    ForgetSettings();
    // The command must come first, then the dates, then the case's own options. The chart of
    // accounts becomes text --from 2025-01-01 --to 2025-12-31 --query kvCOA --fields "Name,
    // Balance" --out and a path ending in earlier.text.out.
    std::vector<std::string> args = {e.args[0], "--from", "2025-01-01", "--to", "2025-12-31"};
    args.insert(args.end(), e.args.begin() + 1, e.args.end());
    args.insert(args.end(), {e.args[0] == "sheet" ? "--save" : "--out", dir_ / ("earlier." + e.args[0] + ".out")});
    auto r = Velmora(args);
    ASSERT_EQ(r.exit_status, e.exit_status) << e.name << ": " << r.err;
    const auto [as_string, as_file] = CombinedDocuments(std::string("after ") + e.name);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole documents.
    EXPECT_TRUE(as_string == fresh_string) << "xml-string after " << e.name;
    EXPECT_TRUE(as_file == fresh_file) << "xml after " << e.name;
  }
}

}  // namespace
}  // namespace bridge_test
