// A query's section from a real record file: record-set names, the settings,
// the records, and the record files that end early or cannot be read.
#include "product/xmlexport/query_section.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/bridge/contract/record_writer.h"
#include "platform/sys/convert.h"
#include "platform/sys/runtime_error.h"
#include "product/acquire/record_file.h"
#include "product/xmlexport/element_names.h"
#include "product/xmlexport/record_set_name.h"
#include "tests/support/temp_dir.h"
#include "tests/xmlexport/memory_output.h"

namespace velmora::xmlexport {
namespace {

using xmlexport_test::MemoryDocument;
using xmlexport_test::Record;
using Records = std::vector<std::vector<std::string>>;

// For the transaction and payroll list queries, GL_Summary needs both the subtotal summaryRows and
// a header without an id column such as TRANS_ID, Detail_ID or targ_id; case does not matter, but
// the whole column name must match, so DETAIL_IDS does not count. Types without a name of their
// own lose a leading kv and a last s: kvWidgets gives Widget, while kvS has nothing left and falls
// back to Row.
TEST(GetRecordSetName, ByQueryTypeSubtotalAndColumns) {
  const struct {
    std::string query, subtotal, header, name;
  } cases[] = {
      {"kvTransactionListGeneral", "", "TRANS_ID", "GL_Target"},
      {"kvTransactionListGeneralCashBasis", "summaryOnly", "ACCOUNT", "GL_Target"},
      {"kvPayrollList", "summaryRows", "ACCOUNT", "GL_Summary"},
      {"kvTransactionListGeneral", "summaryRows", "Detail ID", "GL_Target"},  // Detail_ID after the naming rules
      {"KVTRANSACTIONLISTGENERAL", " SUMMARYROWS ", "targ_id", "GL_Target"},
      {"kvTransactionListGeneral", "summaryRows", "DetailID", "GL_Target"},
      {"kvTransactionListGeneral", "summaryRows", "DETAIL_IDS", "GL_Summary"},
      {" kvPayrollList ", "summaryRows", "", "GL_Summary"},
      {"kvCOA", "", "", "Account"},
      {"kvPayrollItems", "", "", "Payroll_Item"},
      {"kvEmployees", "", "", "Employee"},
      {"kvNames", "", "", "Name"},
      {"kvVendorNames", "", "", "Name"},
      {"kvcustomernames", "", "", "Name"},
      {"kvOtherNames", "", "", "Name"},
      {"kvEmployeeNames", "", "", "Name"},
      {"kvClasses", "", "", "Class"},
      {"kvSalesItems", "", "", "Sales_Item"},
      {"kvTimeRecords", "", "", "Time_Record"},
      {"kvTerms", "", "", "Term"},
      {"  kvPaySchedules", "", "", "Pay_Schedule"},
      {"", "", "", "Row"},
      {"   ", "", "", "Row"},
      {"kvWidgets", "", "", "Widget"},
      {"KVGADGETS", "", "", "GADGET"},
      {"Parts", "", "", "Part"},
      {"kv", "", "", "Row"},
      {"kvS", "", "", "Row"},
      {" kvWidgets", "", "", "_kvWidget"},  // untrimmed: the blank stays, as a valid name
      {"kvOdd Things", "", "", "Odd_Thing"},
  };
  for (const auto& c : cases) {
    // The lookup works on names already made valid, which is how the caption Detail ID can match
    // as Detail_ID.
    const auto columns = ToElementName(c.header);
    EXPECT_EQ(GetRecordSetName(c.query, c.subtotal, columns), c.name) << c.query << "/" << c.subtotal;
  }
}

// Blanks around the type go first, and a type that is then empty takes the default. Inside, each
// character a name cannot hold becomes one underscore, so the bracket, blank, ampersand and blank
// before the 1 give four. A leading digit gets an underscore put before it.
TEST(SectionElementName, TheTrimmedTypeAsAValidName) {
  EXPECT_EQ(SectionElementName(" kvCOA "), "kvCOA");
  EXPECT_EQ(SectionElementName(""), "kvTransactionListGeneral");
  EXPECT_EQ(SectionElementName("   "), "kvTransactionListGeneral");
  EXPECT_EQ(SectionElementName("kv<Odd> & 1"), "kv_Odd____1");
  EXPECT_EQ(SectionElementName("1kv"), "_1kv");
}

class QuerySection : public ::testing::Test {
 protected:
  // Writes the records to path_, which later calls use again, so a test can start over with whole
  // records after damaging the file. By the readers' order the first record is the company record
  // or count, the second the header, and the rest are data.
  std::string RecordFile(const Records& records) {
    std::error_code error;
    auto writer = halyard::contract::RecordFileWriter::Create(velsys::Env::Default(), path_, error);
    EXPECT_TRUE(writer) << error.message();
    // WriteRecord and Close return an error that tests true on failure, hence EXPECT_FALSE.
    for (const auto& record : records) EXPECT_FALSE(writer->WriteRecord(Record(record)));
    EXPECT_FALSE(writer->Close());
    return path_;
  }

  // The section's text; written tells whether there was a section.
  std::string Section(const Records& records, const SectionRequest& request, bool* written = nullptr) {
    RecordFile(records);
    MemoryDocument document;
    const bool wrote = WriteQuerySection(velsys::Env::Default(), path_, document.out(), request);
    if (written) *written = wrote;
    return document.text();
  }

  testing_support::TempDir dir_;
  // Built from dir_, so dir_ must stay declared before it: members are initialized in the order of
  // their declaration.
  std::string path_ = dir_ / "records.tmp";
  acquire::ExportQueryOptions options_;
};

// Takes the value without a check, so it is for dates that exist.
double Day(int y, int m, int d) { return *velsys::ToAutomationDate({y, m, d}); }

// The section element carries the trimmed type while QueryType repeats it with its blanks. Options
// that were not set still give empty elements, in a fixed order. A modification date is rewritten
// in ISO form, and one that is no date, like yesterday, is left empty rather than copied. Settings
// lines end in CRLF, but the lines inside a record end in a line feed alone.
TEST_F(QuerySection, SettingsThenRecordsInTheSectionElement) {
  options_[acquire::Option::kQuerySubtotalType] = "none";
  options_[acquire::Option::kFieldList] = "Name, Type";
  options_[acquire::Option::kNameFilter] = "A&B";
  options_[acquire::Option::kModDateFrom] = "3/5/2009";
  options_[acquire::Option::kModDateTo] = "yesterday";
  const std::string text =
      Section({{"1"}, {"NAME"}, {"Checking"}}, {" kvCOA ", Day(2009, 1, 1), Day(2009, 12, 31), options_, true, false});
  EXPECT_EQ(text,
            "<kvCOA>\r\n<QuerySettings>\r\n<Low_Date>2009-01-01</Low_Date>\r\n<High_Date>2009-12-31</High_Date>\r\n"
            "<QueryType> kvCOA </QueryType>\r\n<QuerySubtotalType>none</QuerySubtotalType>\r\n"
            "<Field_List>Name, Type</Field_List>\r\n<Sum_Field_List></Sum_Field_List>\r\n"
            "<TransactionSubset></TransactionSubset>\r\n<PostingStatus></PostingStatus>\r\n"
            "<TransactionDetailLevel></TransactionDetailLevel>\r\n<NameFilter>A&amp;B</NameFilter>\r\n"
            "<NameTypeFilter></NameTypeFilter>\r\n<NameTypeFilterLevel></NameTypeFilterLevel>\r\n"
            "<SummarySort></SummarySort>\r\n<DOWStart></DOWStart>\r\n<AccountFilter></AccountFilter>\r\n"
            "<SourceAccountFilter></SourceAccountFilter>\r\n<ModDateFrom>2009-03-05</ModDateFrom>\r\n"
            "<ModDateTo></ModDateTo>\r\n</QuerySettings>\r\n<Records>\r\n"
            "<Account>\n<Record_Set_Index>1</Record_Set_Index>\n<NAME>Checking</NAME>\n\n</Account>\r\n"
            "</Records>\r\n</kvCOA>\r\n");
}

// A time after the date is dropped, and a two-digit 09 reads as 2009.
TEST_F(QuerySection, ModificationDatesThatAreAndAreNotDates) {
  const struct {
    std::string text, line;
  } cases[] = {
      {"", "<ModDateFrom></ModDateFrom>"},
      {"2009-03-05", "<ModDateFrom>2009-03-05</ModDateFrom>"},
      {"3/5/09 14:00", "<ModDateFrom>2009-03-05</ModDateFrom>"},
      {"13/45/2009", "<ModDateFrom></ModDateFrom>"},
      {"March", "<ModDateFrom></ModDateFrom>"},
  };
  for (const auto& c : cases) {
    options_[acquire::Option::kModDateFrom] = c.text;
    const std::string text = Section({{"0"}, {"A"}}, {"kvTerms", 0, 0, options_, true, false});
    // The line ends on both sides make this match a whole line, so an empty element cannot be
    // mistaken for part of another.
    EXPECT_NE(text.find("\r\n" + c.line + "\r\n"), std::string::npos) << c.text << "\n" << text;
  }
}

// A header without data is enough for a section: the empty Records element is written and the call
// returns true.
TEST_F(QuerySection, WithoutSettingsAndWithNoRecords) {
  bool written = false;
  EXPECT_EQ(Section({{"0"}, {"NAME"}}, {"kvVendorNames", 0, 0, options_, false, false}, &written),
            "<kvVendorNames>\r\n<Records>\r\n</Records>\r\n</kvVendorNames>\r\n");
  EXPECT_TRUE(written);
}

// With no header to read, nothing at all may be written, not even an opening tag. The flag starts
// as true so that the false must come from the call. The company query needs only the first
// record, so for it just the empty file counts as ending early.
TEST_F(QuerySection, ARecordFileEndingBeforeItsHeaderGivesNoSection) {
  for (const Records& records : {Records{}, Records{{"0"}}}) {
    bool written = true;
    EXPECT_EQ(Section(records, {"kvCOA", 0, 0, options_, true, false}, &written), "");
    EXPECT_FALSE(written);
  }
  bool written = true;
  EXPECT_EQ(Section({}, {"kvCoInfo", 0, 0, options_, true, false}, &written), "");
  EXPECT_FALSE(written);
}

// The type is matched without its blanks and in whatever case. The header and data records are in
// the file to show that none of them reaches the output.
TEST_F(QuerySection, TheCompanyInformationQueryWritesTheCompanyElementsOnly) {
  bool written = false;
  const std::string text =
      Section({{"1", "Acme"}, {"NAME"}, {"x"}}, {" KVCOINFO ", 0, 0, options_, true, false}, &written);
  EXPECT_TRUE(written);
  EXPECT_TRUE(text.starts_with("<kvAppInfo>\r\n")) << text;
  EXPECT_TRUE(text.ends_with("</kvCoInfo>\r\n")) << text;
  EXPECT_NE(text.find("<Legal_Name>Acme</Legal_Name>"), std::string::npos);
  EXPECT_EQ(text.find("QuerySettings"), std::string::npos);
  EXPECT_EQ(text.find("<NAME>"), std::string::npos);
}

// Both records have the id 1, so no change of id closes their transaction; the section has to do
// it after the last record, before Records is closed.
TEST_F(QuerySection, TransactionModeClosesTheLastTransaction) {
  const std::string text = Section({{"2"}, {"TRANS_ID", "DETAIL_ID"}, {"1", "1"}, {"1", "2"}},
                                   {"kvTransactionListGeneral", 0, 0, options_, false, true});
  EXPECT_TRUE(text.ends_with("</GL_Target>\r\n</Transaction>\r\n</Records>\r\n</kvTransactionListGeneral>\r\n"))
      << text;
}

TEST_F(QuerySection, UnreadableRecordFilesFail) {
  MemoryDocument document;
  try {
    WriteQuerySection(velsys::Env::Default(), dir_ / "missing.tmp", document.out(),
                      {"kvCOA", 0, 0, options_, true, false});
    ADD_FAILURE() << "no failure";
  } catch (const velsys::RuntimeError& e) {
    EXPECT_EQ(e.number(), velsys::kErrFileNotFound);
  }
  // Files the bridge did not write whole: a record or a length cut short, a
  // record after a length of 0; for the company information too, whose
  // section needs only the first record.
  using namespace std::string_literals;
  // Each record follows its length in four bytes, lowest first: 01 00 00 00 and then x is a record
  // of one byte. Four zero bytes are thus a length of 0. The s literals keep the zero bytes, at
  // which a plain C string would end.
  const std::string zero(4, '\0');
  const struct {
    const char* name;
    std::string tail;  // appended to the file's whole records
    std::size_t cut;   // bytes then taken off its end
    const char* query;
    int error;
  } cases[] = {
      {"a record cut short", "", 4, "kvCOA", velsys::kErrInputPastEndOfFile},
      {"a length cut short", "\x07\0"s, 0, "kvCOA", velsys::kErrInputPastEndOfFile},
      {"a record after a length of 0", zero + "\x01\0\0\0x"s, 0, "kvCOA", acquire::kBytesAfterZeroLength},
      {"company information, a record cut short", "", 4, "kvCoInfo", velsys::kErrInputPastEndOfFile},
      {"company information, bytes after a length of 0", zero + "?", 0, "kvCoInfo", acquire::kBytesAfterZeroLength},
  };
  for (const auto& c : cases) {
    // The file is written whole again for each case, since the one before damaged it. The last
    // value has 19 characters, so a cut of 4 bytes falls inside that record and leaves its length
    // promising more than is there.
    RecordFile({{"1"}, {"NAME"}, {"a long enough value"}});
    std::ofstream(path_, std::ios::binary | std::ios::app) << c.tail;
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - c.cut);
    try {
      WriteQuerySection(velsys::Env::Default(), path_, document.out(), {c.query, 0, 0, options_, true, false});
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const velsys::RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error) << c.name;
    }
  }
  // A length of 0 that ends the file ends the records.
  RecordFile({{"1"}, {"NAME"}, {"x"}});
  // Here nothing follows the zero length, unlike in the failing cases, and the record before it
  // must still come out.
  std::ofstream(path_, std::ios::binary | std::ios::app) << zero;
  MemoryDocument whole;
  EXPECT_TRUE(WriteQuerySection(velsys::Env::Default(), path_, whole.out(), {"kvCOA", 0, 0, options_, false, false}));
  EXPECT_NE(whole.text().find("<NAME>x</NAME>"), std::string::npos) << whole.text();
}

// The host's message pump interrupts after a number of pumps, as Ctrl-C does.
class InterruptingEnv : public velsys::EnvWrapper {
 public:
  explicit InterruptingEnv(int pumps) : EnvWrapper(velsys::Env::Default()), pumps_left_(pumps) {}
  void PumpMessages() override {
    // With pumps at 1 the first call brings the counter to 0 and returns; the second brings it to
    // -1 and throws.
    if (--pumps_left_ < 0) throw velsys::RuntimeError(velsys::kErrUserInterrupt);
  }

 private:
  int pumps_left_;
};

// The first pump comes after a and passes, the second after b and throws, so c is never written.
// This pins both the pump after each record and its place behind the writing: a pump before the
// record would lose b.
TEST_F(QuerySection, MessagesArePumpedAfterEveryRecordAndAnInterruptEndsTheSection) {
  RecordFile({{"3"}, {"NAME"}, {"a"}, {"b"}, {"c"}});
  MemoryDocument document;
  InterruptingEnv env(1);
  try {
    WriteQuerySection(env, path_, document.out(), {"kvCOA", 0, 0, options_, false, false});
    ADD_FAILURE() << "no interrupt";
  } catch (const velsys::RuntimeError& e) {
    EXPECT_EQ(e.number(), velsys::kErrUserInterrupt);
  }
  // What was written before the interrupt stays in the document and can still be read.
  const std::string text = document.text();
  EXPECT_NE(text.find("<NAME>b</NAME>"), std::string::npos);
  EXPECT_EQ(text.find("<NAME>c</NAME>"), std::string::npos);
}

}  // namespace
}  // namespace velmora::xmlexport
